#pragma once

#include "settings/IniDocument.h"
#include "settings/IniFile.h"

#include <QString>

// An INI file read once, for a burst of accesses such as a translation pass: reads come from what was
// read, parsed and indexed at construction, so each costs about one line. Writes go through to the file
// at once and atomically, as IniFile's do, and the snapshot takes them in, so a later read sees them.
//
// Another program's changes made after construction are not seen by reads, but are never lost: a write
// finds the file as it is now, and builds on that when it differs from what the snapshot holds.
class IniSnapshot {
public:
    // Reads the file now; a file that is missing or cannot be read reads as empty.
    explicit IniSnapshot(IniFile file);

    const QString& fileName() const { return m_file.fileName(); }

    // As IniFile's.
    QString readString(const QString& section, const QString& key, const QString& defaultValue) const;
    int readInteger(const QString& section, const QString& key, int defaultValue) const;
    // As IniFile's; on failure the snapshot, like the file, stays as it was.
    void writeString(const QString& section, const QString& key, const QString& value);
    void writeInteger(const QString& section, const QString& key, int value);

private:
    IniFile m_file;
    IniDocument m_document;
};
