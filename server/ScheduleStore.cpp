/*
 * Keeps the scheduler's pending shut-down in a file in a state folder, so that a restarted server
 * can take it back, but only within the same boot. attach() comes first: it checks that the folder
 * belongs to the server's account and that others cannot write to it. It then reads the boot id,
 * restores what the file holds, and from then on saves on every Scheduler::changed. save() writes
 * the encoded schedule to a temporary file, syncs it and renames it over the kept one, or removes
 * the file when nothing is pending. m_keeping says whether the file matches the scheduler, and
 * logStop() reports it.
 */
#include "server/ScheduleStore.h"

#include "server/Scheduler.h"
#include "server/ServerLog.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <limits>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using Kind = PendingSchedule::Kind;

// The version of the file's form; a file of another one is not read.
constexpr int format = 1;
// A watched path came in one message, which is at most this long.
constexpr qsizetype maxPathLength = 4096;
// Upper bound for a read "postpones", well inside what an int holds.
constexpr int maxPostpones = 1'000'000;

// encode() and decode() both go by this table. A Kind without an entry would be written with no
// "kind" and then refused on reading.
constexpr std::array<std::pair<Kind, const char*>, 5> kindNames{{{Kind::At, "at"},
                                                                 {Kind::Countdown, "countdown"},
                                                                 {Kind::Postponed, "postponed"},
                                                                 {Kind::FileGone, "file-gone"},
                                                                 {Kind::FileFoundGone, "file-found-gone"}}};

// Takes errno by default, so it must be called before anything else can change errno.
QString systemError(int error = errno) {
    return QString::fromLocal8Bit(std::strerror(error));
}

// Lower-case hex in groups of 8-4-4-4-12 only. readBootId() trims the text before this check;
// decode() does not.
bool isBootId(const QString& text) {
    static const QRegularExpression uuid(
        QStringLiteral("^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$"));
    return uuid.match(text).hasMatch();
}

// One line of compact JSON. "path" is written only for the two file kinds and "interval-minutes"
// only for FileGone, which is exactly what decode() demands, so the two must change together.
QByteArray encode(const PendingSchedule& schedule, const QString& bootId) {
    QJsonObject object;
    object.insert(QStringLiteral("format"), format);
    object.insert(QStringLiteral("boot-id"), bootId);
    for (const auto& [kind, name] : kindNames) {
        if (kind == schedule.kind)
            object.insert(QStringLiteral("kind"), QLatin1String(name));
    }
    object.insert(QStringLiteral("next"), schedule.next.toUTC().toString(Qt::ISODateWithMs));
    if (schedule.kind == Kind::FileGone || schedule.kind == Kind::FileFoundGone)
        object.insert(QStringLiteral("path"), schedule.path);
    if (schedule.kind == Kind::FileGone)
        object.insert(QStringLiteral("interval-minutes"), schedule.intervalMinutes);
    object.insert(QStringLiteral("warned"), schedule.warned);
    object.insert(QStringLiteral("postpones"), schedule.postpones);
    return QJsonDocument(object).toJson(QJsonDocument::Compact) + '\n';
}

// A whole number within the range, or nullopt.
std::optional<qint64> integer(const QJsonValue& value, qint64 least, qint64 most) {
    if (!value.isDouble())
        return std::nullopt;
    const double number = value.toDouble();
    // JSON numbers are doubles, so a fraction, a string or a value out of range is refused. With
    // least 1 and most INT_MAX, the values 0 and 1.5 give nullopt, and 60 gives 60.
    if (number != std::floor(number) || number < double(least) || number > double(most))
        return std::nullopt;
    return static_cast<qint64>(number);
}

// The schedule a file holds and the boot it was kept in; nullopt, and why, for anything that is not exactly what
// encode() writes.
std::optional<PendingSchedule> decode(const QByteArray& bytes, QString& bootId, QString& why) {
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError) {
        why = QStringLiteral("not JSON (%1 at byte %2)").arg(error.errorString()).arg(error.offset);
        return std::nullopt;
    }
    if (!document.isObject()) {
        why = QStringLiteral("not a JSON object");
        return std::nullopt;
    }
    const QJsonObject object = document.object();
    const auto bad = [&](const char* field) {
        why = QStringLiteral("no valid \"%1\"").arg(QLatin1String(field));
        return std::nullopt;
    };
    // A missing or wrong format gives nullopt, which never compares equal to format.
    if (integer(object.value(QStringLiteral("format")), format, format) != format)
        return bad("format");
    bootId = object.value(QStringLiteral("boot-id")).toString();
    if (!isBootId(bootId))
        return bad("boot-id");

    PendingSchedule schedule;
    const QString kindName = object.value(QStringLiteral("kind")).toString();
    const auto* named = std::find_if(kindNames.cbegin(), kindNames.cend(),
                                     [&](const auto& entry) { return kindName == QLatin1String(entry.second); });
    if (named == kindNames.cend())
        return bad("kind");
    schedule.kind = named->first;

    // Only the form toString(Qt::ISODateWithMs) gives a time in UTC.
    const QString next = object.value(QStringLiteral("next")).toString();
    schedule.next = QDateTime::fromString(next, Qt::ISODateWithMs);
    // The trailing Z is demanded as well, since encode() always writes UTC that way.
    if (!schedule.next.isValid() || schedule.next.timeSpec() != Qt::UTC || !next.endsWith(u'Z'))
        return bad("next");

    const bool watched = schedule.kind == Kind::FileGone || schedule.kind == Kind::FileFoundGone;
    const QJsonValue path = object.value(QStringLiteral("path"));
    // A path where the kind has no use for one is refused, not ignored, so that only what encode()
    // writes is read.
    if (watched) {
        schedule.path = path.toString();
        if (!path.isString() || schedule.path.isEmpty() || schedule.path.size() > maxPathLength)
            return bad("path");
    } else if (!path.isUndefined()) {
        return bad("path");
    }
    const QJsonValue interval = object.value(QStringLiteral("interval-minutes"));
    if (schedule.kind == Kind::FileGone) {
        // At least one minute, and no more than an int holds.
        const std::optional<qint64> minutes = integer(interval, 1, std::numeric_limits<int>::max());
        if (!minutes)
            return bad("interval-minutes");
        schedule.intervalMinutes = static_cast<int>(*minutes);
    } else if (!interval.isUndefined()) {
        return bad("interval-minutes");
    }

    const QJsonValue warned = object.value(QStringLiteral("warned"));
    // Only a real JSON boolean is taken; 0, 1 or "true" are refused.
    if (!warned.isBool())
        return bad("warned");
    schedule.warned = warned.toBool();
    const std::optional<qint64> postpones = integer(object.value(QStringLiteral("postpones")), 0, maxPostpones);
    if (!postpones)
        return bad("postpones");
    schedule.postpones = static_cast<int>(*postpones);
    return schedule;
}

// Closes a descriptor when it goes out of scope.
class FileDescriptor {
public:
    // Owns fd, including -1 from a failed open, which the destructor leaves alone.
    explicit FileDescriptor(int fd)
        : m_fd(fd) {}
    ~FileDescriptor() {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    int get() const { return m_fd; }
    // Closes it now; false when closing reports an error (a write that did not reach the disk).
    bool close() {
        // m_fd is cleared first, so the destructor does not close the descriptor a second time,
        // even when this close fails.
        const int fd = std::exchange(m_fd, -1);
        return ::close(fd) == 0;
    }

private:
    int m_fd;
};

// The bytes of the kept file, when it is the server's own; nullopt and why otherwise. A missing file gives empty
// bytes and no reason.
std::optional<QByteArray> readOwnFile(const QString& path, QString& why) {
    // O_NOFOLLOW: a link is not the server's file; O_NONBLOCK: a pipe put in its place does not hold the start.
    FileDescriptor fd(::open(QFile::encodeName(path).constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (fd.get() < 0) {
        // A missing file is not a fault: empty bytes with no reason tell the caller that nothing
        // was kept.
        if (errno == ENOENT)
            return QByteArray();
        // With O_NOFOLLOW, ELOOP means the last part of the path is a symbolic link.
        why = errno == ELOOP ? QStringLiteral("a symbolic link, not a file") : systemError();
        return std::nullopt;
    }
    struct stat info {};
    if (::fstat(fd.get(), &info) != 0) {
        why = systemError();
        return std::nullopt;
    }
    if (!S_ISREG(info.st_mode)) {
        why = QStringLiteral("not a regular file");
        return std::nullopt;
    }
    if (info.st_uid != ::geteuid()) {
        why = QStringLiteral("owned by uid %1, not by the server's account").arg(info.st_uid);
        return std::nullopt;
    }
    // Any permission bit for group or others refuses it: mode 0600 passes, 0640 does not.
    if ((info.st_mode & 077) != 0) {
        why = QStringLiteral("mode %1: other accounts may read or write it")
                  .arg(uint(info.st_mode & 07777), 4, 8, QChar(u'0'));
        return std::nullopt;
    }
    const auto tooLarge = [&] {
        why = QStringLiteral("larger than %1 bytes").arg(ScheduleStore::maxFileBytes);
        return std::nullopt;
    };
    if (info.st_size > ScheduleStore::maxFileBytes)
        return tooLarge();
    // The file may have grown since fstat.
    QByteArray bytes(ScheduleStore::maxFileBytes + 1, Qt::Uninitialized);
    qsizetype got = 0;
    // The buffer is one byte longer than the limit, so reading up to maxFileBytes + 1 bytes proves
    // a file too large without reading it to its end.
    while (got < bytes.size()) {
        const ssize_t count = ::read(fd.get(), bytes.data() + got, static_cast<size_t>(bytes.size() - got));
        // A read cut short by a signal is repeated; it is not an error.
        if (count < 0 && errno == EINTR)
            continue;
        if (count < 0) {
            why = systemError();
            return std::nullopt;
        }
        if (count == 0)
            break;
        got += count;
    }
    if (got > ScheduleStore::maxFileBytes)
        return tooLarge();
    bytes.truncate(got);
    // An empty file is refused, unlike a missing one, since encode() never writes zero bytes.
    if (bytes.isEmpty()) {
        why = QStringLiteral("empty");
        return std::nullopt;
    }
    return bytes;
}

// A rename or removal in the folder reaches the disk only with the folder's own sync.
bool syncFolder(const QString& folder, QString& why) {
    // O_DIRECTORY makes the open fail unless the path is a folder.
    FileDescriptor fd(::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (fd.get() < 0 || ::fsync(fd.get()) != 0) {
        why = QStringLiteral("cannot sync %1 (%2)").arg(folder, systemError());
        return false;
    }
    return true;
}

} // namespace

// Nothing is read or checked here; attach() does that. An empty folder turns keeping off.
ScheduleStore::ScheduleStore(QString folder, ServerLog& log, QString bootIdFile, QObject* parent)
    : QObject(parent)
    , m_folder(std::move(folder))
    , m_log(log)
    , m_bootIdFile(std::move(bootIdFile)) {}

QString ScheduleStore::filePath() const {
    return m_folder + u'/' + QLatin1String(fileName);
}

void ScheduleStore::attach(Scheduler& scheduler) {
    // Set even when keeping is off, so that logStop() and describe() can still report the pending
    // shut-down.
    m_scheduler = &scheduler;
    if (m_folder.isEmpty())
        return;
    // The boot id is read only once the folder passes. Either failure leaves m_active false and
    // save() unconnected, so the pending shut-down lasts only as long as the process.
    QString why = folderProblem();
    if (why.isEmpty())
        m_bootId = readBootId(why);
    if (!why.isEmpty()) {
        m_log.write(QStringLiteral("cannot keep a pending shut-down over a restart in %1: %2; it ends with the server")
                        .arg(m_folder, why));
        return;
    }
    m_active = true;
    // Connected before restoreKept(), so any changed the scheduler emits while restoring is saved
    // too.
    connect(&scheduler, &Scheduler::changed, this, &ScheduleStore::save);
    restoreKept();
}

QString ScheduleStore::folderProblem() const {
    struct stat info {};
    if (::stat(QFile::encodeName(m_folder).constData(), &info) != 0)
        return systemError();
    if (!S_ISDIR(info.st_mode))
        return QStringLiteral("not a folder");
    // Whoever may write to the folder may put a shut-down there for the next start.
    if (info.st_uid != ::geteuid())
        return QStringLiteral("owned by uid %1, not by the server's account").arg(info.st_uid);
    // Group and others must not have write permission: mode 0755 passes, 0775 does not.
    if ((info.st_mode & 022) != 0)
        return QStringLiteral("mode %1: other accounts may write to it")
            .arg(uint(info.st_mode & 07777), 4, 8, QChar(u'0'));
    return {};
}

QString ScheduleStore::readBootId(QString& why) const {
    QFile file(m_bootIdFile);
    if (!file.open(QIODevice::ReadOnly)) {
        why = QStringLiteral("cannot read the boot id from %1 (%2)").arg(m_bootIdFile, file.errorString());
        return {};
    }
    // At most 64 bytes are read, then trimmed of whitespace such as the trailing newline.
    QString id = QString::fromLatin1(file.read(64)).trimmed();
    if (!isBootId(id)) {
        why = QStringLiteral("%1 holds no boot id").arg(m_bootIdFile);
        return {};
    }
    return id;
}

void ScheduleStore::restoreKept() {
    QString why;
    const std::optional<QByteArray> bytes = readOwnFile(filePath(), why);
    // No file was kept, and nothing on disk contradicts the scheduler, so the file already
    // matches.
    if (bytes && bytes->isEmpty()) {
        m_keeping = true;
        m_log.write(QStringLiteral("a pending shut-down is kept over a restart in %1; none was kept before this start")
                        .arg(filePath()));
        return;
    }
    QString keptBootId;
    // An unreadable file gives no bytes; the reason from readOwnFile() goes into the same log line
    // as a decoding failure.
    const std::optional<PendingSchedule> kept = bytes ? decode(*bytes, keptBootId, why) : std::nullopt;
    if (!kept) {
        // Left for the administrator to look at; the next change replaces it.
        m_log.write(QStringLiteral("ignored %1: %2; no pending shut-down is restored").arg(filePath(), why));
        return;
    }
    // A different boot id means the computer has started since the file was written. save() then
    // writes what the scheduler now holds, or removes the file when nothing is pending.
    if (keptBootId != m_bootId) {
        m_log.write(QStringLiteral("dropped the pending shut-down of the previous boot (%1): the computer has started "
                                   "since")
                        .arg(describe(*kept)));
        save();
        return;
    }
    m_scheduler->restore(*kept);
    // The scheduler may move the time of what it restores. value_or keeps the kept schedule for
    // the log should the scheduler hold nothing pending afterwards.
    const PendingSchedule restored = m_scheduler->pending().value_or(*kept);
    QString line = QStringLiteral("restored the pending shut-down %1").arg(describe(restored));
    if (restored.kind == Kind::FileGone)
        line += QStringLiteral(", checked every %1 min, next at %2")
                    .arg(restored.intervalMinutes)
                    .arg(m_scheduler->dateTimeText(restored.next.toLocalTime()));
    line += kept->warned ? QStringLiteral(" (set and warned of before the restart")
                         : QStringLiteral(" (set before the restart");
    // When the time was moved, the log gives the kept time and the least delay after the start
    // that the scheduler keeps.
    if (restored.next != kept->next)
        line += QStringLiteral(" for %1; a restored shut-down runs no sooner than %2 s after the start%3")
                    .arg(m_scheduler->dateTimeText(kept->next.toLocalTime()))
                    .arg(m_scheduler->restartGraceSeconds())
                    .arg(m_scheduler->warningSeconds() > 0 ? QStringLiteral(", after a fresh warning") : QString());
    if (kept->postpones > 0)
        line += QStringLiteral(", postponed %1 time(s)").arg(kept->postpones);
    m_log.write(line + u')');
}

void ScheduleStore::save() {
    // m_keeping ends true only when the file on disk now says what the scheduler holds: either
    // written, or removed because nothing is pending.
    const std::optional<PendingSchedule> pending = m_scheduler->pending();
    QString why;
    m_keeping = pending ? write(encode(*pending, m_bootId), why) : remove(why);
    if (m_keeping)
        return;
    if (!pending) {
        m_log.write(QStringLiteral("cannot remove %1 (%2): a restart may bring back a shut-down that is no longer "
                                   "pending")
                        .arg(filePath(), why));
        return;
    }
    // The file that is there says what was pending before: a restart must not bring that back.
    QString removeWhy;
    // It gets its own reason string, so that why still holds the write's failure for the log.
    const bool removed = remove(removeWhy);
    m_log.write(QStringLiteral("cannot keep the pending shut-down over a restart (%1); %2")
                    .arg(why, removed ? QStringLiteral("a restart ends it")
                                      : QStringLiteral("nor remove the one kept before (%1), which a restart may "
                                                       "bring back")
                                            .arg(removeWhy)));
}

bool ScheduleStore::write(const QByteArray& bytes, QString& why) const {
    // The temporary file sits in the same folder, with a dot in front of the name and six X that
    // mkostemp replaces. rename() then stays within one file system and replaces the kept file in
    // one step.
    QByteArray temporary = QFile::encodeName(m_folder + QStringLiteral("/.") + QLatin1String(fileName)) + ".XXXXXX";
    FileDescriptor fd(::mkostemp(temporary.data(), O_CLOEXEC)); // mode 0600
    if (fd.get() < 0) {
        why = QStringLiteral("cannot create a file in %1: %2").arg(m_folder, systemError());
        return false;
    }
    const QString temporaryName = QFile::decodeName(temporary);
    // why is built before unlink, so errno is still that of the failed step. The temporary file is
    // removed on each failure, also after it was closed.
    const auto fail = [&](const QString& step) {
        why = QStringLiteral("cannot %1: %2").arg(step, systemError());
        ::unlink(temporary.constData());
        return false;
    };
    qsizetype written = 0;
    while (written < bytes.size()) {
        const ssize_t count =
            ::write(fd.get(), bytes.constData() + written, static_cast<size_t>(bytes.size() - written));
        if (count < 0 && errno == EINTR)
            continue;
        // A write of zero bytes also counts as a failure, so the loop cannot spin without
        // progress.
        if (count <= 0)
            return fail(QStringLiteral("write %1").arg(temporaryName));
        written += count;
    }
    // Synced before the rename: after a crash the old file or the whole new one is there, never an empty one.
    if (::fsync(fd.get()) != 0)
        return fail(QStringLiteral("sync %1").arg(temporaryName));
    // close() can report an error from writing out the data, so its result is checked.
    if (!fd.close())
        return fail(QStringLiteral("close %1").arg(temporaryName));
    if (::rename(temporary.constData(), QFile::encodeName(filePath()).constData()) != 0)
        return fail(QStringLiteral("rename %1 to %2").arg(temporaryName, filePath()));
    // When the folder sync fails, this returns false although the new file is in place; save()
    // then removes it.
    return syncFolder(m_folder, why);
}

bool ScheduleStore::remove(QString& why) const {
    // A file that is already missing counts as removed, and the folder is not synced then.
    if (::unlink(QFile::encodeName(filePath()).constData()) != 0) {
        if (errno == ENOENT)
            return true;
        why = systemError();
        return false;
    }
    return syncFolder(m_folder, why);
}

// Only FileGone is described by its path; FileFoundGone and the timed kinds are described by their
// time.
QString ScheduleStore::describe(const PendingSchedule& schedule) const {
    if (schedule.kind == Kind::FileGone)
        return QStringLiteral("when \"%1\" no longer exists").arg(schedule.path);
    return QStringLiteral("at %1").arg(m_scheduler->dateTimeText(schedule.next.toLocalTime()));
}

void ScheduleStore::logStop() const {
    // Works even before attach(): without a scheduler nothing is pending and nothing is logged.
    const std::optional<PendingSchedule> pending = m_scheduler ? m_scheduler->pending() : std::nullopt;
    if (!pending)
        return;
    const QString what = describe(*pending);
    // Three outcomes: the file matches the scheduler, keeping was never asked for, or the folder
    // or a write failed.
    if (m_keeping)
        m_log.write(QStringLiteral("the pending shut-down %1 is kept for the next start").arg(what));
    else if (m_folder.isEmpty())
        m_log.write(QStringLiteral("the pending shut-down %1 ends with the server: it is kept over a restart only "
                                   "with --state-dir")
                        .arg(what));
    else
        m_log.write(QStringLiteral("the pending shut-down %1 ends with the server: it could not be kept in %2")
                        .arg(what, m_folder));
}
