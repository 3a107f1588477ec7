#pragma once

#include <QHostAddress>

#include <optional>

// The account that owns one end of a TCP connection on this computer, as the kernel's socket diagnostics report it
// (what `ss -e` shows as "uid:"). peer is the end to look up, local the other end, as the server's accepted socket
// sees them. nullopt when no such socket is on this computer (the peer is elsewhere, or has closed already) or the
// system cannot tell; never anything the peer says.
std::optional<uint> socketOwner(const QHostAddress& peer, quint16 peerPort, const QHostAddress& local,
                                quint16 localPort);
