#pragma once

#include "server/LocalAccounts.h"

#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QPair>
#include <QTcpServer>

#include <chrono>

class AnsiCodec;
class ClientSession;
class CommandHandler;
class QTcpSocket;
class ServerLog;

// Listens for clients and gives each connection a session. The protocol has no login, so who may connect is
// decided here: a peer outside the allow-list is closed at once, a peer on this computer whose account may not
// command it is refused with one line, and a peer (or all peers together) holding too many connections gets a
// one-line refusal and is closed. All loopback addresses are one peer: one account owns all of them.
class TarnveilServer : public QObject {
    Q_OBJECT

public:
    using Subnet = QPair<QHostAddress, int>; // as QHostAddress::parseSubnet gives it
    static constexpr int maxConnectionsPerPeer = 8;
    static constexpr int maxConnections = 64;

    // How many connections a peer, and all peers together, may hold.
    struct Places {
        int perPeer = maxConnectionsPerPeer;
        int total = maxConnections;
        // Off only where tests let loopback addresses stand in for other computers.
        bool loopbackIsOnePeer = true;
    };

    TarnveilServer(CommandHandler& handler, const AnsiCodec& codec, ServerLog& log, QObject* parent = nullptr);

    // The peers that may connect. Empty lets every peer in: only for a server that listens on loopback.
    void setAllowedPeers(const QList<Subnet>& peers) { m_allowed = peers; }
    void setPlaces(const Places& places) { m_places = places; }
    // Which accounts of this computer are served.
    void setLocalAccounts(const LocalAccounts& accounts) { m_accounts = accounts; }
    // A connection that sends no complete message for this long is closed.
    void setIdleTimeout(std::chrono::milliseconds timeout) { m_idleTimeout = timeout; }
    // Throws Exception when the address cannot be listened on. Port 0 lets the system pick one. "::" listens on
    // every address, IPv4 and IPv6 both; "0.0.0.0" on IPv4 only.
    void listen(const QHostAddress& address, quint16 port);
    // The address listened on, "::" for every address.
    QHostAddress address() const;
    quint16 port() const { return m_listener.serverPort(); }

private:
    void acceptConnections();
    bool isAllowed(const QHostAddress& peer) const;
    // The peer as the places count it: every loopback address is the same one.
    QHostAddress peerKey(const QHostAddress& address) const;
    int connectionsFrom(const QHostAddress& key) const;
    int openSessions() const;
    // Closes the oldest idle connection of the peer, if it has one.
    void closeOwnIdle(const QHostAddress& key);
    // Closes an idle connection for a peer that holds `held` places: one of the peer holding the most places, and
    // never one of a peer holding fewer than the one asking.
    void closeIdleForRoom(int held);
    void refuse(QTcpSocket* socket, const QString& why);

    CommandHandler& m_handler;
    const AnsiCodec& m_codec;
    ServerLog& m_log;
    QTcpServer m_listener;
    QList<Subnet> m_allowed;
    LocalAccounts m_accounts;
    Places m_places;
    QList<ClientSession*> m_sessions;
    std::chrono::milliseconds m_idleTimeout;
};
