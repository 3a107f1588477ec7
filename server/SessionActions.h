#pragma once

#include "protocol/CompanionProtocol.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>

class CompanionConnection;
class CompanionServer;
class LoginSessions;
class QTimer;
class ServerLog;

// Hands the session actions (lock, log off, monitor off, ...) to the companion of the person at the computer: logind
// names the active local graphical session on a seat, and the newest companion of that session's user connected from
// it gets "run ID ACTION"; a companion of any other session gets nothing. The client's reply waits for the
// companion's result, at most the answer time-out, and says what happened in plain words: "started: lock the session
// (session of anna): ..." or an "Error: cannot lock the session: ..." that names the reason (nobody is logged in at
// the computer, the session has no companion, the desktop refused, no answer in time, not supported there). The
// companion runs a fixed operation for the action: nothing a client sends becomes part of anything that runs.
//
// One run of each action at a time in a session: the same action asked again while it runs is refused at once, so a
// client cannot pile up work in a companion.
class SessionActions : public QObject {
    Q_OBJECT

public:
    // Below the 10 s that tarnveil-send waits by default, so that it hears why no answer came.
    static constexpr int defaultAnswerTimeoutMs = 8000;

    using Reply = std::function<void(const QString&)>;

    // companions and sessions must outlive this.
    SessionActions(CompanionServer& companions, LoginSessions& sessions, ServerLog& log, QObject* parent = nullptr);

    void setAnswerTimeout(int ms) { m_answerTimeoutMs = ms; }
    // Log off ends the session through logind where the desktop has no session manager that takes it.
    void setTerminateAsLastResort(bool allowed) { m_terminateAsLastResort = allowed; }

    // Calls reply once, from the event loop, and not if context is destroyed first. source: who asked, for the log.
    void run(Commands::Action action, const QString& source, QObject* context, const Reply& reply);
    // Runs handed to companions and not answered yet.
    int pendingRuns() const { return static_cast<int>(m_pending.size()); }

private:
    struct Pending {
        Commands::Action action{};
        QPointer<CompanionConnection> companion;
        QString user;
        QString source;
        QPointer<QObject> context;
        Reply reply;
        QTimer* timer = nullptr;
    };

    void send(Commands::Action action, const QString& source, CompanionConnection& companion, const QString& user,
              QObject* context, Reply reply);
    void onResult(const Companion::CompanionMessage& message, CompanionConnection* from);
    void onCompanionGone(CompanionConnection* connection);
    // Ends the run with this reply, and logs it.
    void finish(quint64 id, const QString& reply);

    CompanionServer& m_companions;
    LoginSessions& m_sessions;
    ServerLog& m_log;
    QHash<quint64, Pending> m_pending;
    quint64 m_runs = 0;
    int m_answerTimeoutMs = defaultAnswerTimeoutMs;
    bool m_terminateAsLastResort = false;
};
