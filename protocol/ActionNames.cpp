/*
 * Maps action codes to typed names and readable descriptions through one table indexed by code. It
 * also reads actions back from a name or from a canonical decimal code. entryOf uses
 * std::array::at, so a code outside the table throws std::out_of_range instead of reading past the
 * end.
 */
#include "protocol/ActionNames.h"

#include <array>

namespace Commands {

namespace {

struct Entry {
    const char* name;
    const char* description;
};

// Indexed by the action code.
constexpr std::array<Entry, lastActionCode + 1> entries{{
    {"poweroff", "power off"},
    {"shutdown", "shut down"},
    {"restart", "restart"},
    {"logoff", "log off"},
    {"standby", "stand by"},
    {"hibernate", "hibernate"},
    {"lock", "lock the session"},
    {"screensaver", "start the screen saver"},
    {"alarm", "raise the alarm"},
    {"eject", "eject the disc"},
    {"close-tray", "close the disc tray"},
    {"empty-recycle-bin", "empty the recycle bin"},
    {"empty-clipboard", "empty the clipboard"},
    {"monitor-off", "switch the monitor off"},
    {"monitor-on", "switch the monitor on"},
    {"delete-temp-files", "delete the temporary files"},
    {"shutdown-menu", "show the shut-down menu"},
    {"emergency", "run the emergency action"},
}};

const Entry& entryOf(Action action) {
    return entries.at(static_cast<std::size_t>(action));
}

} // namespace

QString actionName(Action action) {
    return QLatin1String(entryOf(action).name);
}

std::optional<Action> actionFromName(QStringView name) {
    // A linear scan that compares without regard to ASCII case; the table's names are all
    // distinct, so at most one entry matches.
    for (std::size_t code = 0; code < entries.size(); ++code) {
        if (name.compare(QLatin1String(entries[code].name), Qt::CaseInsensitive) == 0)
            return static_cast<Action>(code);
    }
    return std::nullopt;
}

std::optional<Action> actionFromCode(QStringView code) {
    // QString::toInt would take "+1", "01" and " 1"; the wire allows only the form actionToken writes.
    if (code.isEmpty() || code.size() > 2 || (code.size() == 2 && code.front() == u'0'))
        return std::nullopt;
    int value = 0;
    for (const QChar c : code) {
        if (c < u'0' || c > u'9')
            return std::nullopt;
        value = value * 10 + (c.unicode() - u'0');
    }
    // "18" to "99" pass the digit check but lie beyond lastActionCode.
    if (value > lastActionCode)
        return std::nullopt;
    return static_cast<Action>(value);
}

QString actionDescription(Action action) {
    return QLatin1String(entryOf(action).description);
}

} // namespace Commands
