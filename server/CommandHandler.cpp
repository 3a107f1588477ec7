/*
 * Routes each client message to the ActionRunner, the Scheduler or, for actions given "session",
 * to the session actions, and turns the answer into the client's reply. It relays the scheduler's
 * warnings to the connected companions and terminals, and withdraws them when the warning ends. It
 * answers postpone and cancel requests from companions in three steps: cheap checks, an
 * asynchronous check by the companion server, then the same cheap checks again before applying. It
 * remembers the client whose message last changed the schedule, to name its address in warnings
 * and to tell it when someone at the computer postpones or cancels.
 */
#include "server/CommandHandler.h"

#include "protocol/Reply.h"
#include "server/ActionRunner.h"
#include "server/ClientSession.h"
#include "server/CompanionConnection.h"
#include "server/CompanionLogNames.h"
#include "server/CompanionServer.h"
#include "server/Scheduler.h"
#include "server/ServerLog.h"
#include "server/SessionActions.h"
#include "server/TerminalNotice.h"

#include <algorithm>

using Commands::Message;

// When the warning ends, both the companions' notices and the terminals' are withdrawn, each only
// if it is present.
CommandHandler::CommandHandler(Scheduler& scheduler, ActionRunner& runner, ServerLog& log, QObject* parent)
    : QObject(parent)
    , m_scheduler(scheduler)
    , m_runner(runner)
    , m_log(log) {
    connect(&m_scheduler, &Scheduler::due, this, &CommandHandler::onDue);
    connect(&m_scheduler, &Scheduler::checkInconclusive, this, [this](const QString& what) { m_log.write(what); });
    connect(&m_scheduler, &Scheduler::warning, this, &CommandHandler::onWarning);
    connect(&m_scheduler, &Scheduler::warningEnded, this, [this] {
        if (m_companions)
            m_companions->withdraw();
        if (m_terminals)
            m_terminals->withdraw();
    });
}

// The choices decide what each warning offers and which companion requests whyNotNow lets through.
void CommandHandler::setCompanions(CompanionServer& companions, WarningChoices choices) {
    m_companions = &companions;
    m_choices = choices;
    connect(m_companions, &CompanionServer::actionAsked, this, &CommandHandler::onActionAsked);
}

// Session actions reply later, through reply, once the companion has carried them out. Every other
// message is answered at once with the synchronous handle below.
void CommandHandler::handle(const Message& message, ClientSession* from, QObject* context, const Reply& reply) {
    if (message.kind == Message::Kind::Action && m_sessionActions && m_runner.runsInSession(message.action))
        return m_sessionActions->run(message.action, from ? from->peerName() : QString(), context, reply);
    reply(handle(message, from));
}

// Schedules are compared by count: a message the scheduler accepts raises scheduleCount, while a
// refused one leaves it as it was and keeps the earlier requester.
QString CommandHandler::handle(const Message& message, ClientSession* from) {
    const quint64 schedulesBefore = m_scheduler.scheduleCount();
    QString reply;
    switch (message.kind) {
    case Message::Kind::Action:
        // Actions and cancels return before the count check, so they never change who is told of
        // the schedule.
        return m_runner.run(message.action, from ? from->peerName() : QString());
    case Message::Kind::Cancel:
        // Also a shut-down that was postponed and is not yet warned of again.
        if (m_terminals)
            m_terminals->withdraw();
        return m_scheduler.cancel();
    case Message::Kind::AtTime:
        reply = m_scheduler.scheduleAt(message.date, message.time);
        break;
    case Message::Kind::Countdown:
        reply = m_scheduler.scheduleAfter(message.hours, message.minutes, message.seconds);
        break;
    case Message::Kind::FileGone:
        reply = m_scheduler.watchFile(message.path, message.minutes);
        break;
    case Message::Kind::Malformed:
        return Commands::refusal(message.error + u'.');
    }
    // A new schedule replaces any notice still shown for the old one in the terminals.
    if (m_scheduler.scheduleCount() != schedulesBefore) {
        if (m_terminals)
            m_terminals->withdraw();
        // The address is kept as text apart from the session, for the requester field of the
        // warnings.
        m_requester = from;
        m_requesterAddress = from ? from->peerAddress() : QString();
    }
    return reply;
}

// Run without a source, so the log counts it as the server's own schedule; the runner's reply, dry
// run or started or refused, ends the log line.
void CommandHandler::onDue(const QString& reason) {
    m_log.write(
        QStringLiteral("scheduled shut-down is due, %1: %2").arg(reason, m_runner.run(Commands::Action::ShutDown)));
}

// Each warning gets the next id, and companion requests must quote it. With postponing allowed,
// maxPostpones 3 and one postpone made, the warning offers 2 more; without it, 0.
void CommandHandler::onWarning(const QDateTime& runAt) {
    Companion::Warning warning;
    warning.id = ++m_warningCount;
    warning.runAt = runAt.toUTC();
    // After the last postpone the warning still names postponing, with none left, so that the person reads that it is
    // used up rather than not allowed; a request for one is refused below.
    warning.canPostpone = m_choices.allowPostpone;
    warning.canCancel = m_choices.allowCancel;
    warning.requester = m_requesterAddress.isEmpty() ? QStringLiteral("-") : m_requesterAddress;
    warning.action = Commands::Action::ShutDown;
    warning.postponesLeft = warning.canPostpone ? postponesLeft() : 0;
    // The companions are counted before announcing, for the log line.
    const int companions = m_companions ? m_companions->companionCount() : 0;
    if (m_companions)
        m_companions->announce(warning);
    if (m_terminals)
        m_terminals->warn(warning.action, runAt);
    const QString sentTo = companions == 0
                               ? QStringLiteral("no companion is connected, so nobody at the computer is warned")
                               : QStringLiteral("sent to %1 companion(s)").arg(companions);
    m_log.write(QStringLiteral("warning %1: the scheduled shut-down runs at %2, asked from %3; %4")
                    .arg(warning.id)
                    .arg(m_scheduler.dateTimeText(runAt), warning.requester, sentTo));
}

// A request is checked against the current warning first, then confirmMayAct asks about the
// companion, and its callback checks the warning again before applying.
void CommandHandler::onActionAsked(const Companion::CompanionMessage& message, CompanionConnection* from) {
    const QString who = from->who();
    // What is cheap to tell comes first: logind is only asked for a request that could be applied.
    if (const QString why = whyNotNow(message); !why.isEmpty())
        return refuse(message, who, why);
    const bool checking = m_companions->confirmMayAct(*from, this, [this, message, who](const QString& whyNot) {
        if (!whyNot.isEmpty())
            return refuse(message, who, whyNot);
        // The warning may have ended, or another request been applied, while logind was asked.
        if (const QString why = whyNotNow(message); !why.isEmpty())
            return refuse(message, who, why);
        apply(message, who);
    });
    // confirmMayAct returns false while this companion's earlier request is still being checked,
    // and that refuses the new one at once.
    if (!checking)
        refuse(message, who, QStringLiteral("its request before is still being checked"));
}

// The id must match the current warning and the scheduler must still be warned, so a request for a
// warning that was replaced or ended is refused before the choices are looked at.
QString CommandHandler::whyNotNow(const Companion::CompanionMessage& message) const {
    const bool postpone = message.kind == Companion::CompanionMessage::Kind::Postpone;
    const std::optional<Companion::Warning> current = m_companions->current();
    if (!current || current->id != message.id || !m_scheduler.isWarned())
        return QStringLiteral("it is not the current warning");
    if (postpone && !m_choices.allowPostpone)
        return QStringLiteral("the configuration does not allow it (--allow-postpone)");
    if (!postpone && !m_choices.allowCancel)
        return QStringLiteral("the configuration does not allow it (--allow-cancel)");
    if (postpone && postponesLeft() <= 0)
        return QStringLiteral("it was postponed %1 times already, the most that --max-postpones allows")
            .arg(m_choices.maxPostpones);
    return {};
}

// A refusal is only logged, under the companion's log source; nothing is sent back to the
// companion from here.
void CommandHandler::refuse(const Companion::CompanionMessage& message, const QString& who, const QString& why) {
    const bool postpone = message.kind == Companion::CompanionMessage::Kind::Postpone;
    m_log.write(QStringLiteral("refused to %1 the shut-down (warning %2) for %3: %4")
                    .arg(postpone ? QStringLiteral("postpone") : QStringLiteral("cancel"))
                    .arg(message.id)
                    .arg(who, why),
                CompanionLogNames::source(who));
}

// A postpone moves the run time, warns the terminals again with the new time and tells the
// requesting client.
void CommandHandler::apply(const Companion::CompanionMessage& message, const QString& who) {
    if (message.kind == Companion::CompanionMessage::Kind::Postpone) {
        const QDateTime runAt = m_scheduler.postpone(postponeSeconds);
        if (m_terminals)
            m_terminals->warn(Commands::Action::ShutDown, runAt);
        const QString at = m_scheduler.dateTimeText(runAt);
        m_log.write(QStringLiteral("warning %1: %2 postponed the shut-down by 10 min, to %3; %4 more postpone(s) "
                                   "allowed")
                        .arg(message.id)
                        .arg(who, at)
                        .arg(postponesLeft()));
        tellRequester(QStringLiteral("Shut-down postponed by 10 min at the computer: now scheduled for %1.").arg(at));
    } else {
        m_scheduler.cancel();
        m_log.write(QStringLiteral("warning %1: %2 cancelled the shut-down").arg(message.id).arg(who));
        tellRequester(QStringLiteral("Shut-down cancelled at the computer."));
    }
}

// Clamped at 0: with maxPostpones 2 and a count of 3, kept over a restart, none are left rather
// than -1.
int CommandHandler::postponesLeft() const {
    // The scheduler counts the postpones of the pending shut-down, and keeps the count over a restart.
    return std::max(0, m_choices.maxPostpones - m_scheduler.postponeCount());
}

// Without a requesting client, for instance a schedule set without one, nobody is told.
void CommandHandler::tellRequester(const QString& line) {
    if (m_requester)
        m_requester->tell(line);
}
