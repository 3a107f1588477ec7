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
    if (language.contains(u'/') || language.contains(u'\\') || language == u"." || language == u"..")
        return std::nullopt;
    const QString fileName = language + fileSuffix;
    if (!QFileInfo::exists(fileBeside(m_directory, fileName))) {
        const QStringList present = QDir(m_directory).entryList(everyEntry);
        for (const QString& entry : present)
            if (entry.compare(fileName, Qt::CaseInsensitive) == 0)
                return entry;
    }
    return fileName;
}
