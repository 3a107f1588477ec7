#include "tools/ServerAnswer.h"

#include "platform/AnsiCodec.h"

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

QString ServerAnswer::text(const AnsiCodec& codec) const {
    QString decoded = codec.decode(m_bytes);
    decoded.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    QString shown;
    shown.reserve(decoded.size());
    for (qsizetype i = 0; i < decoded.size(); ++i) {
        const char16_t c = decoded[i].unicode();
        // C0 and DEL, and the C1 controls, which are what a byte the code page leaves undefined decodes to.
        const bool control = (c < 0x20 && c != u'\n') || (c >= 0x7f && c <= 0x9f);
        // A backslash stays, as in a Windows path, unless an "x" follows: then it is \x5c, so that every \x in
        // the output starts an escape and none is the server's own text.
        const bool startsAnEscape = c == u'\\' && i + 1 < decoded.size() && decoded[i + 1] == u'x';
        if (control || startsAnEscape)
            shown += QStringLiteral("\\x%1").arg(int(c), 2, 16, QLatin1Char('0'));
        else
            shown += decoded[i];
    }
    return shown;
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
