#pragma once

#include "platform/FormatSettings.h"

#include <QDateTime>
#include <QObject>
#include <QString>
#include <QTimer>

class Clock;

// The one pending shut-down: at a date and time, after a countdown, or once a watched file is gone. Setting a
// schedule replaces the pending one; a schedule that could not happen (a time in the past, a file that does not
// exist) is refused and leaves the pending one as it was. Every call answers with the reply for the client:
// one line saying what was understood and when the shut-down will happen, or why nothing was scheduled.
//
// Dates and times are read and written with the server's regional settings. The clock is only read: the
// scheduler looks at it at least once a second while something is pending, and whenever check() is called.
class Scheduler : public QObject {
    Q_OBJECT

public:
    Scheduler(const Clock& clock, FormatSettings settings, QObject* parent = nullptr);

    // date and time as the client formatted them, the date's blanks back in place.
    QString scheduleAt(const QString& date, const QString& time);
    QString scheduleAfter(int hours, int minutes, int seconds);
    // The path is only ever tested for existence, every `minutes` minutes from now.
    QString watchFile(const QString& path, int minutes);
    QString cancel();

    bool isPending() const { return m_kind != Kind::None; }
    // When the pending schedule is due, or its file is next checked; invalid while nothing is pending.
    QDateTime nextCheck() const { return m_next; }
    // Compares the clock with the pending schedule and emits due() when it is due.
    void check();

Q_SIGNALS:
    // The pending shut-down is due and no longer pending. reason: why, e.g. "the countdown ended".
    void due(const QString& reason);
    // A check could not tell whether the watched file is gone (no permission, an I/O error, ...): it is not taken
    // for gone, and the next check comes an interval later. what: one line for the log, with the system's reason.
    void checkInconclusive(const QString& what);

private:
    enum class Kind { None, At, Countdown, FileGone };

    // now: the time the message was read, from which the reply counts the time left.
    QString schedule(Kind kind, const QDateTime& now, const QDateTime& next, const QString& path, int minutes,
                     const QString& understood);
    QString refuse(const QString& why) const;
    QString dateTimeText(const QDateTime& value) const;
    void arm();

    const Clock& m_clock;
    FormatSettings m_settings;
    Kind m_kind = Kind::None;
    QDateTime m_next;
    QString m_path;
    int m_intervalMinutes = 0;
    QTimer m_timer;
};
