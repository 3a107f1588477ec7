#pragma once

#include "platform/FormatSettings.h"
#include "server/PendingSchedule.h"

#include <QDateTime>
#include <QObject>
#include <QString>
#include <QTimer>

#include <algorithm>
#include <optional>

class Clock;

// The one pending shut-down: at a date and time, after a countdown, or once a watched file is gone. Setting a
// schedule replaces the pending one; a schedule that could not happen (a time in the past, a file that does not
// exist) is refused and leaves the pending one as it was. Every call answers with the reply for the client:
// one line saying what was understood and when the shut-down will happen, or why nothing was scheduled.
//
// With a warning time (setWarning) the shut-down is announced first: warning() comes that long before a time that is
// known in advance, and when a watched file is found gone, due() that long after it. So a shut-down never runs sooner
// than the warning time after its warning, nor before the time the client was told: a schedule with less time left
// than the warning time is set for now + the warning time, and its reply says so.
//
// The pending shut-down can be handed out (pending()) and taken back after a restart of the server (restore()). A
// restored shut-down never runs sooner than restartGraceSeconds() after it is restored, and with a warning time only
// after a fresh warning: the people at the computer were told nothing since the restart.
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
    // Moves the warned shut-down this many seconds later; it is then warned of again. Returns the new time; invalid,
    // and nothing changes, unless a warned shut-down is pending.
    QDateTime postpone(qint64 seconds);
    // How often the pending shut-down has been postponed.
    int postponeCount() const { return m_postpones; }

    // The pending shut-down as it could be restored after a restart; nullopt while nothing is pending.
    std::optional<PendingSchedule> pending() const;
    // Makes a shut-down kept from before a restart the pending one, as if it had never been warned of. It runs at its
    // time, but no sooner than restartGraceSeconds() from now; a watched file is next looked at then at the latest
    // (at once with a warning time, which gives the grace when the file is found gone).
    void restore(const PendingSchedule& kept);
    // Without a warning time, a restored shut-down whose time has passed runs this long after it is restored: an
    // upgrade of the package restarts the server, and a shut-down at once would cut the upgrade off. The grace is
    // also the administrator's time to see it in the log and cancel it.
    static constexpr qint64 restartGraceWithoutWarning = 60;
    qint64 restartGraceSeconds() const { return m_warningSeconds > 0 ? m_warningSeconds : restartGraceWithoutWarning; }

    // 0 (the default): no warning.
    void setWarning(qint64 seconds) { m_warningSeconds = std::max<qint64>(seconds, 0); }
    qint64 warningSeconds() const { return m_warningSeconds; }
    // The pending shut-down has been warned of, and runs at nextCheck().
    bool isWarned() const { return m_warned; }
    // Counts the schedules set, so that a caller can tell whether a call set a new one.
    quint64 scheduleCount() const { return m_scheduleCount; }
    // A date and time as the replies and the log write them, in the regional settings.
    QString dateTimeText(const QDateTime& value) const;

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
    // The pending shut-down will run at runAt, the warning time from now or later.
    void warning(const QDateTime& runAt);
    // The warning given is over: the shut-down ran, or was postponed, cancelled or replaced.
    void warningEnded();
    // What pending() gives has changed: a shut-down was set, replaced, restored, warned of, postponed or cancelled,
    // or it ran. A watched file that is still there only moves its next check, which is no change.
    void changed();

private:
    enum class Kind { None, At, Countdown, FileGone, FileFoundGone, Postponed };

    // now: the time the message was read, from which the reply counts the time left.
    QString schedule(Kind kind, const QDateTime& now, const QDateTime& next, const QString& path, int minutes,
                     const QString& understood);
    QString refuse(const QString& why) const;
    // Sets nothing pending.
    void clear();
    void endWarning();
    // When check() next has something to do: the warning before a known time, else m_next.
    QDateTime nextEvent() const;
    void arm();

    const Clock& m_clock;
    FormatSettings m_settings;
    Kind m_kind = Kind::None;
    QDateTime m_next;
    QString m_path;
    int m_intervalMinutes = 0;
    qint64 m_warningSeconds = 0;
    bool m_warned = false;
    QString m_reason; // why the warned shut-down is due, said when it was warned of
    int m_postpones = 0;
    quint64 m_scheduleCount = 0;
    QTimer m_timer;
};
