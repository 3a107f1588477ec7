#pragma once

#include "protocol/Commands.h"

#include <QString>

namespace Commands {

// One message as CommandParser read it from the stream. Only the fields of its kind are set.
struct Message {
    enum class Kind {
        Action,    // an action code: action
        Cancel,    // "CANCEL"
        AtTime,    // block 1: date, time
        Countdown, // block 2: hours, minutes, seconds
        FileGone,  // block 3: path, minutes (the check interval)
        Malformed, // what the reader could not use: error says why, in one line
    };

    Kind kind = Kind::Malformed;
    Action action = Action::PowerOff;
    QString date; // the short date as the sender formatted it, its blanks back in place
    QString time; // the long time as sent; a 12-hour time holds one blank
    int hours = 0;
    int minutes = 0;
    int seconds = 0;
    QString path; // exactly as typed: blanks kept, possibly empty
    QString error;
    // The items the message was read from, joined by single blanks; for logs and error replies.
    QString text;

    bool operator==(const Message&) const = default;
};

} // namespace Commands
