#include "server/TarnveilServer.h"

#include "platform/AnsiCodec.h"
#include "platform/Errors.h"
#include "server/ClientSession.h"
#include "server/ServerLog.h"

#include <QTcpSocket>
#include <QTimer>

#include <algorithm>

namespace {

// A server listening on "::" sees IPv4 peers as ::ffff:a.b.c.d; the allow-list names them a.b.c.d.
QHostAddress plain(const QHostAddress& address) {
    bool isV4 = false;
    const quint32 v4 = address.toIPv4Address(&isV4);
    return isV4 ? QHostAddress(v4) : address;
}

} // namespace

TarnveilServer::TarnveilServer(CommandHandler& handler, const AnsiCodec& codec, ServerLog& log, QObject* parent)
    : QObject(parent)
    , m_handler(handler)
    , m_codec(codec)
    , m_log(log)
    , m_idleTimeout(ClientSession::defaultIdleTimeout) {
    connect(&m_listener, &QTcpServer::newConnection, this, &TarnveilServer::acceptConnections);
}

void TarnveilServer::listen(const QHostAddress& address, quint16 port) {
    if (!m_listener.listen(address, port))
        throw Exception(QStringLiteral("cannot listen on %1 port %2: %3")
                            .arg(address.toString())
                            .arg(port)
                            .arg(m_listener.errorString()));
}

void TarnveilServer::acceptConnections() {
    while (QTcpSocket* socket = m_listener.nextPendingConnection()) {
        const QHostAddress peer = plain(socket->peerAddress());
        if (!isAllowed(peer)) {
            // Not a byte for a stranger: it learns nothing but that the port is open.
            m_log.write(peer.toString() + QStringLiteral(" refused: not on the allow-list"), peer.toString());
            socket->abort();
            socket->deleteLater();
            continue;
        }
        // An idle connection gives its place to a new one: the peer's own first, else anyone's.
        if (connectionsFrom(peer) >= maxConnectionsPerPeer)
            closeOneIdle(&peer);
        else if (openSessions() >= maxConnections)
            closeOneIdle(nullptr);
        if (connectionsFrom(peer) >= maxConnectionsPerPeer) {
            refuse(socket, QStringLiteral("Error: too many connections from %1 (at most %2).")
                               .arg(peer.toString())
                               .arg(maxConnectionsPerPeer));
            continue;
        }
        if (openSessions() >= maxConnections) {
            refuse(socket, QStringLiteral("Error: the server is busy (%1 connections).").arg(maxConnections));
            continue;
        }
        auto* session = new ClientSession(socket, m_handler, m_codec, m_log, m_idleTimeout, this);
        m_sessions.append(session);
        connect(session, &ClientSession::finished, this, [this](ClientSession* ended) { m_sessions.removeOne(ended); });
    }
}

bool TarnveilServer::isAllowed(const QHostAddress& peer) const {
    if (m_allowed.isEmpty())
        return true;
    return std::any_of(m_allowed.cbegin(), m_allowed.cend(),
                       [&](const Subnet& subnet) { return peer.isInSubnet(subnet); });
}

int TarnveilServer::connectionsFrom(const QHostAddress& peer) const {
    return static_cast<int>(std::count_if(m_sessions.cbegin(), m_sessions.cend(), [&](const ClientSession* session) {
        return !session->isClosing() && plain(session->socket()->peerAddress()) == peer;
    }));
}

int TarnveilServer::openSessions() const {
    return static_cast<int>(std::count_if(m_sessions.cbegin(), m_sessions.cend(),
                                          [](const ClientSession* session) { return !session->isClosing(); }));
}

void TarnveilServer::closeOneIdle(const QHostAddress* peer) {
    // The oldest first: sessions are kept in the order they connected.
    for (ClientSession* session : std::as_const(m_sessions)) {
        if (session->isIdle() && (!peer || plain(session->socket()->peerAddress()) == *peer)) {
            session->closeForRoom();
            return;
        }
    }
}

void TarnveilServer::refuse(QTcpSocket* socket, const QString& why) {
    m_log.write(plain(socket->peerAddress()).toString() + QStringLiteral(" refused: ") + why,
                plain(socket->peerAddress()).toString());
    socket->setParent(this);
    socket->write(m_codec.encode(why + QStringLiteral("\r\n")));
    connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    socket->disconnectFromHost();
    QTimer::singleShot(ClientSession::closingGraceMs, socket, &QTcpSocket::abort);
}
