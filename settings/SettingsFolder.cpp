#include "settings/SettingsFolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryFile>

namespace {

QString shippedLanguagesOf(const QString& executableDirectory) {
    return QDir::cleanPath(executableDirectory + QStringLiteral("../share/tarnveil-client/languages")) + u'/';
}

bool isInstalled(const QString& executableDirectory) {
    return executableDirectory.endsWith(QStringLiteral("/bin/")) &&
           QFileInfo(shippedLanguagesOf(executableDirectory)).isDir();
}

// Asks the file system itself, so that access control lists, read-only mounts and the like count.
bool canCreateFilesIn(const QString& directory) {
    QTemporaryFile probe(directory + QStringLiteral(".tarnveil-write-test-XXXXXX"));
    return probe.open();
}

} // namespace

QString chooseSettingsFolder(const QString& executableDirectory, const QString& userFolder) {
    const bool installed = isInstalled(executableDirectory);
    if (!installed && canCreateFilesIn(executableDirectory))
        return executableDirectory;
    if (!QDir().mkpath(userFolder))
        return executableDirectory;
    const QDir shipped(installed ? shippedLanguagesOf(executableDirectory) : executableDirectory);
    const QStringList files =
        shipped.entryList({QStringLiteral("*.sml"), QStringLiteral("Languages.ini")}, QDir::Files | QDir::Readable);
    for (const QString& name : files) {
        const QString own = userFolder + name;
        // The user's own file wins; it is never replaced by the shipped one.
        if (!QFileInfo::exists(own) && QFile::copy(shipped.filePath(name), own))
            QFile::setPermissions(own, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
    }
    return userFolder;
}

QString userSettingsFolder() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QStringLiteral("/Tarnveil/");
}
