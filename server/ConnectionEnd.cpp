#include "server/ConnectionEnd.h"

#include <QTcpSocket>
#include <QTimer>

#ifdef Q_OS_WIN
#include <winsock2.h>
#else
#include <sys/socket.h>
#endif

namespace {

void shutDownSending(const QTcpSocket& socket) {
    const auto descriptor = socket.socketDescriptor();
    if (descriptor < 0)
        return;
#ifdef Q_OS_WIN
    ::shutdown(static_cast<SOCKET>(descriptor), SD_SEND);
#else
    ::shutdown(static_cast<int>(descriptor), SHUT_WR);
#endif
}

} // namespace

void endConnection(QTcpSocket& socket, int graceMs) {
    QTimer::singleShot(graceMs, &socket, &QTcpSocket::abort);
    QObject::connect(&socket, &QTcpSocket::readyRead, &socket, [&socket] { socket.skip(socket.bytesAvailable()); });
    socket.skip(socket.bytesAvailable());
    socket.flush();
    if (socket.bytesToWrite() == 0) {
        shutDownSending(socket);
        return;
    }
    // A peer that reads slowly gets its replies first; one that does not read at all is aborted at the end.
    QObject::connect(&socket, &QTcpSocket::bytesWritten, &socket, [&socket] {
        if (socket.bytesToWrite() == 0)
            shutDownSending(socket);
    });
}
