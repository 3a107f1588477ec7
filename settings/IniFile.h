#pragma once

#include "settings/IniDocument.h"

#include <QDateTime>
#include <QString>

#include <optional>

class AnsiCodec;
class EIniFileException;
class FileWriter;
struct FormatSettings;

// An INI-layout file that follows the Windows profile rules, bound to one full path and holding
// nothing else: every read or write opens the file, does its work and closes it, so a value written is
// in the file when the call returns and every read sees the file as it is now. (IniSnapshot reads a
// file once for many accesses.)
//
// Layout rules, both for files this program writes and for files others wrote:
// - "[section]" opens a section, its name running to the last "]" of the line; "key=value" lines follow;
//   lines starting with ";" and lines without "=" are no keys; names match ignoring ASCII case, and only
//   the first section and the first key of a name count;
// - a line ends at CR LF, LF or a lone CR, and its text at its first NUL, as Windows reads them;
// - names and values lose the blanks (spaces, tabs) at their ends; a value read also loses one pair of
//   enclosing double or single quotes and is cut to 2047 characters; a missing file, section or key
//   gives the caller's default, a key with nothing after "=" the empty text;
// - writing a key that exists replaces its line where it stands (keeping the file's spelling of the
//   key), every other line kept byte for byte; a new key goes directly after the last non-blank line of
//   its section, a new section to the end of the file, a missing file is created; written lines are
//   "key=value" ending in CR LF, the value as given;
// - text is in the ANSI code page, except in a file that starts with the UTF-16LE byte-order mark, which
//   is read as UTF-16LE (under every code page) and written back so, mark and all; a write of a section,
//   key or value with a character the code page lacks turns the whole file into UTF-16LE with the mark
//   instead of losing the character, and it stays so;
// - a line break in a section, key or value written becomes a blank, and a NUL ends it, so no write adds
//   lines;
// - a write puts the whole new file in place or leaves the old one as it was (FileWriter): a write that
//   fails, a read-only file and a full disk included, throws EIniFileException
//   "Unable to write to <full path>".
class IniFile {
public:
    static constexpr qsizetype maxValueLength = IniDocument::maxValueLength;

    explicit IniFile(QString fileName);
    // The codec and the writer are not copied: they must outlive this object. Without a writer, each
    // write goes through a plain FileWriter.
    IniFile(QString fileName, const AnsiCodec& codec);
    IniFile(QString fileName, const AnsiCodec& codec, const FileWriter& writer);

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
    friend class IniSnapshot;

    // The integer a text stands for under the rules of readInteger.
    static std::optional<int> parseInteger(QStringView text);

    // The file's bytes now: empty when it does not exist, nothing when it exists but cannot be read.
    std::optional<QByteArray> currentBytes() const;
    // The document a read sees: a file that cannot be read reads as empty.
    IniDocument read() const;
    // The document a write changes: throws when the file exists but cannot be read.
    IniDocument readForWrite() const;
    // Puts the document's bytes in place of the file, or throws and leaves it.
    void put(const IniDocument& document) const;
    EIniFileException refused() const;

    QString m_fileName;
    const AnsiCodec* m_codec;
    const FileWriter* m_writer;
};
