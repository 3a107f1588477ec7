#pragma once

#include "protocol/Commands.h"

#include <QHash>
#include <QString>
#include <QStringList>

// The commands that the actions run with --execute, read from the configuration file. Each line is
//     name = program argument ...
// with the action's name as tarnveil-send knows it ("poweroff", "close-tray", ...). The value is split into
// arguments like a command line (double quotes keep blanks together), but no shell ever sees it: no pipes,
// redirections, variables or wildcards. Lines starting with "#" or ";" and blank lines are ignored.
class ActionConfig {
public:
    static constexpr qint64 maxFileBytes = qint64{1024} * 1024;

    // Reads a regular file of at most maxFileBytes. Throws Exception naming the file (and the line) when it cannot
    // be read, is no regular file, is larger, or a line is wrong.
    static ActionConfig load(const QString& fileName);
    static ActionConfig parse(const QString& text, const QString& fileName);

    // The program first, then its arguments; empty when the file gives the action no command.
    QStringList command(Commands::Action action) const { return m_commands.value(action); }

private:
    QHash<Commands::Action, QStringList> m_commands;
};
