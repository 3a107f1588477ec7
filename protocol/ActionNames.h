#pragma once

#include "protocol/Commands.h"

#include <QString>
#include <QStringView>

#include <optional>

// The actions' names where people type them (tarnveil-send's command line, the server's configuration file) and
// their descriptions where people read them (the server's replies and log).
namespace Commands {

// "poweroff", "shutdown", "restart", ..., "close-tray", "emergency": lower case, words joined by "-".
QString actionName(Action action);
// The action a name stands for, ignoring ASCII case; none for an unknown name.
std::optional<Action> actionFromName(QStringView name);
// The action a code in canonical decimal stands for ("0" ... "17": no sign, no leading zero); none otherwise.
std::optional<Action> actionFromCode(QStringView code);
// What the action does, as the end of "would ..." or "... is not configured": "power off", "close the disc tray".
QString actionDescription(Action action);

} // namespace Commands
