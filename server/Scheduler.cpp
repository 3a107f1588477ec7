#include "server/Scheduler.h"

#include "platform/Clock.h"
#include "platform/DateTimeParser.h"
#include "protocol/Reply.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <cstring>

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#endif

namespace {

// The clock is read at least this often while something is pending, so that a jump of the wall clock (after a
// suspend, or a time sync) is noticed within this time.
constexpr qint64 longestSleepMs = 1000;

// "1 h 30 min", "2 d 5 s", "0 s": the non-zero units, largest first.
QString durationText(qint64 seconds) {
    seconds = std::max<qint64>(seconds, 0);
    const std::pair<qint64, const char*> units[] = {{86400, "d"}, {3600, "h"}, {60, "min"}, {1, "s"}};
    QStringList parts;
    for (const auto& [size, name] : units) {
        if (const qint64 count = seconds / size) {
            parts.append(QString::number(count) + u' ' + QLatin1String(name));
            seconds %= size;
        }
    }
    return parts.isEmpty() ? QStringLiteral("0 s") : parts.join(u' ');
}

// A path is quoted whole: cut short it could name another file. The session keeps the reply on one line.
QString quotedPath(const QString& path) {
    return u'"' + path + u'"';
}

// What looking at a watched path found. Only "no such file" means gone: a path that may not be looked at (no
// permission, hidden by a sandbox's rules) or that cannot be looked at (an I/O error, a loop of links) may well
// still be there, and taking it for gone would switch the computer off.
struct PathLook {
    enum State { Present, Gone, Unknown } state;
    QString why; // for Unknown: the system's reason
};

PathLook lookAt(const QString& path) {
#ifdef Q_OS_UNIX
    struct stat info {};
    if (::stat(QFile::encodeName(path).constData(), &info) == 0)
        return {PathLook::Present, {}};
    if (errno == ENOENT)
        return {PathLook::Gone, {}};
    return {PathLook::Unknown, QString::fromLocal8Bit(std::strerror(errno))};
#else
    return {QFileInfo::exists(path) ? PathLook::Present : PathLook::Gone, {}};
#endif
}

} // namespace

Scheduler::Scheduler(const Clock& clock, FormatSettings settings, QObject* parent)
    : QObject(parent)
    , m_clock(clock)
    , m_settings(std::move(settings)) {
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, &Scheduler::check);
}

QString Scheduler::scheduleAt(const QString& date, const QString& time) {
    const QDateTime now = m_clock.now();
    const QString text = date + u' ' + time;
    const std::optional<QDateTime> when = parseDateTime(text, m_settings, now.date());
    if (!when)
        return refuse(QStringLiteral("%1 is not a date and time in this server's regional format (such as %2)")
                          .arg(Commands::quotedItem(text), dateTimeText(now)));
    if (*when <= now)
        return refuse(QStringLiteral("%1 is in the past").arg(dateTimeText(*when)));
    return schedule(Kind::At, now, *when, {}, 0, {});
}

QString Scheduler::scheduleAfter(int hours, int minutes, int seconds) {
    if (hours < 0 || minutes < 0 || seconds < 0)
        return refuse(QStringLiteral("a countdown cannot be negative"));
    const QDateTime now = m_clock.now();
    const qint64 total = qint64(hours) * 3600 + qint64(minutes) * 60 + seconds;
    return schedule(Kind::Countdown, now, now.addSecs(total), {}, 0, {});
}

QString Scheduler::watchFile(const QString& path, int minutes) {
    if (path.isEmpty())
        return refuse(QStringLiteral("no file to watch was given"));
    if (minutes < 1)
        return refuse(QStringLiteral("the check interval must be at least 1 min"));
    // Watching a file that is already gone would shut down at the first check: most likely a typing error.
    const PathLook look = lookAt(path);
    if (look.state == PathLook::Gone)
        return refuse(QStringLiteral("%1 does not exist, so there is nothing to watch").arg(quotedPath(path)));
    if (look.state == PathLook::Unknown)
        return refuse(QStringLiteral("this server cannot look at %1 (%2)").arg(quotedPath(path), look.why));
    const QString understood =
        QStringLiteral("when %1 no longer exists, checked every %2 min").arg(quotedPath(path)).arg(minutes);
    const QDateTime now = m_clock.now();
    return schedule(Kind::FileGone, now, now.addSecs(qint64(minutes) * 60), path, minutes, understood);
}

QString Scheduler::cancel() {
    if (!isPending())
        return QStringLiteral("Nothing to cancel.");
    clear();
    return QStringLiteral("Shut-down cancelled.");
}

QDateTime Scheduler::postpone(qint64 seconds) {
    // Only a warned shut-down has a time to move: a watched file that is not yet gone has none.
    if (!m_warned)
        return {};
    m_kind = Kind::Postponed;
    m_next = m_next.addSecs(seconds);
    m_path.clear();
    ++m_postpones;
    endWarning();
    arm();
    Q_EMIT changed();
    return m_next;
}

std::optional<PendingSchedule> Scheduler::pending() const {
    using Kept = PendingSchedule::Kind;
    PendingSchedule kept;
    switch (m_kind) {
    case Kind::None:
        return std::nullopt;
    case Kind::At:
        kept.kind = Kept::At;
        break;
    case Kind::Countdown:
        kept.kind = Kept::Countdown;
        break;
    case Kind::Postponed:
        kept.kind = Kept::Postponed;
        break;
    case Kind::FileGone:
        // Warned of, the file was found gone: the shut-down runs at m_next whatever the file does now.
        kept.kind = m_warned ? Kept::FileFoundGone : Kept::FileGone;
        kept.intervalMinutes = m_warned ? 0 : m_intervalMinutes;
        break;
    case Kind::FileFoundGone:
        kept.kind = Kept::FileFoundGone;
        break;
    }
    kept.next = m_next.toUTC();
    kept.path = m_path;
    kept.warned = m_warned;
    kept.postpones = m_postpones;
    return kept;
}

void Scheduler::restore(const PendingSchedule& kept) {
    using Kept = PendingSchedule::Kind;
    const QDateTime now = m_clock.now();
    endWarning();
    switch (kept.kind) {
    case Kept::At:
        m_kind = Kind::At;
        break;
    case Kept::Countdown:
        m_kind = Kind::Countdown;
        break;
    case Kept::Postponed:
        m_kind = Kind::Postponed;
        break;
    case Kept::FileGone:
        m_kind = Kind::FileGone;
        break;
    case Kept::FileFoundGone:
        m_kind = Kind::FileFoundGone;
        break;
    }
    const bool watching = m_kind == Kind::FileGone;
    m_path = watching || m_kind == Kind::FileFoundGone ? kept.path : QString();
    m_intervalMinutes = watching ? kept.intervalMinutes : 0;
    m_postpones = kept.postpones;
    m_reason.clear();
    // Known in advance, the time is warned of the warning time before it, or at once when that has passed, and then
    // runs the warning time later: with a warning time the grace is the warning's own.
    const QDateTime earliest = now.addSecs(watching && m_warningSeconds > 0 ? 0 : restartGraceSeconds());
    m_next = std::max(kept.next.toLocalTime(), earliest);
    arm();
    Q_EMIT changed();
}

void Scheduler::check() {
    const QDateTime now = m_clock.now();
    if (!isPending() || now < nextEvent()) {
        arm();
        return;
    }
    if (m_warned) {
        const QString reason = m_reason;
        clear();
        Q_EMIT due(reason);
        return;
    }
    QString reason;
    switch (m_kind) {
    case Kind::At:
        reason = QStringLiteral("the time came (%1)").arg(dateTimeText(m_next));
        break;
    case Kind::Postponed:
        reason = QStringLiteral("the postponed time came (%1)").arg(dateTimeText(m_next));
        break;
    case Kind::Countdown:
        reason = QStringLiteral("the countdown ended");
        break;
    case Kind::FileFoundGone:
        reason = QStringLiteral("%1 no longer exists").arg(quotedPath(m_path));
        break;
    case Kind::FileGone:
        if (const PathLook look = lookAt(m_path); look.state != PathLook::Gone) {
            // Still there, or not to be seen right now: only a path known to be gone is due. Checks that were
            // missed (the machine slept) are not made up for: the next one is an interval on.
            m_next = now.addSecs(qint64(m_intervalMinutes) * 60);
            arm();
            if (look.state == PathLook::Unknown)
                Q_EMIT checkInconclusive(QStringLiteral("cannot look at the watched file %1 (%2): not taken for "
                                                        "gone, next check at %3")
                                             .arg(quotedPath(m_path), look.why, dateTimeText(m_next)));
            return;
        }
        reason = QStringLiteral("%1 no longer exists").arg(quotedPath(m_path));
        break;
    case Kind::None:
        break;
    }
    if (m_warningSeconds > 0) {
        // A warning that comes late (the machine slept, or the file was only now found gone) still leaves the whole
        // warning time.
        m_warned = true;
        m_reason = reason;
        m_next = std::max(m_next, now.addSecs(m_warningSeconds));
        arm();
        Q_EMIT warning(m_next);
        Q_EMIT changed();
        return;
    }
    clear();
    Q_EMIT due(reason);
}

QString Scheduler::schedule(Kind kind, const QDateTime& now, const QDateTime& next, const QString& path, int minutes,
                            const QString& understood) {
    const bool replacing = isPending();
    endWarning();
    m_kind = kind;
    // The warning goes before the time the client is told, so the time told leaves room for it.
    m_next = kind == Kind::FileGone ? next : std::max(next, now.addSecs(m_warningSeconds));
    m_path = path;
    m_intervalMinutes = minutes;
    m_reason.clear();
    m_postpones = 0;
    ++m_scheduleCount;
    arm();
    QString what = understood.isEmpty()
                       ? QStringLiteral("for %1 (in %2)")
                             .arg(dateTimeText(m_next), durationText((now.msecsTo(m_next) + 999) / 1000))
                       : understood;
    if (m_warningSeconds > 0)
        what +=
            QStringLiteral(", with a warning at the computer %1 before%2")
                .arg(durationText(m_warningSeconds), kind == Kind::FileGone ? QStringLiteral(" it runs") : QString());
    Q_EMIT changed();
    return replacing ? QStringLiteral("Replaced the pending schedule: shut-down scheduled %1.").arg(what)
                     : QStringLiteral("Shut-down scheduled %1.").arg(what);
}

QString Scheduler::refuse(const QString& why) const {
    return Commands::refusal(QStringLiteral("%1; nothing scheduled%2.")
                                 .arg(why, isPending() ? QStringLiteral(", the pending shut-down stays") : QString()));
}

QString Scheduler::dateTimeText(const QDateTime& value) const {
    return formatDate(value.date(), m_settings) + u' ' + formatTime(value.time(), m_settings);
}

void Scheduler::clear() {
    m_kind = Kind::None;
    m_next = {};
    m_path.clear();
    m_reason.clear();
    m_postpones = 0;
    arm();
    endWarning();
    Q_EMIT changed();
}

void Scheduler::endWarning() {
    if (!m_warned)
        return;
    m_warned = false;
    Q_EMIT warningEnded();
}

QDateTime Scheduler::nextEvent() const {
    if (!m_warned && m_warningSeconds > 0 && m_kind != Kind::FileGone)
        return m_next.addSecs(-m_warningSeconds);
    return m_next;
}

void Scheduler::arm() {
    if (!isPending()) {
        m_timer.stop();
        return;
    }
    const qint64 wait = std::clamp<qint64>(m_clock.now().msecsTo(nextEvent()), 0, longestSleepMs);
    m_timer.start(static_cast<int>(wait));
}
