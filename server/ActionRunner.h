#pragma once

#include "server/ActionConfig.h"

#include <QHash>
#include <QObject>

#include <optional>

class ProcessWatcher;
class ServerLog;

// Carries out the actions. In a dry run (the default) it only says what it would do, and logs once, when it is made,
// what each configured action would run. With execute it starts the action's command from the configuration,
// detached and without a shell; nothing a client sends becomes part of a command, which is picked by the action's
// code alone. A client cannot make it start processes without end: an action whose command still runs is not
// started again, and at most maxRunningCommands commands run at a time.
class ActionRunner {
public:
    static constexpr int maxRunningCommands = 4;

    ActionRunner(std::optional<ActionConfig> config, bool execute, ServerLog& log);
    ~ActionRunner();
    ActionRunner(const ActionRunner&) = delete;
    ActionRunner& operator=(const ActionRunner&) = delete;

    // Returns the reply: "dry run: would power off", "started: power off", or a refusal ("Error: ..."). source: who
    // asked, as the log names it (ServerLog::write); empty for the server's own schedule.
    QString run(Commands::Action action, const QString& source = {});
    bool executes() const { return m_execute; }
    // With execute, the action goes to the companion of the session at the computer rather than to a command: the
    // configuration gives it "session". In a dry run nothing goes anywhere, and run() says what would happen.
    bool runsInSession(Commands::Action action) const { return m_execute && m_config && m_config->inSession(action); }
    const std::optional<ActionConfig>& config() const { return m_config; }
    // The commands started that have not ended yet.
    int runningCommands() const { return static_cast<int>(m_running.size()); }

private:
    void watch(Commands::Action action, qint64 pid);

    std::optional<ActionConfig> m_config;
    bool m_execute;
    ServerLog& m_log;
    QObject m_watchers; // owns the ProcessWatcher of every command that runs
    QHash<Commands::Action, ProcessWatcher*> m_running;
};
