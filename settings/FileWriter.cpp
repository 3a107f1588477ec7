#include "settings/FileWriter.h"

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <filesystem>
#include <optional>
#include <system_error>

#ifdef Q_OS_UNIX
#include <unistd.h>
#endif

namespace {

// Beside the file, so that the rename stays on one file system; hidden, and new for every write.
QString temporaryPathFor(const QFileInfo& target) {
    return target.absolutePath() + QStringLiteral("/.") + target.fileName() + u'.' +
           QString::number(QRandomGenerator::global()->generate(), 36) + QStringLiteral(".new");
}

std::filesystem::path systemPath(const QString& path) {
    const QByteArray utf8 = path.toUtf8();
    return std::filesystem::path(
        std::u8string(reinterpret_cast<const char8_t*>(utf8.constData()), static_cast<size_t>(utf8.size())));
}

bool isReadOnly(const QFileInfo& info) {
    const QFile::Permissions writeBits = QFile::WriteOwner | QFile::WriteGroup | QFile::WriteOther;
    return !(info.permissions() & writeBits) || !info.isWritable();
}

bool holds(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) && file.readAll() == bytes && file.error() == QFileDevice::NoError;
}

// What was written reaches the disk before the rename makes it the file: a crash leaves the old file or
// the whole new one, never a renamed empty file.
bool syncToDisk(QFile& file) {
#ifdef Q_OS_UNIX
    return ::fsync(file.handle()) == 0;
#else
    return file.flush();
#endif
}

QString qtPath(const std::filesystem::path& path) {
    const std::u8string utf8 = path.u8string();
    return QString::fromUtf8(reinterpret_cast<const char*>(utf8.data()), static_cast<qsizetype>(utf8.size()));
}

// The file a path stands for: the path itself, or, through every symbolic link on the way, the file the last one
// points to, which need not exist yet. A relative link is taken from its own folder. Nothing for a loop of links.
std::optional<QString> linkedFile(const QString& path) {
    constexpr int maxLinks = 40; // as the kernel allows
    std::filesystem::path current = systemPath(path);
    for (int followed = 0; followed <= maxLinks; ++followed) {
        std::error_code error;
        if (!std::filesystem::is_symlink(std::filesystem::symlink_status(current, error)))
            return followed == 0 ? path : qtPath(current);
        const std::filesystem::path next = std::filesystem::read_symlink(current, error);
        if (error)
            return std::nullopt;
        current = next.is_absolute() ? next : current.parent_path() / next;
    }
    return std::nullopt;
}

} // namespace

FileWriter::~FileWriter() = default;

bool FileWriter::replace(const QString& linkOrPath, const QByteArray& bytes) const {
    // A symbolic link stays a link: the file it points to is replaced, in that file's folder.
    const std::optional<QString> resolved = linkedFile(linkOrPath);
    if (!resolved)
        return false;
    const QString& path = *resolved;
    const QFileInfo target(path);
    const bool exists = target.exists();
    if (exists && (!target.isFile() || isReadOnly(target)))
        return false;
    // The program saves its settings at every start, mostly unchanged: a file that already holds these bytes is
    // left alone, which spares the disk two syncs a start.
    if (exists && target.size() == bytes.size() && holds(path, bytes))
        return true;

    std::unique_ptr<QFile> file;
    QString temporary;
    // A clash with a name left by another writer costs another name; any other refusal ends the write.
    for (int attempt = 0; attempt < 3 && !file; ++attempt) {
        temporary = temporaryPathFor(target);
        std::unique_ptr<QFile> candidate = newFile(temporary);
        if (candidate->open(QIODevice::WriteOnly | QIODevice::NewOnly | QIODevice::Unbuffered))
            file = std::move(candidate);
        else if (!QFileInfo::exists(temporary))
            return false;
    }
    if (!file)
        return false;

    const auto abandon = [&] {
        file->remove();
        return false;
    };
    // Unbuffered, so every write reaches the system now and reports what the system refused.
    qint64 done = 0;
    while (done < bytes.size()) {
        const qint64 written = file->write(bytes.constData() + done, bytes.size() - done);
        if (written <= 0)
            return abandon();
        done += written;
    }
    if (exists)
        file->setPermissions(target.permissions()); // best effort, as the old file's owner may differ
    if (!syncToDisk(*file))
        return abandon();
    file->close();
    if (file->error() != QFileDevice::NoError)
        return abandon();
    if (!moveOver(temporary, path))
        return abandon();
    return true;
}

std::unique_ptr<QFile> FileWriter::newFile(const QString& path) const {
    return std::make_unique<QFile>(path);
}

bool FileWriter::moveOver(const QString& from, const QString& to) const {
    std::error_code error;
    std::filesystem::rename(systemPath(from), systemPath(to), error);
    return !error;
}
