/*
 * Deletes a folder tree through descriptors. removeContents reads a folder's names, then hands
 * each name to removeEntry, which stats it without following links and either descends into a
 * subfolder opened relative to its parent, or unlinks it. Every failure adds one to tally.failed
 * and the walk goes on with the next name. Each removed non-folder adds to tally.files, and each
 * regular file also adds its size to tally.bytes.
 */
#include "notify/FileSweep.h"

#include <QFile>
#include <QLocale>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace FileSweep {

int openFolder(const QString& path) {
    return ::open(QFile::encodeName(path).constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

void removeContents(int dirFd, Tally& tally, int depth) {
    // A duplicate: closedir closes the descriptor it was given.
    const int own = ::fcntl(dirFd, F_DUPFD_CLOEXEC, 0);
    if (own < 0) {
        ++tally.failed;
        return;
    }
    DIR* dir = ::fdopendir(own);
    if (!dir) {
        ::close(own);
        ++tally.failed;
        return;
    }
    // All names are gathered and the stream closed before any is removed, so no removal happens
    // while this stream is being read.
    QList<QByteArray> names;
    while (const dirent* entry = ::readdir(dir)) {
        const QByteArray name(entry->d_name);
        if (name != "." && name != "..")
            names.append(name);
    }
    ::closedir(dir);
    for (const QByteArray& name : std::as_const(names))
        removeEntry(dirFd, name.constData(), tally, depth);
}

void removeEntry(int dirFd, const char* name, Tally& tally, int depth) {
    struct stat status {};
    if (::fstatat(dirFd, name, &status, AT_SYMLINK_NOFOLLOW) != 0) {
        ++tally.failed;
        return;
    }
    if (S_ISDIR(status.st_mode)) {
        // A folder at maxDepth (64) counts as one failure and is left whole, with everything in
        // it.
        if (depth >= maxDepth) {
            ++tally.failed;
            return;
        }
        const int child = ::openat(dirFd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (child < 0) {
            ++tally.failed;
            return;
        }
        removeContents(child, tally, depth + 1);
        ::close(child);
        // The emptied folder is removed last; if anything inside stayed, this unlinkat fails and
        // counts one more failure.
        if (::unlinkat(dirFd, name, AT_REMOVEDIR) != 0)
            ++tally.failed;
        return;
    }
    if (::unlinkat(dirFd, name, 0) != 0) {
        ++tally.failed;
        return;
    }
    ++tally.files;
    if (S_ISREG(status.st_mode))
        tally.bytes += status.st_size;
}

QString describe(const Tally& tally) {
    return QStringLiteral("%1 file(s) (%2)").arg(tally.files).arg(QLocale::c().formattedDataSize(tally.bytes));
}

} // namespace FileSweep
