#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>

#include <optional>
#include <vector>

class AnsiCodec;

// The content of one INI-layout file in memory: its bytes exactly as they are, and an index of its
// sections and keys built once, so that a lookup costs no more than reading one line. The layout rules
// are those described at IniFile.
//
// Text: a file that starts with the UTF-16LE byte-order mark is UTF-16LE and stays so; any other file is
// in the ANSI code page of the codec, which may have more than one byte per character, until a write brings
// a character the code page lacks: then the whole file becomes UTF-16LE with the mark, every line read as it
// was, so that no character is lost. A line ends at
// CR LF, at LF or at a lone CR; its text ends at its first NUL. Both hold for every code page Windows uses
// as its ANSI code page, since none uses a CR, LF or NUL byte inside a character.
//
// A change replaces, inserts or appends whole lines of bytes, so every line it does not touch keeps its
// bytes, and the index follows the change.
class IniDocument {
public:
    static constexpr qsizetype maxValueLength = 2047;

    // The codec is not copied: it must outlive this object. No bytes: the document of a missing file.
    explicit IniDocument(const AnsiCodec& codec, QByteArray bytes = QByteArray());

    const QByteArray& bytes() const { return m_bytes; }
    bool isUtf16() const { return m_utf16; }

    // The value as read: no blanks at its ends, one pair of enclosing quotes dropped, cut to
    // maxValueLength characters; nothing when the section or the key is missing.
    std::optional<QString> value(const QString& section, const QString& key) const;
    // Writes "key=value": replaces the key's line (keeping the file's spelling of the key), or adds the
    // line after the last non-blank line of the section, or adds the section at the end. Line breaks in
    // the names and the value become blanks, and a NUL ends them, so no write adds lines.
    void setValue(const QString& section, const QString& key, const QString& value);

private:
    // One line of the bytes: [begin, contentEnd) is its text, [contentEnd, next) its line end.
    struct Line {
        qsizetype begin;
        qsizetype contentEnd;
        qsizetype next;
    };
    // The first section of a name: where its header line starts, and where a new key of it goes.
    struct Section {
        qsizetype header;
        qsizetype insertAt;
    };
    // A key line of an indexed section, found by the hash of its folded name and the section.
    struct Key {
        size_t hash;
        qsizetype line;
        qsizetype section;
    };

    qsizetype unitSize() const { return m_utf16 ? 2 : 1; }
    qsizetype textStart() const { return m_utf16 ? 2 : 0; }
    Line lineAt(qsizetype begin) const;
    QString decode(const Line& line) const;
    QByteArray encode(const QString& text) const;
    // A name as the file will hold it, and so as it is looked up.
    QString storedName(const QString& name) const;
    bool endsWithLineBreak() const;
    // The same text as UTF-16LE with the byte-order mark; the index is built anew.
    void becomeUtf16();

    void buildIndex();
    void addSection(const QString& foldedName, qsizetype header, qsizetype insertAt);
    // Adds a key line in its sorted place.
    void addKey(QStringView name, qsizetype section, qsizetype line);
    // The start of the first line of the key in the indexed section, or -1.
    qsizetype findKey(qsizetype section, QStringView foldedName) const;
    // Replaces `removed` bytes at `at` with `inserted`, moving the offsets the index holds behind them;
    // moveEnd: whether an offset right at the end of the removed bytes moves too.
    void splice(qsizetype at, qsizetype removed, const QByteArray& inserted, bool moveEnd);

    const AnsiCodec* m_codec;
    QByteArray m_bytes;
    bool m_utf16 = false;
    QHash<QString, qsizetype> m_sectionsByName; // folded name -> index in m_sections
    QList<Section> m_sections;
    std::vector<Key> m_keys; // sorted by hash, then line
};
