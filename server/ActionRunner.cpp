#include "server/ActionRunner.h"

#include "protocol/ActionNames.h"
#include "protocol/Reply.h"
#include "server/ProcessWatcher.h"
#include "server/ServerLog.h"

#include <QProcess>

namespace {

// The command as the log shows it, each argument quoted where a blank would make it ambiguous.
QString commandText(const QStringList& command) {
    QStringList parts;
    for (const QString& part : command)
        parts.append(part.contains(u' ') || part.isEmpty() ? u'"' + part + u'"' : part);
    return parts.join(u' ');
}

} // namespace

ActionRunner::ActionRunner(std::optional<ActionConfig> config, bool execute, ServerLog& log)
    : m_config(std::move(config))
    , m_execute(execute)
    , m_log(log) {
    // Said once here rather than with every action, so that a repeated action repeats one log line.
    if (!m_execute && m_config) {
        for (int code = 0; code <= Commands::lastActionCode; ++code) {
            const auto action = static_cast<Commands::Action>(code);
            if (m_config->inSession(action))
                m_log.write(
                    QStringLiteral("dry run: %1 would be handed to the companion of the session at the computer")
                        .arg(Commands::actionName(action)));
            else if (const QStringList command = m_config->command(action); !command.isEmpty())
                m_log.write(
                    QStringLiteral("dry run: %1 would run %2").arg(Commands::actionName(action), commandText(command)));
        }
    }
}

// The watchers go with m_watchers; the commands themselves run on.
ActionRunner::~ActionRunner() = default;

QString ActionRunner::run(Commands::Action action, const QString& source) {
    const QString description = Commands::actionDescription(action);
    const QStringList command = m_config ? m_config->command(action) : QStringList();
    if (!m_execute)
        return QStringLiteral("dry run: would %1").arg(description);
    if (m_config && m_config->inSession(action))
        return QStringLiteral("Error: cannot %1: this server does not reach the companions of the desktop sessions.")
            .arg(description);
    if (command.isEmpty())
        return Commands::refusal(
            QStringLiteral("\"%1\" is not configured on this server.").arg(Commands::actionName(action)));
    if (m_running.contains(action))
        return Commands::refusal(QStringLiteral("the command to %1 is already running.").arg(description));
    if (runningCommands() >= maxRunningCommands)
        return Commands::refusal(
            QStringLiteral("%1 commands are running already, as many as this server runs at a time.")
                .arg(maxRunningCommands));
    qint64 pid = 0;
    if (!QProcess::startDetached(command.first(), command.sliced(1), QString(), &pid)) {
        m_log.write(QStringLiteral("could not start %1").arg(commandText(command)), source);
        return Commands::refusal(QStringLiteral("could not start the command to %1.").arg(description));
    }
    m_log.write(QStringLiteral("started %1 (process %2)").arg(commandText(command)).arg(pid));
    watch(action, pid);
    return QStringLiteral("started: %1").arg(description);
}

// Detached rather than a QProcess of ours: a QProcess that is destroyed kills its process, and the server is
// stopped when the computer shuts down, while the command that shuts it down may still run (a script, "shutdown" with
// a delay). A detached command outlives the server, and its end is learnt from a ProcessWatcher. Its exit status is
// not: only the parent may wait for it, and the parent of a detached process is the system's.
void ActionRunner::watch(Commands::Action action, qint64 pid) {
    auto* watcher = new ProcessWatcher(pid, ProcessWatcher::Method::Best, &m_watchers);
    if (watcher->hasEnded()) {
        delete watcher;
        return;
    }
    m_running.insert(action, watcher);
    QObject::connect(watcher, &ProcessWatcher::ended, &m_watchers, [this, action, watcher] {
        m_running.remove(action);
        watcher->deleteLater();
    });
}
