#pragma once

#include <QString>

// A tmpfs of a few pages mounted on an empty directory for the length of one test, and filled on
// request: what a full disk does to a write, for real. Mounting needs the right to mount (root with the
// capability to administer the system); without it, mounted() is false and whyNot() says why, for the
// test's skip. Unix only: elsewhere it is never mounted.
class SmallDisk {
public:
    SmallDisk(const QString& directory, qsizetype bytes);
    ~SmallDisk();
    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;

    bool mounted() const { return m_mounted; }
    const QString& whyNot() const { return m_whyNot; }

    // Fills the disk with filler files, then removes enough of them to free at least freeBytes (in whole
    // pages). False when the disk did not fill up.
    bool fill(qsizetype freeBytes);

private:
    QString m_directory;
    bool m_mounted = false;
    QString m_whyNot;
};
