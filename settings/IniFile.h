#pragma once

#include <QDateTime>
#include <QString>

class AnsiCodec;
struct FormatSettings;

// An INI-layout file that follows the Windows profile rules, bound to one full path and holding
// nothing else: every read or write opens the file, does its work and closes it, so a value written is
// in the file when the call returns and every read sees the file as it is now.
//
// Layout rules, both for files this program writes and for files others wrote:
// - "[section]" opens a section, its name running to the last "]" of the line; "key=value" lines follow;
//   lines starting with ";" and lines without "=" are no keys; names match ignoring ASCII case, and only
//   the first section and the first key of a name count;
// - names and values lose the blanks (spaces, tabs) at their ends; a value read also loses one pair of
//   enclosing double or single quotes and is cut to 2047 characters; a missing file, section or key
//   gives the caller's default, a key with nothing after "=" the empty text;
// - writing a key that exists replaces its line where it stands (keeping the file's spelling of the
//   key), every other line kept byte for byte; a new key goes directly after the last non-blank line of
//   its section, a new section to the end of the file, a missing file is created; written lines are
//   "key=value" ending in CR LF, the value as given; text is in the ANSI code page; LF-only files read
//   the same;
// - a line break in a section, key or value written becomes a blank, so no write adds lines;
// - writes are atomic (a temporary file replaces the old one); a write the system refuses, a read-only
//   file included, throws EIniFileException "Unable to write to <full path>" and leaves the old file as
//   it was.
class IniFile {
public:
    static constexpr qsizetype maxValueLength = 2047;

    explicit IniFile(QString fileName);
    // The codec is not copied: it must outlive this object.
    IniFile(QString fileName, const AnsiCodec& codec);

    const QString& fileName() const { return m_fileName; }

    QString readString(const QString& section, const QString& key, const QString& defaultValue) const;
    void writeString(const QString& section, const QString& key, const QString& value) const;

    // Decimal with an optional sign, or hexadecimal after "0x", "0X" or "$" (a sign may come first);
    // anything else (empty, garbage, out of the range of int) gives the default.
    int readInteger(const QString& section, const QString& key, int defaultValue) const;
    void writeInteger(const QString& section, const QString& key, int value) const;

    // The short date, then one blank and the long time unless the time of day is midnight. A value that leaves
    // the year out takes today's year.
    QDateTime readDateTime(const QString& section, const QString& key, const QDateTime& defaultValue,
                           const FormatSettings& settings, const QDate& today) const;
    void writeDateTime(const QString& section, const QString& key, const QDateTime& value,
                       const FormatSettings& settings) const;

private:
    QString m_fileName;
    const AnsiCodec* m_codec;
};
