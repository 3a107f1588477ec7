#pragma once

#include <QString>

#include <sys/types.h>

// Removes files below a folder without ever following a symbolic link: every step opens the next folder relative to
// the one before with O_NOFOLLOW and checks what it opened (fstat), so that a link or a folder swapped in between
// cannot lead elsewhere. Shared by the trash and the temporary files.
namespace FileSweep {

struct Tally {
    qint64 files = 0; // removed: files, links and other entries that are no folder
    qint64 bytes = 0; // their size
    qint64 failed = 0;
};

// Opens the folder at path (absolute) for reading, without following a link in its last part; -1 when it cannot.
int openFolder(const QString& path);
// Removes the entry `name` in the folder dirFd and, for a folder, everything in it; depth bounds the descent.
void removeEntry(int dirFd, const char* name, Tally& tally, int depth = 0);
// Removes everything in the folder dirFd, but not the folder itself.
void removeContents(int dirFd, Tally& tally, int depth = 0);

constexpr int maxDepth = 64;

// "3 files (12.00 KiB)".
QString describe(const Tally& tally);

} // namespace FileSweep
