#include "server/CompanionServer.h"

#include "platform/Errors.h"
#include "server/CompanionConnection.h"
#include "server/ServerLog.h"

#include <QLocalSocket>

#include <algorithm>

#ifdef Q_OS_LINUX
#include <pwd.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

namespace {

// The peer's user, from the kernel: nothing the peer says. nullopt where the system cannot tell.
std::optional<uint> peerUid(const QLocalSocket& socket) {
#ifdef Q_OS_LINUX
    ucred credentials{};
    socklen_t size = sizeof credentials;
    if (::getsockopt(static_cast<int>(socket.socketDescriptor()), SOL_SOCKET, SO_PEERCRED, &credentials, &size) == 0)
        return credentials.uid;
#else
    Q_UNUSED(socket);
#endif
    return std::nullopt;
}

uint ownUid() {
#ifdef Q_OS_LINUX
    return ::geteuid();
#else
    return 0;
#endif
}

} // namespace

CompanionServer::CompanionServer(ServerLog& log, QObject* parent)
    : QObject(parent)
    , m_log(log) {
    // Anyone may connect; mayConnect() decides who stays.
    m_listener.setSocketOptions(QLocalServer::WorldAccessOption);
    connect(&m_listener, &QLocalServer::newConnection, this, &CompanionServer::acceptConnections);
}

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

int CompanionServer::companionCount() const {
    return static_cast<int>(std::count_if(m_connections.cbegin(), m_connections.cend(),
                                          [](const CompanionConnection* c) { return !c->isClosing(); }));
}

void CompanionServer::announce(const Companion::Warning& warning) {
    m_current = warning;
    for (CompanionConnection* connection : std::as_const(m_connections))
        connection->send({Companion::ServerMessage::Kind::Warn, warning});
}

void CompanionServer::withdraw() {
    if (!m_current)
        return;
    Companion::ServerMessage end;
    end.warning.id = m_current->id;
    m_current.reset();
    for (CompanionConnection* connection : std::as_const(m_connections))
        connection->send(end);
}

QString CompanionServer::userText(uint uid) {
#ifdef Q_OS_LINUX
    if (const passwd* entry = ::getpwuid(uid))
        return QStringLiteral("uid %1 (%2)").arg(uid).arg(QString::fromLocal8Bit(entry->pw_name));
#endif
    return QStringLiteral("uid %1").arg(uid);
}

void CompanionServer::acceptConnections() {
    while (QLocalSocket* socket = m_listener.nextPendingConnection()) {
        const std::optional<uint> uid = peerUid(*socket);
        QString refusal;
        if (!uid)
            refusal = QStringLiteral("its user cannot be told");
        else if (!mayConnect(*uid))
            refusal = QStringLiteral("%1 is a system user").arg(userText(*uid));
        else if (connectionsOf(*uid) >= maxCompanionsPerUser)
            refusal =
                QStringLiteral("%1 has %2 companions connected already").arg(userText(*uid)).arg(maxCompanionsPerUser);
        else if (companionCount() >= maxCompanions)
            refusal = QStringLiteral("%1 companions are connected already").arg(maxCompanions);
        if (!refusal.isEmpty()) {
            m_log.write(QStringLiteral("companion refused: ") + refusal,
                        logSource(uid ? userText(*uid) : QStringLiteral("an unknown user")));
            socket->abort();
            socket->deleteLater();
            continue;
        }
        auto* connection = new CompanionConnection(socket, *uid, m_answerTimeoutMs, m_log, this);
        m_connections.append(connection);
        connect(connection, &CompanionConnection::finished, this,
                [this](CompanionConnection* ended) { m_connections.removeOne(ended); });
        connect(connection, &CompanionConnection::actionAsked, this, &CompanionServer::actionAsked);
        // A person who logs in while a warning stands sees it too.
        if (m_current)
            connection->send({Companion::ServerMessage::Kind::Warn, *m_current});
    }
}

bool CompanionServer::mayConnect(uint uid) const {
    return uid == 0 || uid == ownUid() || (uid >= firstPersonUid && uid <= lastPersonUid);
}

int CompanionServer::connectionsOf(uint uid) const {
    return static_cast<int>(std::count_if(m_connections.cbegin(), m_connections.cend(),
                                          [uid](const auto* c) { return !c->isClosing() && c->uid() == uid; }));
}
