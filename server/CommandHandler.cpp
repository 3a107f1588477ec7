#include "server/CommandHandler.h"

#include "server/ActionRunner.h"
#include "server/Scheduler.h"
#include "server/ServerLog.h"

using Commands::Message;

CommandHandler::CommandHandler(Scheduler& scheduler, ActionRunner& runner, ServerLog& log, QObject* parent)
    : QObject(parent)
    , m_scheduler(scheduler)
    , m_runner(runner)
    , m_log(log) {
    connect(&m_scheduler, &Scheduler::due, this, &CommandHandler::onDue);
    connect(&m_scheduler, &Scheduler::checkInconclusive, this, [this](const QString& what) { m_log.write(what); });
}

QString CommandHandler::handle(const Message& message) {
    switch (message.kind) {
    case Message::Kind::Action:
        return m_runner.run(message.action);
    case Message::Kind::Cancel:
        return m_scheduler.cancel();
    case Message::Kind::AtTime:
        return m_scheduler.scheduleAt(message.date, message.time);
    case Message::Kind::Countdown:
        return m_scheduler.scheduleAfter(message.hours, message.minutes, message.seconds);
    case Message::Kind::FileGone:
        return m_scheduler.watchFile(message.path, message.minutes);
    case Message::Kind::Malformed:
        break;
    }
    return QStringLiteral("Error: %1.").arg(message.error);
}

void CommandHandler::onDue(const QString& reason) {
    m_log.write(
        QStringLiteral("scheduled shut-down is due, %1: %2").arg(reason, m_runner.run(Commands::Action::ShutDown)));
}
