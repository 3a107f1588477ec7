#pragma once

#include "protocol/CompanionProtocol.h"
#include "protocol/Message.h"

#include <QObject>
#include <QPointer>

#include <functional>

class ActionRunner;
class ClientSession;
class CompanionConnection;
class CompanionServer;
class Scheduler;
class ServerLog;
class SessionActions;
class TerminalNotice;

// What the server does with each message, shared by all connections (there is one pending schedule for
// the whole server). When the schedule is due it runs the shut-down action.
//
// With companions, a warning of the scheduler goes to every companion, naming the client that set the schedule.
// What a companion asks for is checked here against the administrator's choices: only the current warning may be
// postponed or cancelled, only where allowed, one shut-down at most maxPostpones times, and only from the session in
// front at the computer, which logind confirms when the request comes; anything else is refused and logged, never
// applied.
class CommandHandler : public QObject {
    Q_OBJECT

public:
    static constexpr qint64 postponeSeconds = 600;

    static constexpr int defaultMaxPostpones = 3;

    struct WarningChoices {
        bool allowPostpone = false;
        bool allowCancel = false;
        int maxPostpones = defaultMaxPostpones; // of one shut-down; a new schedule starts the count again
    };

    CommandHandler(Scheduler& scheduler, ActionRunner& runner, ServerLog& log, QObject* parent = nullptr);

    // Warnings go to these companions, which must outlive the handler.
    void setCompanions(CompanionServer& companions, WarningChoices choices);
    // Warnings also go to the terminals through this, which must outlive the handler.
    void setTerminalNotice(TerminalNotice& terminals) { m_terminals = &terminals; }

    // The session actions that the configuration gives to the companions ("lock = session") go through this, which
    // must outlive the handler. Without it they are answered as the runner answers them.
    void setSessionActions(SessionActions& actions) { m_sessionActions = &actions; }

    using Reply = std::function<void(const QString&)>;
    // Answers the message through reply: at once, or later for a session action, which waits for the companion that
    // carries it out (never if context is destroyed first). One line of plain text, without a line end.
    void handle(const Commands::Message& message, ClientSession* from, QObject* context, const Reply& reply);
    // The reply to a message that is answered at once: all but the session actions that a companion carries out.
    // from: the session the message came on, which is told later when the person at the computer postpones or
    // cancels a schedule it set.
    QString handle(const Commands::Message& message, ClientSession* from = nullptr);

private:
    void onDue(const QString& reason);
    void onWarning(const QDateTime& runAt);
    void onActionAsked(const Companion::CompanionMessage& message, CompanionConnection* from);
    // Why the request may not be applied now, before asking who asks; "" when it may.
    QString whyNotNow(const Companion::CompanionMessage& message) const;
    void apply(const Companion::CompanionMessage& message, const QString& who);
    void refuse(const Companion::CompanionMessage& message, const QString& who, const QString& why);
    int postponesLeft() const;
    void tellRequester(const QString& line);

    Scheduler& m_scheduler;
    ActionRunner& m_runner;
    ServerLog& m_log;
    CompanionServer* m_companions = nullptr;
    TerminalNotice* m_terminals = nullptr;
    SessionActions* m_sessionActions = nullptr;
    WarningChoices m_choices;
    QPointer<ClientSession> m_requester; // the session that set the pending schedule, while it is open
    QString m_requesterAddress;
    quint64 m_warningCount = 0;
};
