#pragma once

#include "server/ActionConfig.h"

#include <optional>

class ServerLog;

// Carries out the actions. In a dry run (the default) it only says what it would do, and logs once, when it is made,
// what each configured action would run. With execute it starts the action's command from the configuration,
// detached and without a shell; nothing a client sends becomes part of a command, which is picked by the action's
// code alone.
class ActionRunner {
public:
    ActionRunner(std::optional<ActionConfig> config, bool execute, ServerLog& log);

    // Returns the reply: "dry run: would power off", "started: power off", or an "Error: ..." line.
    QString run(Commands::Action action);
    bool executes() const { return m_execute; }

private:
    std::optional<ActionConfig> m_config;
    bool m_execute;
    ServerLog& m_log;
};
