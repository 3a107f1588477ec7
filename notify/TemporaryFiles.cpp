/*
 * Removes this user's old regular files under the temporary folders, keeping files that a process
 * of the user has open and files changed recently. clean first collects the open files from /proc
 * and sets the age cutoff, then sweeps each folder that openFolder can open. sweep descends into
 * the user's subfolders and unlinks only files, never folders. The counts of removed, in-use,
 * recent and failed files become one sentence in the result.
 */
#include "notify/TemporaryFiles.h"

#include "notify/FileSweep.h"

#include <QDir>
#include <QFile>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <ctime>

// State for one clean run: the open (device, inode) pairs, the modification-time cutoff, what was
// removed, and the files kept because open or recent.
struct TemporaryFiles::Sweep {
    QSet<FileId> open;
    time_t changedSince = 0;
    FileSweep::Tally tally;
    qint64 inUse = 0;
    qint64 recent = 0;
};

namespace {

QList<QByteArray> namesIn(int dirFd) {
    QList<QByteArray> names;
    const int own = ::fcntl(dirFd, F_DUPFD_CLOEXEC, 0);
    if (own < 0)
        return names;
    DIR* dir = ::fdopendir(own);
    if (!dir) {
        ::close(own);
        return names;
    }
    while (const dirent* entry = ::readdir(dir)) {
        const QByteArray name(entry->d_name);
        if (name != "." && name != "..")
            names.append(name);
    }
    ::closedir(dir);
    return names;
}

} // namespace

TemporaryFiles::TemporaryFiles(QStringList folders, uid_t uid, qint64 minAgeSeconds)
    : m_folders(std::move(folders))
    , m_uid(uid)
    , m_minAgeSeconds(minAgeSeconds) {}

TemporaryFiles TemporaryFiles::forThisUser() {
    QStringList folders;
    const QString own = qEnvironmentVariable("TMPDIR");
    struct stat status {};
    // Another's folder named in TMPDIR is no temporary folder of this user's.
    if (QDir::isAbsolutePath(own) && ::lstat(QFile::encodeName(own).constData(), &status) == 0 &&
        S_ISDIR(status.st_mode) && status.st_uid == ::getuid())
        folders.append(QDir::cleanPath(own));
    // The shared folders follow unless already listed; cleanPath makes TMPDIR=/tmp/ match /tmp, so
    // that folder is not swept twice.
    for (const QString& shared : {QStringLiteral("/tmp"), QStringLiteral("/var/tmp")}) {
        if (!folders.contains(shared))
            folders.append(shared);
    }
    return TemporaryFiles(folders, ::getuid());
}

void TemporaryFiles::carryOut(const Companion::Run& /*run*/, Done done) {
    done(clean());
}

// Scans every numeric /proc entry owned by m_uid and stats each of its descriptors, so only
// processes of this user with a readable fd folder contribute.
QSet<TemporaryFiles::FileId> TemporaryFiles::openFiles() const {
    QSet<FileId> open;
    const QDir proc(QStringLiteral("/proc"));
    for (const QString& pid : proc.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        if (pid.isEmpty() || !pid.front().isDigit())
            continue;
        struct stat process {};
        const QByteArray processPath = QFile::encodeName(QStringLiteral("/proc/") + pid);
        if (::stat(processPath.constData(), &process) != 0 || process.st_uid != m_uid)
            continue;
        const QByteArray fdPath = processPath + "/fd";
        const int fds = ::open(fdPath.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fds < 0)
            continue;
        for (const QByteArray& fd : namesIn(fds)) {
            struct stat file {};
            // Followed on purpose: the descriptor's link leads to the open file.
            if (::fstatat(fds, fd.constData(), &file, 0) == 0 && S_ISREG(file.st_mode))
                open.insert({file.st_dev, file.st_ino});
        }
        ::close(fds);
    }
    return open;
}

void TemporaryFiles::sweep(int dirFd, Sweep& state, int depth) const {
    for (const QByteArray& name : namesIn(dirFd)) {
        struct stat status {};
        if (::fstatat(dirFd, name.constData(), &status, AT_SYMLINK_NOFOLLOW) != 0 || status.st_uid != m_uid)
            continue; // gone meanwhile, or another's
        // Past maxDepth a folder is skipped silently, whereas FileSweep counts it as a failure.
        if (S_ISDIR(status.st_mode)) {
            if (depth >= FileSweep::maxDepth)
                continue;
            const int child = ::openat(dirFd, name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (child < 0)
                continue;
            // What was opened is checked again: the folder looked at may have been swapped for another's since.
            struct stat opened {};
            if (::fstat(child, &opened) == 0 && opened.st_uid == m_uid && opened.st_dev == status.st_dev &&
                opened.st_ino == status.st_ino)
                sweep(child, state, depth + 1);
            ::close(child);
            continue;
        }
        if (!S_ISREG(status.st_mode))
            continue;
        if (state.open.contains({status.st_dev, status.st_ino})) {
            ++state.inUse;
            continue;
        }
        // Example: with 3600 s and a clean starting at 10000, the cutoff is 6400; a file modified
        // at 6400 is kept as recent, and one modified at 6399 is removed.
        if (status.st_mtime >= state.changedSince) {
            ++state.recent;
            continue;
        }
        if (::unlinkat(dirFd, name.constData(), 0) != 0) {
            ++state.tally.failed;
            continue;
        }
        ++state.tally.files;
        state.tally.bytes += status.st_size;
    }
}

SessionOperation::Result TemporaryFiles::clean() const {
    Sweep state;
    state.open = openFiles();
    // The cutoff is taken once, after the /proc scan, so every file in the run is judged against
    // the same moment.
    state.changedSince = std::time(nullptr) - m_minAgeSeconds;
    QStringList swept;
    for (const QString& folder : m_folders) {
        const int top = FileSweep::openFolder(folder);
        // A folder that cannot be opened, or that is a link, is left out of the swept list in the
        // text.
        if (top < 0)
            continue;
        swept.append(folder);
        sweep(top, state, 0);
        ::close(top);
    }
    QString text = QStringLiteral("removed %1 from %2").arg(FileSweep::describe(state.tally), swept.join(u", "));
    QStringList kept;
    if (state.inUse > 0)
        kept.append(QStringLiteral("%1 in use").arg(state.inUse));
    if (state.recent > 0)
        kept.append(QStringLiteral("%1 changed in the last %2 minutes").arg(state.recent).arg(m_minAgeSeconds / 60));
    if (state.tally.failed > 0)
        kept.append(QStringLiteral("%1 that could not be removed").arg(state.tally.failed));
    // The kept part appears only when some count is non-zero, and the result is ok even when some
    // files failed.
    if (!kept.isEmpty())
        text += QStringLiteral("; kept ") + kept.join(QStringLiteral(", "));
    return ok(text);
}
