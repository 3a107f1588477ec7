#pragma once

#include <QDateTime>
#include <QString>

// The pending shut-down as points in time rather than times left, so that it means the same after a restart of the
// server: what the scheduler hands out to be kept, and takes back.
struct PendingSchedule {
    enum class Kind {
        At,            // at a date and time
        Countdown,     // at the end of a countdown
        Postponed,     // at the time a person at the computer postponed it to
        FileGone,      // once the watched file no longer exists
        FileFoundGone, // the watched file was found gone and the shut-down warned of: it runs at `next`
    };

    Kind kind = Kind::At;
    // When it runs; for FileGone, when the watched file is next looked at. UTC.
    QDateTime next;
    QString path;            // FileGone and FileFoundGone: the watched file
    int intervalMinutes = 0; // FileGone: how often it is looked at
    bool warned = false;     // the people at the computer were warned of it
    int postpones = 0;       // how often it was postponed at the computer

    friend bool operator==(const PendingSchedule&, const PendingSchedule&) = default;
};
