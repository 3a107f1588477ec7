#pragma once

#include "notify/SessionOperation.h"

#include <QSet>
#include <QString>
#include <QStringList>

#include <sys/types.h>

// Deletes the user's own temporary files, and nobody else's: in the temporary folders (the user's own $TMPDIR, /tmp,
// /var/tmp) only regular files that the user owns, descending only into folders that the user owns, never through a
// symbolic link. A file stays when a process of the user has it open (its descriptors in /proc/PID/fd), or when it
// was changed within the last minAgeSeconds: a program may be about to use it. Folders themselves stay, emptied or
// not, and so do sockets, pipes and links.
class TemporaryFiles : public SessionOperation {
public:
    static constexpr qint64 defaultMinAgeSeconds = 300;

    TemporaryFiles(QStringList folders, uid_t uid, qint64 minAgeSeconds = defaultMinAgeSeconds);
    // $TMPDIR where it is a folder of this user's, /tmp and /var/tmp, for this user.
    static TemporaryFiles forThisUser();

    void carryOut(const Companion::Run& run, Done done) override;
    Result clean() const;

private:
    struct FileId {
        dev_t device;
        ino_t inode;
        bool operator==(const FileId& other) const { return device == other.device && inode == other.inode; }
    };
    friend size_t qHash(const FileId& id, size_t seed) { return qHashMulti(seed, id.device, id.inode); }
    struct Sweep;

    // The files that the user's processes hold open.
    QSet<FileId> openFiles() const;
    void sweep(int dirFd, Sweep& state, int depth) const;

    QStringList m_folders;
    uid_t m_uid;
    qint64 m_minAgeSeconds;
};
