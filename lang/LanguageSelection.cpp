#include "lang/LanguageSelection.h"

#include "platform/AppDirectory.h"

#include <QDir>
#include <QFileInfo>

namespace {

constexpr QDir::Filters everyEntry = QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot;

} // namespace

const QString LanguageSelection::fileSuffix = QStringLiteral(".sml");

LanguageSelection::LanguageSelection(QString directory)
    : m_directory(std::move(directory)) {}

QStringList LanguageSelection::names() const {
    QStringList names = QDir(m_directory).entryList({u'*' + fileSuffix}, everyEntry, QDir::Name | QDir::IgnoreCase);
    for (QString& name : names)
        name = nameOf(name);
    return names;
}

QString LanguageSelection::nameOf(QString fileName) {
    return fileName.remove(fileSuffix);
}

std::optional<QString> LanguageSelection::fileFor(const QString& language) const {
    const QString fileName = language + fileSuffix;
    QString relative = fileName;
    relative.replace(u'\\', u'/');
    const QStringList parts = QString(language).replace(u'\\', u'/').split(u'/');
    // A folder below the program's is fine; an absolute name, a drive or a way up is not.
    const bool drive = relative.size() >= 2 && relative[1] == u':' && relative[0].isLetter();
    if (relative.startsWith(u'/') || drive || parts.contains(QStringLiteral("..")) || language == u".")
        return std::nullopt;
    if (QFileInfo::exists(fileBeside(m_directory, relative)))
        return fileName;
    // Names ignore letter case: on a case-sensitive file system, use the file of the folder that is there.
    const qsizetype folderEnd = relative.lastIndexOf(u'/') + 1;
    const QStringList present = QDir(fileBeside(m_directory, relative.first(folderEnd))).entryList(everyEntry);
    for (const QString& entry : present)
        if (entry.compare(relative.sliced(folderEnd), Qt::CaseInsensitive) == 0)
            return relative.first(folderEnd) + entry;
    return fileName;
}
