#pragma once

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
// decided here: a peer outside the allow-list is closed at once, and a peer (or all peers together) holding too
// many connections gets a one-line refusal and is closed.
class TarnveilServer : public QObject {
    Q_OBJECT

public:
    using Subnet = QPair<QHostAddress, int>; // as QHostAddress::parseSubnet gives it
    static constexpr int maxConnectionsPerPeer = 8;
    static constexpr int maxConnections = 64;

    TarnveilServer(CommandHandler& handler, const AnsiCodec& codec, ServerLog& log, QObject* parent = nullptr);

    // The peers that may connect. Empty lets every peer in: only for a server that listens on loopback.
    void setAllowedPeers(const QList<Subnet>& peers) { m_allowed = peers; }
    // A connection that sends no complete message for this long is closed.
    void setIdleTimeout(std::chrono::milliseconds timeout) { m_idleTimeout = timeout; }
    // Throws Exception when the address cannot be listened on. Port 0 lets the system pick one.
    void listen(const QHostAddress& address, quint16 port);
    QHostAddress address() const { return m_listener.serverAddress(); }
    quint16 port() const { return m_listener.serverPort(); }

private:
    void acceptConnections();
    bool isAllowed(const QHostAddress& peer) const;
    int connectionsFrom(const QHostAddress& peer) const;
    int openSessions() const;
    // Closes the oldest idle connection (of the peer, when one is given), if there is one.
    void closeOneIdle(const QHostAddress* peer);
    void refuse(QTcpSocket* socket, const QString& why);

    CommandHandler& m_handler;
    const AnsiCodec& m_codec;
    ServerLog& m_log;
    QTcpServer m_listener;
    QList<Subnet> m_allowed;
    QList<ClientSession*> m_sessions;
    std::chrono::milliseconds m_idleTimeout;
};
