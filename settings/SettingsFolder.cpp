#include "settings/SettingsFolder.h"

#include "settings/FileWriter.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QStandardPaths>
#include <QTemporaryFile>

#include <optional>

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

std::optional<QByteArray> contentOf(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        return std::nullopt;
    return bytes;
}

QByteArray hashOf(const QByteArray& bytes) {
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex();
}

// What was shipped, by file name: the hash of the shipped file that each copy in the user's folder started as.
// Lines "<SHA-256 in hex>  <name>", as sha256sum writes them, so that `sha256sum -c` tells which copies are unchanged.
using ShippedRecord = QHash<QString, QByteArray>;

ShippedRecord readRecord(const QString& path) {
    ShippedRecord record;
    const QByteArray bytes = contentOf(path).value_or(QByteArray());
    for (const QByteArray& line : bytes.split('\n')) {
        const qsizetype gap = line.indexOf("  ");
        if (gap == 64)
            record.insert(QString::fromUtf8(line.sliced(gap + 2)), line.first(gap));
    }
    return record;
}

QByteArray recordBytes(const ShippedRecord& record) {
    QStringList names = record.keys();
    names.sort();
    QByteArray bytes;
    for (const QString& name : names)
        bytes += record.value(name) + "  " + name.toUtf8() + '\n';
    return bytes;
}

// Brings the user's folder up to what is shipped: a file the folder lacks is copied in; a copy that is still
// byte for byte the file shipped before is replaced by a newer shipped one; a copy the user changed, and any file
// the user made or linked, is never touched.
void takeShippedFiles(const QDir& shipped, const QString& userFolder) {
    const FileWriter writer;
    const QString recordPath = userFolder + QString::fromLatin1(shippedRecordName);
    ShippedRecord record = readRecord(recordPath);
    const ShippedRecord before = record;
    const QStringList files =
        shipped.entryList({QStringLiteral("*.sml"), QStringLiteral("Languages.ini"), QStringLiteral("TarnveilC.ini")},
                          QDir::Files | QDir::Readable);
    for (const QString& name : files) {
        const std::optional<QByteArray> shippedBytes = contentOf(shipped.filePath(name));
        if (!shippedBytes)
            continue;
        const QByteArray shippedHash = hashOf(*shippedBytes);
        const QString own = userFolder + name;
        const QFileInfo ownInfo(own);
        if (ownInfo.isSymLink())
            continue;
        if (!ownInfo.exists()) {
            if (writer.replace(own, *shippedBytes)) {
                QFile::setPermissions(own, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
                record.insert(name, shippedHash);
            }
            continue;
        }
        const std::optional<QByteArray> ownBytes = contentOf(own);
        if (!ownBytes)
            continue;
        const QByteArray ownHash = hashOf(*ownBytes);
        if (ownHash == shippedHash) {
            record.insert(name, shippedHash); // the copy is what is shipped now, however it came to be
            continue;
        }
        // Unchanged since it was shipped: the newer shipped file takes its place.
        if (record.contains(name) && ownHash == record.value(name) && writer.replace(own, *shippedBytes))
            record.insert(name, shippedHash);
    }
    if (record != before)
        writer.replace(recordPath, recordBytes(record));
}

} // namespace

QString chooseSettingsFolder(const QString& executableDirectory, const QString& userFolder) {
    const bool installed = isInstalled(executableDirectory);
    if (!installed && canCreateFilesIn(executableDirectory))
        return executableDirectory;
    if (!QDir().mkpath(userFolder))
        return executableDirectory;
    takeShippedFiles(QDir(installed ? shippedLanguagesOf(executableDirectory) : executableDirectory), userFolder);
    return userFolder;
}

QString userSettingsFolder() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QStringLiteral("/Tarnveil/");
}
