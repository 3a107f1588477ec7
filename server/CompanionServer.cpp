/*
 * Listens for companions and decides which to keep. The kernel gives each new socket's peer, and
 * the connection waits in a bounded per-user queue while logind is asked about its process.
 * admit() then refuses it or wraps it in a CompanionConnection, within per-session and overall
 * limits. m_current is the state these paths share: announce() sets it and offers it to every kept
 * connection, newcomers get it in admit(), and pending offers drop out once it changes.
 * confirmMayAct() and companionOf() ask about a single connection on request.
 */
#include "server/CompanionServer.h"

#include "platform/Errors.h"
#include "server/CompanionConnection.h"
#include "server/CompanionLogNames.h"
#include "server/LoginSessions.h"
#include "server/ServerLog.h"

#include <QLocalSocket>
#include <QPointer>

#include <algorithm>

#ifdef Q_OS_LINUX
#include <sys/socket.h>
#endif

namespace {

// The peer's user and process, from the kernel: nothing the peer says. nullopt where the system cannot tell.
std::optional<CompanionConnection::Peer> peerOf(const QLocalSocket& socket) {
#ifdef Q_OS_LINUX
    // SO_PEERCRED reports the credentials the peer had when it connected; a pid of 0 is treated as
    // unknown, so that peer is refused.
    ucred credentials{};
    socklen_t size = sizeof credentials;
    if (::getsockopt(static_cast<int>(socket.socketDescriptor()), SOL_SOCKET, SO_PEERCRED, &credentials, &size) == 0 &&
        credentials.pid > 0)
        return CompanionConnection::Peer{credentials.uid, static_cast<quint64>(credentials.pid)};
#else
    Q_UNUSED(socket);
#endif
    return std::nullopt;
}

} // namespace

CompanionServer::CompanionServer(ServerLog& log, LoginSessions& sessions, QObject* parent)
    : QObject(parent)
    , m_log(log)
    , m_sessions(sessions) {
    // Anyone may connect; logind decides who stays.
    m_listener.setSocketOptions(QLocalServer::WorldAccessOption);
    connect(&m_listener, &QLocalServer::newConnection, this, &CompanionServer::acceptConnections);
}

// Disconnecting with this as receiver also removes the lambdas that use this as context, including
// the one that edits m_connections.
CompanionServer::~CompanionServer() {
    // Closed before the connections go, so that none of them reports to a half-destroyed server.
    for (CompanionConnection* connection : std::as_const(m_connections))
        disconnect(connection, nullptr, this, nullptr);
}

void CompanionServer::listen(const QString& path) {
    QLocalServer::removeServer(path);
    if (!m_listener.listen(path))
        throw Exception(QStringLiteral("cannot listen for companions on %1: %2").arg(path, m_listener.errorString()));
}

// Closing connections stay in m_connections until they finish, so they are left out of the count.
int CompanionServer::companionCount() const {
    return static_cast<int>(std::count_if(m_connections.cbegin(), m_connections.cend(),
                                          [](const CompanionConnection* c) { return !c->isClosing(); }));
}

void CompanionServer::announce(const Companion::Warning& warning) {
    // Stored first, so connections admitted while the per-connection lookups run also get it, and
    // those lookups can tell whether it is still current.
    m_current = warning;
    for (CompanionConnection* connection : std::as_const(m_connections))
        offer(connection, warning);
}

void CompanionServer::withdraw() {
    if (!m_current)
        return;
    // Reset before sending, so offer() answers still pending for this warning are dropped.
    Companion::ServerMessage end;
    end.warning.id = m_current->id;
    m_current.reset();
    for (CompanionConnection* connection : std::as_const(m_connections))
        connection->send(end);
}

bool CompanionServer::confirmMayAct(CompanionConnection& from, QObject* context,
                                    std::function<void(const QString& whyNot)> done) {
    // One check per companion at a time: a second request while the first is with logind gets
    // false and no callback.
    if (from.isBeingChecked())
        return false;
    from.setBeingChecked(true);
    // A QPointer, because the companion may disconnect and be deleted before logind answers.
    const QPointer<CompanionConnection> asking(&from);
    // An empty id, for a companion whose session was not told, skips the moved-session test and
    // leaves the answer to whyNotActing().
    const QString connectedIn = from.sessionTold() ? from.session().id : QString();
    m_sessions.lookUp(from.pid(), context, [asking, connectedIn, done = std::move(done)](const LoginSession& now) {
        if (asking)
            asking->setBeingChecked(false);
        // Example: a companion that connected from session c2 and is now found in c5 is refused,
        // with both sessions named, whatever c5's state.
        if (!connectedIn.isEmpty() && now.lookup == LoginSession::Lookup::Found && now.id != connectedIn)
            return done(QStringLiteral("its process is now in %1, not in session %2 that it connected from")
                            .arg(now.text(), connectedIn));
        done(now.whyNotActing());
    });
    return true;
}

CompanionConnection* CompanionServer::companionOf(const LoginSession& session) const {
    // Walks newest first, so the most recently connected match wins; a session without a uid
    // matches none.
    for (auto newest = m_connections.crbegin(); newest != m_connections.crend(); ++newest) {
        CompanionConnection* connection = *newest;
        if (!connection->isClosing() && connection->sessionTold() && connection->session().id == session.id &&
            session.hasUid && connection->uid() == session.uid)
            return connection;
    }
    return nullptr;
}

void CompanionServer::acceptConnections() {
    while (QLocalSocket* socket = m_listener.nextPendingConnection()) {
        // What it sends while logind is asked waits in the system, not in the server's memory.
        socket->setReadBufferSize(CompanionConnection::readBufferSize);
        const std::optional<CompanionConnection::Peer> peer = peerOf(*socket);
        // The order of the tests decides the reason logged: unknown peer first, then this user's
        // own limit, then the overall limit.
        if (!peer)
            refuse(socket, peer, QStringLiteral("its user and process cannot be told"));
        else if (m_checking.value(peer->uid).size() >= maxCheckingPerUser)
            refuse(socket, peer,
                   QStringLiteral("%1 companions of this user are being checked already").arg(maxCheckingPerUser));
        else if (!makeRoomToCheck(peer->uid))
            refuse(socket, peer,
                   QStringLiteral("%1 companions of other users are being checked already").arg(maxChecking));
        else
            check(socket, *peer);
    }
}

bool CompanionServer::makeRoomToCheck(uint uid) {
    // Example: all 32 places are taken and a user with 1 waiting connects. If another user has 4
    // waiting, that user's newest is taken out and refused, and the newcomer gets the place. If no
    // one has more waiting than the newcomer, the newcomer is refused.
    if (m_checkingCount < maxChecking)
        return true;
    const auto most = std::max_element(m_checking.cbegin(), m_checking.cend(),
                                       [](const auto& a, const auto& b) { return a.size() < b.size(); });
    if (most == m_checking.cend() || most->size() <= m_checking.value(uid).size())
        return false;
    const uint fullest = most.key();
    // Each list is oldest first, so takeLast() evicts the newest; emptied lists are removed from
    // the hash.
    const Waiting newest = m_checking[fullest].takeLast();
    if (m_checking[fullest].isEmpty())
        m_checking.remove(fullest);
    --m_checkingCount;
    if (newest.socket)
        refuse(newest.socket, newest.peer,
               QStringLiteral("its place among the %1 companions being checked went to a user with fewer")
                   .arg(maxChecking));
    return true;
}

void CompanionServer::check(QLocalSocket* socket, CompanionConnection::Peer peer) {
    // The serial, not the socket pointer, finds the entry when logind answers, since the entry may
    // have been evicted and refused meanwhile.
    const quint64 serial = ++m_checks;
    m_checking[peer.uid].append({serial, socket, peer});
    ++m_checkingCount;
    m_sessions.lookUp(peer.pid, this, [this, serial, peer](const LoginSession& session) {
        // A connection that gave its place to another user's is no longer among them, and already closed.
        const auto ofUser = m_checking.find(peer.uid);
        if (ofUser == m_checking.end())
            return;
        const auto place = std::find_if(ofUser->begin(), ofUser->end(),
                                        [serial](const Waiting& entry) { return entry.serial == serial; });
        if (place == ofUser->end())
            return;
        // Copied before erase() invalidates the entry; a null pointer means the socket was deleted
        // while it waited, and then nothing is signalled.
        const QPointer<QLocalSocket> waiting = place->socket;
        ofUser->erase(place);
        --m_checkingCount;
        if (ofUser->isEmpty())
            m_checking.erase(ofUser);
        if (waiting)
            Q_EMIT connectionChecked(admit(waiting, peer, session));
    });
}

void CompanionServer::refuse(QLocalSocket* socket, const std::optional<CompanionConnection::Peer>& peer,
                             const QString& why) {
    // Counted against the user, whatever the process: one account cannot fill the log by connecting again and again.
    const QString user = peer ? CompanionLogNames::userText(peer->uid) : QStringLiteral("an unknown user");
    // The pid appears only in the text; the log budget is charged to the user.
    const QString who = peer ? QStringLiteral("%1, pid %2").arg(user).arg(peer->pid) : user;
    m_log.write(QStringLiteral("companion refused: %1: %2").arg(who, why), CompanionLogNames::source(user));
    socket->abort();
    socket->deleteLater();
}

bool CompanionServer::admit(QLocalSocket* socket, CompanionConnection::Peer peer, const LoginSession& session) {
    // A lookup that is neither NoSession nor Found passes both tests and is kept in the shared
    // places.
    if (session.lookup == LoginSession::Lookup::NoSession) {
        refuse(socket, peer, session.text());
        return false;
    }
    if (session.lookup == LoginSession::Lookup::Found && !session.atComputer()) {
        refuse(socket, peer, session.text() + QStringLiteral(" is not a local graphical session at a seat"));
        return false;
    }
    if (socket->state() != QLocalSocket::ConnectedState) {
        socket->deleteLater(); // gone while logind was asked
        return false;
    }

    // The session's own places, or the shared ones where logind could not tell it: the oldest gives way.
    const bool told = session.lookup == LoginSession::Lookup::Found;
    // m_connections is oldest first, so same.first() is the oldest live companion of this session,
    // or of the untold group.
    QList<CompanionConnection*> same;
    for (CompanionConnection* connection : std::as_const(m_connections)) {
        if (!connection->isClosing() && connection->sessionTold() == told &&
            (!told || connection->session().id == session.id))
            same.append(connection);
    }
    const int places = told ? maxCompanionsPerSession : maxUntoldCompanions;
    // Replacing the oldest skips the overall limit, because the closed one no longer counts. At 64
    // companions, a new one still gets in when its session's places are full, but not when its
    // session has a free place.
    if (same.size() >= places)
        same.first()->close(told ? QStringLiteral("a newer companion of its session took its place")
                                 : QStringLiteral("a newer companion whose session cannot be told took its place"));
    else if (companionCount() >= maxCompanions) {
        refuse(socket, peer, QStringLiteral("%1 companions are connected already").arg(maxCompanions));
        return false;
    }

    auto* connection = new CompanionConnection(socket, peer, session, m_answerTimeoutMs, m_log, this);
    m_connections.append(connection);
    connect(connection, &CompanionConnection::finished, this, [this](CompanionConnection* ended) {
        m_connections.removeOne(ended);
        Q_EMIT companionGone(ended);
    });
    connect(connection, &CompanionConnection::actionAsked, this, &CompanionServer::actionAsked);
    connect(connection, &CompanionConnection::resultReceived, this, &CompanionServer::resultReceived);
    // A person who logs in while a warning stands sees it too; logind has just been asked.
    if (m_current)
        connection->send({Companion::ServerMessage::Kind::Warn, offeredTo(*m_current, session.mayAct())});
    return true;
}

void CompanionServer::offer(CompanionConnection* connection, const Companion::Warning& warning) {
    // Untold sessions, and warnings that allow nothing, get the warning at once with actions
    // stripped; only the rest wait for a fresh logind answer.
    if (!connection->sessionTold() || (!warning.canPostpone && !warning.canCancel)) {
        connection->send({Companion::ServerMessage::Kind::Warn, offeredTo(warning, false)});
        return;
    }
    // Whether its session is the one in front may have changed since it connected: logind is asked again, and the
    // warning goes out with its answer (or without actions, when it has none in time).
    const QPointer<CompanionConnection> target(connection);
    const QString connectedIn = connection->session().id;
    m_sessions.lookUp(connection->pid(), this, [this, target, connectedIn, warning](const LoginSession& now) {
        // Dropped if the connection is gone, or if another warning (or none) is current by the
        // time logind answers.
        if (!target || !m_current || m_current->id != warning.id)
            return; // gone, or the warning is over
        // Actions are offered only while the process is still in the session it connected from and
        // that session may act now.
        target->send({Companion::ServerMessage::Kind::Warn, offeredTo(warning, now.mayAct() && now.id == connectedIn)});
    });
}

Companion::Warning CompanionServer::offeredTo(Companion::Warning warning, bool mayAct) {
    // Example: postpone and cancel allowed with postponesLeft 2 and mayAct false become both false
    // with postponesLeft 0. With mayAct true but canPostpone false, only postponesLeft becomes 0.
    if (!mayAct) {
        warning.canPostpone = false;
        warning.canCancel = false;
    }
    if (!warning.canPostpone)
        warning.postponesLeft = 0;
    return warning;
}
