#pragma once

#include "protocol/CompanionProtocol.h"
#include "server/CompanionConnection.h"

#include <QHash>
#include <QList>
#include <QLocalServer>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <optional>

class LoginSessions;
struct LoginSession;
class QLocalSocket;
class ServerLog;

// The local socket on which tarnveil-notify, the companion in each desktop session, listens for warnings. The socket
// is open to every local user (mode 0777, in a folder that anyone may enter), so logind decides who stays: the
// companion's process (from the socket's peer credentials) must be in a local graphical session on a seat
// (LoginSession::atComputer()). Any other (a remote or terminal session, the login screen, a process outside a
// session) is closed at once and logged. Where logind cannot be asked, the companion is kept and warned in a few
// shared places, but may not act.
//
// Each session has places of its own: a new companion of a session replaces its oldest, so no account can keep
// another session's companion out. A companion can do nothing but answer the current warning; only the session in
// front on its seat may, and confirmMayAct() asks logind again when it does.
class CompanionServer : public QObject {
    Q_OBJECT

public:
    static constexpr int maxCompanions = 64;
    static constexpr int maxCompanionsPerSession = 2;
    // The shared places of the companions whose session logind could not tell.
    static constexpr int maxUntoldCompanions = 4;
    // Connections waiting for logind's answer, in all and of one user. When all are taken, a user who has fewer
    // waiting takes the place of the newest of the user who has the most, so that a few accounts that connect again
    // and again cannot keep another's companion out.
    static constexpr int maxChecking = 32;
    static constexpr int maxCheckingPerUser = 4;
    // A companion that has not said within this time whether it showed a warning is logged as silent.
    static constexpr int defaultAnswerTimeoutMs = 10000;

    // sessions must outlive the server.
    CompanionServer(ServerLog& log, LoginSessions& sessions, QObject* parent = nullptr);
    ~CompanionServer() override;

    // Replaces a socket that a server before left behind. Throws Exception when it cannot listen there.
    void listen(const QString& path);
    QString path() const { return m_listener.fullServerName(); }
    int companionCount() const;
    // New connections whose session logind has not told yet.
    int waitingForLogind() const { return m_checkingCount; }
    // For companions that connect from now on.
    void setAnswerTimeout(int ms) { m_answerTimeoutMs = ms; }

    // Tells every companion, and every one that connects until withdraw(), of the warning. The warning carries what
    // the administrator allows; each companion is offered it only while its session may act (asked of logind for
    // each), else "none".
    void announce(const Companion::Warning& warning);
    void withdraw();
    std::optional<Companion::Warning> current() const { return m_current; }

    // Asks logind again whether the companion's process is still in the session it connected from, and that session
    // is at the computer and in front on its seat. Calls done with "" when its person may act, else with why not,
    // from the event loop and not if context is destroyed first. Returns false, and never calls done, while an
    // earlier request of the same companion is still being checked.
    bool confirmMayAct(CompanionConnection& from, QObject* context, std::function<void(const QString& whyNot)> done);

    // The companion that carries out session actions in the session: of its user (a process that another account
    // runs in it acts for nobody), connected from it, the newest of its companions; nullptr when it has none.
    CompanionConnection* companionOf(const LoginSession& session) const;
    bool isListening() const { return m_listener.isListening(); }

Q_SIGNALS:
    // A companion relays what the person at the computer asked for (kind Postpone or Cancel).
    void actionAsked(const Companion::CompanionMessage& message, CompanionConnection* from);
    // A companion says what became of a session action it was handed.
    void resultReceived(const Companion::CompanionMessage& message, CompanionConnection* from);
    // A companion's connection has closed; it is deleted afterwards.
    void companionGone(CompanionConnection* connection);
    // logind has answered for a new connection, and the server kept it as a companion or refused it (or it was gone).
    void connectionChecked(bool kept);

private:
    void acceptConnections();
    void check(QLocalSocket* socket, CompanionConnection::Peer peer);
    // Makes room among the connections waiting for logind for one of this user; false when it may not have it.
    bool makeRoomToCheck(uint uid);
    void refuse(QLocalSocket* socket, const std::optional<CompanionConnection::Peer>& peer, const QString& why);
    // Whether it was kept.
    bool admit(QLocalSocket* socket, CompanionConnection::Peer peer, const LoginSession& session);
    void offer(CompanionConnection* connection, const Companion::Warning& warning);
    static Companion::Warning offeredTo(Companion::Warning warning, bool mayAct);

    ServerLog& m_log;
    LoginSessions& m_sessions;
    QLocalServer m_listener;
    QList<CompanionConnection*> m_connections; // oldest first
    struct Waiting {
        quint64 serial = 0;
        QPointer<QLocalSocket> socket;
        CompanionConnection::Peer peer;
    };
    QHash<uint, QList<Waiting>> m_checking; // connections waiting for logind, by user, oldest first
    int m_checkingCount = 0;
    quint64 m_checks = 0;
    std::optional<Companion::Warning> m_current;
    int m_answerTimeoutMs = defaultAnswerTimeoutMs;
};
