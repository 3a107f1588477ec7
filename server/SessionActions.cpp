/*
 * Carries out session actions by handing each to the companion running in the desktop session at
 * the computer and relaying its answer to whoever asked. run asks LoginSessions who is in front
 * and refuses when nobody is, when that session has no companion, or when the same action is
 * already pending there; otherwise send records a Pending under a fresh run id with a single-shot
 * timer. A run ends in finish, reached from the companion's result, its time-out or the companion
 * going away; whichever comes first removes it, so the others find nothing.
 */
#include "server/SessionActions.h"

#include "protocol/ActionNames.h"
#include "server/CompanionConnection.h"
#include "server/CompanionLogNames.h"
#include "server/CompanionServer.h"
#include "server/LoginSessions.h"
#include "server/ServerLog.h"

#include <QTimer>

namespace {

// Gives "Error: cannot <description>: <why>." with the full stop added here, so reasons are passed
// without one.
QString cannot(Commands::Action action, const QString& why) {
    return QStringLiteral("Error: cannot %1: %2.").arg(Commands::actionDescription(action), why);
}

// 8000 gives "8 s" and 1500 gives "1500 ms".
QString secondsText(int ms) {
    return ms % 1000 == 0 ? QStringLiteral("%1 s").arg(ms / 1000) : QStringLiteral("%1 ms").arg(ms);
}

} // namespace

SessionActions::SessionActions(CompanionServer& companions, LoginSessions& sessions, ServerLog& log, QObject* parent)
    : QObject(parent)
    , m_companions(companions)
    , m_sessions(sessions)
    , m_log(log) {
    connect(&m_companions, &CompanionServer::resultReceived, this, &SessionActions::onResult);
    connect(&m_companions, &CompanionServer::companionGone, this, &SessionActions::onCompanionGone);
}

void SessionActions::run(Commands::Action action, const QString& source, QObject* context, const Reply& reply) {
    // The QPointer turns null if the asker is destroyed while the lookup is answered, and then
    // nothing is replied or logged.
    const QPointer<QObject> asker(context);
    // Asked afresh for each action: who is in front changes whenever someone switches user.
    m_sessions.findActiveAtComputer(this, [this, action, source, asker, reply](const LoginSession& session) {
        if (!asker)
            return;
        // Only this failure is logged, and under the source's budget.
        if (session.lookup == LoginSession::Lookup::Unavailable) {
            m_log.write(QStringLiteral("cannot tell who is at the computer for %1: %2")
                            .arg(Commands::actionName(action), session.text()),
                        source);
            return reply(cannot(action, QStringLiteral("logind cannot say who is logged in at the computer")));
        }
        if (session.lookup == LoginSession::Lookup::NoSession)
            return reply(cannot(action, QStringLiteral("nobody is logged in at the computer")));
        // A session without a user name is named by its uid, as "uid 1000".
        const QString user = session.user.isEmpty() ? QStringLiteral("uid %1").arg(session.uid) : session.user;
        CompanionConnection* companion = m_companions.companionOf(session);
        if (!companion)
            return reply(cannot(action, QStringLiteral("the session of %1 at the computer has no companion "
                                                       "(tarnveil-notify does not run in it)")
                                            .arg(user)));
        // A second run of the same action in the same session is refused while the first is
        // pending; a different action may run alongside it.
        for (const Pending& pending : std::as_const(m_pending)) {
            if (pending.companion == companion && pending.action == action)
                return reply(cannot(
                    action, QStringLiteral("the session of %1 is still carrying out the one asked before").arg(user)));
        }
        send(action, source, *companion, user, asker, reply);
    });
}

void SessionActions::send(Commands::Action action, const QString& source, CompanionConnection& companion,
                          const QString& user, QObject* context, Reply reply) {
    // Ids start at 1 and grow with each run, so each result names one run.
    const quint64 id = ++m_runs;
    auto* timer = new QTimer(this);
    timer->setSingleShot(true);
    // The run may have finished already when the timer fires, hence the lookup.
    connect(timer, &QTimer::timeout, this, [this, id] {
        const auto pending = m_pending.constFind(id);
        if (pending == m_pending.cend())
            return;
        finish(id, cannot(pending->action, QStringLiteral("the companion in the session of %1 did not answer within %2")
                                               .arg(pending->user, secondsText(m_answerTimeoutMs))));
    });
    m_pending.insert(id, {action, &companion, user, source, context, std::move(reply), timer});
    timer->start(m_answerTimeoutMs);
    Companion::ServerMessage message;
    message.kind = Companion::ServerMessage::Kind::Run;
    // Only a log off carries the terminate-as-last-resort flag.
    message.run = {id, action, action == Commands::Action::LogOff && m_terminateAsLastResort};
    m_log.write(QStringLiteral("run %1: %2 handed to the companion of %3")
                    .arg(id)
                    .arg(Commands::actionName(action), companion.who()));
    companion.send(message);
}

void SessionActions::onResult(const Companion::CompanionMessage& message, CompanionConnection* from) {
    const auto pending = m_pending.constFind(message.id);
    // Only the companion that was handed the run answers it: another cannot speak for it.
    if (pending == m_pending.cend() || pending->companion != from) {
        m_log.write(QStringLiteral("run %1: ignored a result from the companion of %2, which was not handed it")
                        .arg(message.id)
                        .arg(from->who()),
                    CompanionLogNames::source(from->who()));
        return;
    }
    using Status = Companion::CompanionMessage::Status;
    const Commands::Action action = pending->action;
    const QString& user = pending->user;
    switch (message.status) {
    case Status::Ok:
        return finish(message.id, QStringLiteral("started: %1 (session of %2): %3")
                                      .arg(Commands::actionDescription(action), user, message.text));
    case Status::Refused:
        return finish(
            message.id,
            cannot(action, QStringLiteral("the desktop in the session of %1 refused: %2").arg(user, message.text)));
    case Status::Unsupported:
        return finish(message.id,
                      cannot(action, QStringLiteral("not supported in the session of %1: %2").arg(user, message.text)));
    }
}

void SessionActions::onCompanionGone(CompanionConnection* connection) {
    QList<quint64> orphaned;
    // Ids are collected first because finish removes entries from m_pending. A run whose companion
    // is null is ended too.
    for (auto pending = m_pending.cbegin(); pending != m_pending.cend(); ++pending) {
        if (pending->companion == connection || !pending->companion)
            orphaned.append(pending.key());
    }
    for (const quint64 id : std::as_const(orphaned)) {
        // The action and user are read into the reply text before finish takes the entry out.
        const Pending& pending = m_pending[id];
        finish(id,
               cannot(pending.action, QStringLiteral("the companion in the session of %1 went away before it answered")
                                          .arg(pending.user)));
    }
}

void SessionActions::finish(quint64 id, const QString& reply) {
    const Pending pending = m_pending.take(id);
    pending.timer->stop();
    pending.timer->deleteLater(); // it may be the one whose time-out called this
    m_log.write(QStringLiteral("run %1: %2").arg(id).arg(reply), pending.source);
    // The reply is dropped when the asker is gone, but the log line above is written either way.
    if (pending.context)
        pending.reply(reply);
}
