/*
 * Finds the user's trash folders and empties them. forThisUser() builds the candidate paths from
 * XDG_DATA_HOME (or the home folder) and from the mount points listed in /proc/self/mountinfo.
 * folders() keeps only the candidates that are real folders with the expected owner, home trash
 * first, each listed once. empty() opens each of those folders and hands its files, expunged and
 * info subfolders to FileSweep, summing removals and failures into one result. carryOut() runs
 * empty() at once and does not use the run it is given.
 */
#include "notify/TrashCan.h"

#include "notify/FileSweep.h"

#include <QDir>
#include <QFile>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A folder that is no symbolic link, of this owner (any owner with -1), with the sticky bit where asked.
bool isRealFolder(const QString& path, int owner, bool sticky = false) {
    // lstat rather than stat: a symbolic link to a folder reports itself as a link, so S_ISDIR
    // fails and the path is refused.
    struct stat status {};
    if (::lstat(QFile::encodeName(path).constData(), &status) != 0 || !S_ISDIR(status.st_mode))
        return false;
    // Callers pass the uid cast to int; -1 skips the owner test, which only the shared $top/.Trash
    // uses.
    if (owner >= 0 && status.st_uid != static_cast<uid_t>(owner))
        return false;
    return !sticky || (status.st_mode & S_ISVTX) != 0;
}

// The mount points in /proc/self/mountinfo (the fifth field, with its octal escapes undone).
QStringList mountPoints() {
    QFile file(QStringLiteral("/proc/self/mountinfo"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QStringList points;
    // The fields are separated by single spaces, so a space inside a mount point arrives as an
    // octal escape; for example "/media/my\040disk" becomes "/media/my disk", because the three
    // digits 040 are read in base 8 as 32.
    for (const QByteArray& line : file.readAll().split('\n')) {
        const QList<QByteArray> fields = line.split(' ');
        if (fields.size() < 5)
            continue;
        QByteArray point;
        const QByteArray& escaped = fields[4];
        for (qsizetype i = 0; i < escaped.size(); ++i) {
            if (escaped[i] == '\\' && i + 3 < escaped.size()) {
                point.append(static_cast<char>(escaped.mid(i + 1, 3).toInt(nullptr, 8)));
                i += 3;
            } else {
                point.append(escaped[i]);
            }
        }
        // The same point can be mounted more than once; it is kept once here.
        if (!points.contains(QFile::decodeName(point)))
            points.append(QFile::decodeName(point));
    }
    return points;
}

} // namespace

TrashCan::TrashCan(QString homeTrash, QStringList volumes, uid_t uid)
    : m_homeTrash(std::move(homeTrash))
    , m_volumes(std::move(volumes))
    , m_uid(uid) {}

TrashCan TrashCan::forThisUser() {
    QString dataHome = qEnvironmentVariable("XDG_DATA_HOME");
    // A relative XDG_DATA_HOME is invalid and ignored, as the XDG base directory rules say.
    if (dataHome.isEmpty() || !QDir::isAbsolutePath(dataHome))
        dataHome = QDir::homePath() + QStringLiteral("/.local/share");
    return TrashCan(dataHome + QStringLiteral("/Trash"), mountPoints(), ::getuid());
}

QStringList TrashCan::folders() const {
    QStringList found;
    if (isRealFolder(m_homeTrash, static_cast<int>(m_uid)))
        found.append(m_homeTrash);
    for (const QString& volume : m_volumes) {
        // The root mount "/" gives the top "/" and so "/.Trash", not "//.Trash".
        const QString top = volume.endsWith(u'/') ? volume : volume + u'/';
        const QString shared = top + QStringLiteral(".Trash");
        const QString own = shared + u'/' + QString::number(m_uid);
        // The per-user folder counts only when the shared folder above it has the sticky bit (any
        // owner) and the inner one belongs to this uid. The contains test drops a path already
        // found through another spelling of the same volume.
        if (isRealFolder(shared, -1, true) && isRealFolder(own, static_cast<int>(m_uid)) && !found.contains(own))
            found.append(own);
        const QString single = top + QStringLiteral(".Trash-") + QString::number(m_uid);
        if (isRealFolder(single, static_cast<int>(m_uid)) && !found.contains(single))
            found.append(single);
    }
    return found;
}

void TrashCan::carryOut(const Companion::Run& /*run*/, Done done) {
    done(empty());
}

SessionOperation::Result TrashCan::empty() const {
    const QStringList trashFolders = folders();
    if (trashFolders.isEmpty())
        return ok(QStringLiteral("the recycle bin was empty already"));
    FileSweep::Tally tally;
    for (const QString& folder : trashFolders) {
        // A folder that cannot be opened counts as one failure and is skipped.
        const int trash = FileSweep::openFolder(folder);
        if (trash < 0) {
            ++tally.failed;
            continue;
        }
        // What was in the trash is counted; the info files that described it are not.
        FileSweep::Tally descriptions;
        for (const char* part : {"files", "expunged", "info"}) {
            // A part that is missing, is no folder, or is a symbolic link fails to open and is
            // passed over silently.
            const int inner = ::openat(trash, part, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (inner < 0)
                continue;
            FileSweep::removeContents(inner, qstrcmp(part, "info") == 0 ? descriptions : tally);
            ::close(inner);
        }
        // Only the failures from info/ reach the total; its removals stay uncounted.
        tally.failed += descriptions.failed;
        // The cache of the folders' sizes describes what is gone.
        ::unlinkat(trash, "directorysizes", 0);
        ::close(trash);
    }
    const QString removed =
        QStringLiteral("removed %1 from %2 trash folder(s)").arg(FileSweep::describe(tally)).arg(trashFolders.size());
    if (tally.failed > 0)
        return refused(removed + QStringLiteral("; %1 could not be removed").arg(tally.failed));
    return ok(removed);
}
