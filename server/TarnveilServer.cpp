#include "server/TarnveilServer.h"

#include "platform/AnsiCodec.h"
#include "platform/Errors.h"
#include "protocol/Reply.h"
#include "server/ClientSession.h"
#include "server/ConnectionEnd.h"
#include "server/ServerLog.h"

#include <QTcpSocket>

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
    // "::" means every address, as it does elsewhere on Linux. Qt listens on it with IPV6_V6ONLY set, so IPv4 peers
    // would be refused; QHostAddress::Any is the dual-stack socket, which sees them as ::ffff:a.b.c.d.
    const bool everyIPv6Address = address.isEqual(QHostAddress(QHostAddress::AnyIPv6), QHostAddress::StrictConversion);
    if (!m_listener.listen(everyIPv6Address ? QHostAddress(QHostAddress::Any) : address, port))
        throw Exception(QStringLiteral("cannot listen on %1 port %2: %3")
                            .arg(address.toString())
                            .arg(port)
                            .arg(m_listener.errorString()));
}

QHostAddress TarnveilServer::address() const {
    const QHostAddress listening = m_listener.serverAddress();
    // The dual-stack socket of "::": Qt writes it as 0.0.0.0, which would read as IPv4 only.
    return listening.isEqual(QHostAddress(QHostAddress::Any), QHostAddress::StrictConversion)
               ? QHostAddress(QHostAddress::AnyIPv6)
               : listening;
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
        const std::optional<LocalAccounts::Verdict> account = m_accounts.check(*socket);
        if (account && !account->allowed) {
            refuse(socket, Commands::refusal(QStringLiteral("%1 is refused: %2.").arg(account->who, account->why)));
            continue;
        }
        // An idle connection gives its place to a new one: the peer's own first, else one of a peer holding more.
        const QHostAddress key = peerKey(peer);
        if (connectionsFrom(key) >= m_places.perPeer)
            closeOwnIdle(key);
        else if (openSessions() >= m_places.total)
            closeIdleForRoom(connectionsFrom(key));
        if (connectionsFrom(key) >= m_places.perPeer) {
            refuse(socket,
                   Commands::refusal(QStringLiteral("too many connections from %1 (at most %2).")
                                         .arg(key == QHostAddress(QHostAddress::LocalHost) && m_places.loopbackIsOnePeer
                                                  ? QStringLiteral("this computer")
                                                  : key.toString())
                                         .arg(m_places.perPeer)));
            continue;
        }
        if (openSessions() >= m_places.total) {
            refuse(socket,
                   Commands::refusal(QStringLiteral("the server is busy (%1 connections).").arg(m_places.total)));
            continue;
        }
        auto* session = new ClientSession(socket, m_handler, m_codec, m_log, m_idleTimeout, this,
                                          account ? account->who : QString());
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

QHostAddress TarnveilServer::peerKey(const QHostAddress& address) const {
    const QHostAddress peer = plain(address);
    return peer.isLoopback() && m_places.loopbackIsOnePeer ? QHostAddress(QHostAddress::LocalHost) : peer;
}

int TarnveilServer::connectionsFrom(const QHostAddress& key) const {
    return static_cast<int>(std::count_if(m_sessions.cbegin(), m_sessions.cend(), [&](const ClientSession* session) {
        return !session->isClosing() && peerKey(session->socket()->peerAddress()) == key;
    }));
}

int TarnveilServer::openSessions() const {
    return static_cast<int>(std::count_if(m_sessions.cbegin(), m_sessions.cend(),
                                          [](const ClientSession* session) { return !session->isClosing(); }));
}

void TarnveilServer::closeOwnIdle(const QHostAddress& key) {
    // The oldest first: sessions are kept in the order they connected.
    for (ClientSession* session : std::as_const(m_sessions)) {
        if (session->isIdle() && peerKey(session->socket()->peerAddress()) == key) {
            session->closeForRoom();
            return;
        }
    }
}

void TarnveilServer::closeIdleForRoom(int held) {
    ClientSession* chosen = nullptr;
    int chosenHeld = held - 1;
    for (ClientSession* session : std::as_const(m_sessions)) {
        if (!session->isIdle())
            continue;
        const int places = connectionsFrom(peerKey(session->socket()->peerAddress()));
        // Strictly more: of two peers holding as many, the oldest idle connection goes.
        if (places > chosenHeld) {
            chosen = session;
            chosenHeld = places;
        }
    }
    if (chosen)
        chosen->closeForRoom();
}

void TarnveilServer::refuse(QTcpSocket* socket, const QString& why) {
    m_log.write(plain(socket->peerAddress()).toString() + QStringLiteral(" refused: ") + why,
                plain(socket->peerAddress()).toString());
    socket->setParent(this);
    socket->write(m_codec.encode(why + QStringLiteral("\r\n")));
    connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    endConnection(*socket, ClientSession::closingGraceMs);
}
