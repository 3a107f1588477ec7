#pragma once

#include <QString>
#include <QStringList>

#include <optional>

// The languages offered beside the program: each language file "<name>.sml" in the program's folder is
// one language, whose name is the file name with every ".sml" removed (exactly that spelling, wherever
// it stands). The name is what the language box shows, what the language list file saves, and the name
// of the language's section there.
class LanguageSelection {
public:
    static const QString fileSuffix; // ".sml"

    // directory: the program's folder, ending with a separator.
    explicit LanguageSelection(QString directory);

    // The names of every entry in the folder matching "*.sml" in any letter case, directories and
    // hidden entries included, "." and ".." left out; sorted by file name ignoring case, so the list is
    // the same on every file system. Duplicates stay.
    QStringList names() const;

    // A file name with every ".sml" removed, letter case respected.
    static QString nameOf(QString fileName);

    // The language file of a name, relative to the program's folder: the name may start with folders
    // below it ("sub/Deutsch" or "sub\\Deutsch"). Nothing when the name could lead outside the folder: an
    // absolute name, a drive ("C:"), a ".." part, or "." alone. Names ignore letter case: where the file system does
    // not, an existing file that differs only in case is the one meant.
    std::optional<QString> fileFor(const QString& language) const;

private:
    QString m_directory;
};
