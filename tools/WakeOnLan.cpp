#include "tools/WakeOnLan.h"

#include <QUdpSocket>

namespace WakeOnLan {

QByteArray magicPacket(const MacAddress& address, const QByteArray& password) {
    QByteArray packet(MacAddress::length, '\xff');
    for (int i = 0; i < 16; ++i)
        packet += address.bytes();
    return packet + password;
}

std::optional<QByteArray> parsePassword(QStringView text) {
    if (const std::optional<MacAddress> asMac = MacAddress::parse(text))
        return asMac->bytes();
    const QStringList parts = text.toString().split(u'.');
    if (parts.size() != 4)
        return std::nullopt;
    QByteArray bytes;
    for (const QString& part : parts) {
        bool ok = false;
        const uint value = part.toUInt(&ok, 10);
        if (!ok || part.isEmpty() || part.size() > 3 || value > 255 || !part.front().isDigit())
            return std::nullopt;
        bytes.append(static_cast<char>(value));
    }
    return bytes;
}

QString send(const QByteArray& packet, const QHostAddress& to, quint16 port) {
    QUdpSocket socket;
    for (int i = 0; i < sendCount; ++i) {
        if (socket.writeDatagram(packet, to, port) != packet.size())
            return QStringLiteral("cannot send to %1 port %2: %3")
                .arg(to.toString())
                .arg(port)
                .arg(socket.errorString());
    }
    return {};
}

} // namespace WakeOnLan
