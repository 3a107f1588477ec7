/*
 * Maps each action to a registered SessionOperation and turns each run request into one result
 * message sent back through the link, logging both the request and its outcome.
 */
#include "notify/SessionActionRunner.h"

#include "notify/ServerLink.h"
#include "protocol/ActionNames.h"

#include <QPointer>

SessionActionRunner::SessionActionRunner(ServerLink& link, QObject* parent)
    : QObject(parent)
    , m_link(link) {
    connect(&m_link, &ServerLink::runAsked, this, &SessionActionRunner::onRun);
}

void SessionActionRunner::setOperation(Commands::Action action, SessionOperation& operation) {
    m_operations.insert(action, &operation);
}

void SessionActionRunner::onRun(const Companion::Run& run) {
    // Operations may call done later, after this runner is gone; the QPointer then turns the late
    // answer into a no-op.
    const QPointer<SessionActionRunner> self(this);
    const auto answer = [self, run](const SessionOperation::Result& result) {
        if (!self)
            return;
        Companion::CompanionMessage message;
        message.kind = Companion::CompanionMessage::Kind::Result;
        message.id = run.id;
        message.status = result.status;
        message.text = result.text;
        static constexpr const char* statusWords[] = {"done", "refused", "not supported"};
        Q_EMIT self->note(QStringLiteral("run %1: %2: %3: %4")
                              .arg(run.id)
                              .arg(Commands::actionName(run.action),
                                   QLatin1String(statusWords[static_cast<int>(result.status)]), result.text));
        self->m_link.send(message);
    };
    SessionOperation* operation = m_operations.value(run.action);
    // An action with no registered operation is answered at once as unsupported, without the
    // starting note.
    if (!operation)
        return answer(SessionOperation::unsupported(QStringLiteral("this companion has no way to do it")));
    Q_EMIT note(QStringLiteral("run %1: %2").arg(run.id).arg(Commands::actionName(run.action)));
    operation->carryOut(run, answer);
}
