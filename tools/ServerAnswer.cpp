#include "tools/ServerAnswer.h"

#include <QAbstractSocket>

void ServerAnswer::boundReading(QAbstractSocket& socket) {
    socket.setReadBufferSize(maxBytes + 1);
}

void ServerAnswer::readFrom(QIODevice& device) {
    if (isCut())
        return;
    m_bytes += device.read(maxBytes + 1 - m_bytes.size());
    if (m_bytes.size() > maxBytes) {
        m_bytes.truncate(maxBytes);
        m_cut = Cut::AtSize;
    }
}

void ServerAnswer::cutAtTimeOut() {
    if (!isEmpty() && !isComplete())
        m_cut = Cut::AtTimeOut;
}

QString ServerAnswer::cutNote(Cut cut, int timeoutSeconds) {
    switch (cut) {
    case Cut::No:
        break;
    case Cut::AtSize:
        return QStringLiteral(" (answer cut at %1 KiB)").arg(maxBytes / 1024);
    case Cut::AtTimeOut:
        return QStringLiteral(" (answer cut at the %1 s time-out)").arg(timeoutSeconds);
    }
    return {};
}
