/*
 * Mounts a size-limited tmpfs on the given folder on Linux and records why when it cannot, then
 * unmounts it on destruction. `fill()` writes one-page files until a write comes up short, then
 * deletes whole pages from the front to leave a known amount of free space.
 */
#include "SmallDisk.h"

#include <QDir>
#include <QFile>

#ifdef Q_OS_LINUX
#include <sys/mount.h>

#include <cerrno>
#include <cstring>
#endif

namespace {

constexpr qsizetype pageSize = 4096;

} // namespace

SmallDisk::SmallDisk(const QString& directory, qsizetype bytes)
    : m_directory(directory) {
#ifdef Q_OS_LINUX
    const QByteArray options = "size=" + QByteArray::number(bytes);
    // Files on the mount cannot gain privileges by set-user-ID bits, and device files on it do not
    // open devices.
    m_mounted = ::mount("tmpfs", QFile::encodeName(directory).constData(), "tmpfs", MS_NOSUID | MS_NODEV,
                        options.constData()) == 0;
    if (!m_mounted)
        m_whyNot = QStringLiteral("Mounting a tmpfs is not permitted here: ") + QString::fromLocal8Bit(strerror(errno));
#else
    Q_UNUSED(bytes);
    m_whyNot = QStringLiteral("Small disks are mounted on Linux only");
#endif
}

SmallDisk::~SmallDisk() {
#ifdef Q_OS_LINUX
    if (m_mounted)
        ::umount2(QFile::encodeName(m_directory).constData(), MNT_DETACH);
#endif
}

bool SmallDisk::fill(qsizetype freeBytes) {
    const QByteArray page(pageSize, 'f');
    QStringList fillers;
    for (bool full = false; !full;) {
        const QString name = QDir(m_directory).filePath(QStringLiteral("filler%1").arg(fillers.size()));
        QFile file(name);
        // Unbuffered, so each write goes straight to the tmpfs and a short write shows at once
        // that it is full; a filler that cannot even be opened ends `fill` with false.
        if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
            return false;
        fillers.append(name);
        full = file.write(page) != page.size();
        // At most 1000000 / 4096 = 244 fillers, about one megabyte, before the mount is judged too
        // big.
        if (fillers.size() > 1000000 / pageSize)
            return false; // not a small disk after all
    }
    // The last filler may hold part of a page: the first ones hold one page each.
    for (qsizetype freed = 0; freed < freeBytes; freed += pageSize) {
        // The last filler, which may be partial, is never removed. For freeBytes 5000 the loop
        // removes two fillers (freed 0, then 4096) and stops at 8192.
        if (fillers.size() < 2 || !QFile::remove(fillers.takeFirst()))
            return false;
    }
    return true;
}
