#pragma once

#include "protocol/Commands.h"

#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>

// The commands that the actions run with --execute, read from the configuration file. Each line is
//     name = program argument ...
// with the action's name as tarnveil-send knows it ("poweroff", "close-tray", ...). The value is split into
// arguments like a command line (double quotes keep blanks together), but no shell ever sees it: no pipes,
// redirections, variables or wildcards. Lines starting with "#" or ";" and blank lines are ignored.
//
// The actions that act on the desktop session of the person at the computer (Companion::runsInSession: lock, log off,
// monitor off, ...) may instead be given the value "session": the companion (tarnveil-notify) of the active local
// graphical session carries them out with its own fixed operation, and no command runs. Log off may say
// "session, terminate-if-no-session-manager": where no session manager of a desktop takes the log-off, logind ends the
// session, without asking its programs to save.
class ActionConfig {
public:
    static constexpr qint64 maxFileBytes = qint64{1024} * 1024;

    // Reads a regular file of at most maxFileBytes. Throws Exception naming the file (and the line) when it cannot
    // be read, is no regular file, is larger, or a line is wrong.
    static ActionConfig load(const QString& fileName);
    static ActionConfig parse(const QString& text, const QString& fileName);

    // The program first, then its arguments; empty when the file gives the action no command.
    QStringList command(Commands::Action action) const { return m_commands.value(action); }
    // Given "session": carried out by the session's companion.
    bool inSession(Commands::Action action) const { return m_session.contains(action); }
    // Log off given "session, terminate-if-no-session-manager".
    bool terminateAsLastResort() const { return m_terminateAsLastResort; }
    bool hasSessionActions() const { return !m_session.isEmpty(); }
    bool isConfigured(Commands::Action action) const { return inSession(action) || m_commands.contains(action); }

private:
    QHash<Commands::Action, QStringList> m_commands;
    QSet<Commands::Action> m_session;
    bool m_terminateAsLastResort = false;
};
