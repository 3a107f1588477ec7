#include "platform/AnsiCodec.h"
#include "platform/Errors.h"
#include "platform/FormatSettings.h"
#include "tools/SendRequest.h"

#include <QCoreApplication>
#include <QTcpSocket>

#include <cstdio>

namespace {

constexpr int connectTimeoutMs = 10000;

enum Status { Success = 0, ServerError = 1, BadArguments = 2, Unreachable = 3 };

int fail(int status, const QString& message) {
    std::fprintf(stderr, "tarnveil-send: %s\n", qUtf8Printable(message));
    return status;
}

QString connectFailure(const QTcpSocket& socket, const SendRequest& request) {
    const QString where = QStringLiteral("%1 port %2").arg(request.host).arg(request.port);
    switch (socket.error()) {
    case QAbstractSocket::HostNotFoundError:
        return QStringLiteral("unknown host \"%1\"").arg(request.host);
    case QAbstractSocket::ConnectionRefusedError:
        return QStringLiteral("connection refused by %1 (is tarnveil-server running?)").arg(where);
    case QAbstractSocket::SocketTimeoutError:
        return QStringLiteral("no connection to %1 within %2 s").arg(where).arg(connectTimeoutMs / 1000);
    default:
        return QStringLiteral("cannot connect to %1: %2").arg(where, socket.errorString());
    }
}

} // namespace

int main(int argc, char* argv[]) {
    QCoreApplication application(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("tarnveil-send"));

    SendRequest request;
    try {
        request = SendRequest::parse(QCoreApplication::arguments(), FormatSettings::fromSystem());
    } catch (const Exception& error) {
        return fail(BadArguments, error.message() + QStringLiteral(" (see tarnveil-send --help)"));
    }
    if (request.showHelp) {
        std::fputs(qUtf8Printable(request.helpText), stdout);
        return Success;
    }

    const AnsiCodec& codec = AnsiCodec::system();
    QTcpSocket socket;
    socket.connectToHost(request.host, request.port);
    if (!socket.waitForConnected(connectTimeoutMs))
        return fail(Unreachable, connectFailure(socket, request));
    for (const QString& token : request.tokens) {
        // One write per token, as the window sends them; the server reads them however they arrive.
        socket.write(codec.encode(token));
        socket.flush();
    }
    while (socket.bytesToWrite() > 0 && socket.waitForBytesWritten(connectTimeoutMs)) {
    }

    // The reference server answers every message with one line; other servers may answer in pieces, or not at all.
    QByteArray answer;
    while (!answer.endsWith('\n') && socket.waitForReadyRead(request.waitMs))
        answer += socket.readAll();
    answer += socket.readAll();
    if (answer.isEmpty()) {
        if (socket.state() != QAbstractSocket::ConnectedState)
            return fail(Unreachable, QStringLiteral("%1 closed the connection without an answer").arg(request.host));
        std::fprintf(stderr, "tarnveil-send: sent; no answer within %d ms\n", request.waitMs);
        return Success;
    }
    QString text = codec.decode(answer);
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    if (!text.endsWith(u'\n'))
        text += u'\n';
    std::fputs(text.toLocal8Bit().constData(), stdout);
    const bool refused = text.startsWith(QStringLiteral("Error:")) || text.contains(QStringLiteral("\nError:"));
    return refused ? ServerError : Success;
}
