#pragma once

#include "tools/MacAddress.h"

#include <QByteArray>
#include <QHostAddress>
#include <QString>

#include <optional>

// The "magic packet" that wakes a computer whose network card listens for it, and its sending.
namespace WakeOnLan {

// The discard port, which cards listen on whatever the port; some networks forward only 7 or 9.
inline constexpr quint16 defaultPort = 9;
// A datagram may be lost and nothing answers it, so each is sent this many times.
inline constexpr int sendCount = 3;

// Six bytes 0xFF, the address sixteen times, then the SecureOn password if there is one (four or six bytes).
QByteArray magicPacket(const MacAddress& address, const QByteArray& password = {});

// A SecureOn password: six bytes written as a MAC address, or four as an IPv4 address ("192.168.1.1").
std::optional<QByteArray> parsePassword(QStringView text);

// Sends the packet sendCount times by UDP to the address (the limited broadcast 255.255.255.255 unless a
// network's own broadcast address is given) and port. Returns what failed, or an empty text.
QString send(const QByteArray& packet, const QHostAddress& to, quint16 port);

} // namespace WakeOnLan
