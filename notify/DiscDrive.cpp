/*
 * Opens the configured drive, or the first one found, and gives it the kernel's eject or
 * close-tray request, turning each failure into a refused or unsupported result with the system's
 * error text. The work is synchronous: carryOut calls done before it returns.
 */
#include "notify/DiscDrive.h"

#include <QFile>
#include <QFileInfo>

#include <fcntl.h>
#include <linux/cdrom.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

DiscDrive::DiscDrive(QString device)
    : m_device(std::move(device)) {}

QString DiscDrive::findDrive() {
    QStringList candidates{QStringLiteral("/dev/cdrom")};
    // /dev/sr0 to /dev/sr7 follow /dev/cdrom, which is checked first.
    for (int index = 0; index < 8; ++index)
        candidates.append(QStringLiteral("/dev/sr%1").arg(index));
    for (const QString& candidate : candidates) {
        if (QFileInfo::exists(candidate))
            return candidate;
    }
    return {};
}

void DiscDrive::carryOut(const Companion::Run& run, Done done) {
    // Any action other than EjectDisc closes the tray.
    done(move(run.action == Commands::Action::EjectDisc));
}

SessionOperation::Result DiscDrive::move(bool eject) const {
    // Looked up on each call when none was given, so a drive that appears later is found.
    const QString device = m_device.isEmpty() ? findDrive() : m_device;
    if (device.isEmpty())
        return unsupported(QStringLiteral("this computer has no optical drive"));
    // Without waiting for a medium: an empty drive, or an open tray, must open too.
    const int fd = ::open(QFile::encodeName(device).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        // errno is kept before any call that might change it.
        const int error = errno;
        return refused(QStringLiteral("cannot open %1: %2").arg(device, QString::fromLocal8Bit(std::strerror(error))));
    }
    const int result = ::ioctl(fd, eject ? CDROMEJECT : CDROMCLOSETRAY, 0);
    // Read before close(), which may overwrite errno.
    const int error = errno;
    ::close(fd);
    if (result != 0)
        return refused(QStringLiteral("%1 did not %2: %3")
                           .arg(device, eject ? QStringLiteral("eject") : QStringLiteral("close its tray"),
                                QString::fromLocal8Bit(std::strerror(error))));
    return ok(eject ? QStringLiteral("ejected the disc of %1").arg(device)
                    : QStringLiteral("closed the tray of %1").arg(device));
}
