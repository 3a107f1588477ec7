#include "settings/IniFile.h"

#include "platform/AnsiCodec.h"
#include "platform/DateTimeParser.h"
#include "platform/Errors.h"
#include "platform/FormatSettings.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <limits>
#include <optional>

using namespace Qt::StringLiterals;

namespace {

// Lines this program writes end with CR LF, as on Windows.
QString lineEnd() {
    return QStringLiteral("\r\n");
}

bool isBlank(QChar c) {
    return c == u' ' || c == u'\t';
}

QStringView trimmedBlanks(QStringView text) {
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && isBlank(text[begin]))
        ++begin;
    while (end > begin && isBlank(text[end - 1]))
        --end;
    return text.sliced(begin, end - begin);
}

char16_t foldAscii(QChar c) {
    const char16_t unit = c.unicode();
    return unit >= u'A' && unit <= u'Z' ? static_cast<char16_t>(unit - u'A' + u'a') : unit;
}

// The profile functions compare names ignoring the case of ASCII letters only.
bool sameName(QStringView a, QStringView b) {
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i) {
        if (foldAscii(a[i]) != foldAscii(b[i]))
            return false;
    }
    return true;
}

// A line break written into the file would end the line early and let the rest pose as further keys or
// sections, so every CR and LF is written as a blank.
QString withoutLineBreaks(const QString& text) {
    QString result = text;
    result.replace(u'\r', u' ').replace(u'\n', u' ');
    return result;
}

// A section or key name as the file will hold it: on one line, in the code page (a character the code
// page lacks is stored as "?", so it is looked up as "?" too), without blanks at its ends.
QString storedName(const QString& name, const AnsiCodec& codec) {
    return trimmedBlanks(codec.decode(codec.encode(withoutLineBreaks(name)))).toString();
}

// Where a section and one of its keys lie in the file's text. Offsets count characters of the decoded
// text, which are also bytes of the file, because the code page has one byte per character.
struct Location {
    bool sectionFound = false;
    // Where a new key of the section goes: just after its last non-blank line.
    qsizetype insertAt = 0;
    bool insertNeedsLineEnd = false; // that line is the file's last and has no line end
    bool keyFound = false;
    qsizetype keyLineStart = 0;
    qsizetype keyLineNext = 0; // start of the line after the key's line
    QStringView key;           // the key as the file spells it
    QStringView value;         // without the blanks at its ends
};

// Only the first section of the name counts, as with the profile functions: a key that sits only in a
// later section of the same name is not found, and a new key goes to the first one.
Location locate(QStringView text, QStringView section, QStringView key) {
    Location found;
    bool inSection = false;
    qsizetype start = 0;
    while (start < text.size()) {
        const qsizetype newline = text.indexOf(u'\n', start);
        const qsizetype next = newline < 0 ? text.size() : newline + 1;
        qsizetype end = newline < 0 ? text.size() : newline;
        if (end > start && text[end - 1] == u'\r')
            --end;
        const QStringView line = trimmedBlanks(text.sliced(start, end - start));
        const qsizetype closing = line.lastIndexOf(u']');
        const qsizetype equals = line.indexOf(u'=');
        bool nonBlankInSection = false;
        if (line.startsWith(u'[') && closing > 0) {
            if (inSection)
                break;
            inSection = sameName(trimmedBlanks(line.sliced(1, closing - 1)), section);
            found.sectionFound = inSection;
            nonBlankInSection = inSection;
        } else if (inSection && !line.isEmpty()) {
            // Comments and lines without "=" are kept but are no keys.
            if (!line.startsWith(u';') && equals >= 0 && sameName(trimmedBlanks(line.first(equals)), key)) {
                found.keyFound = true;
                found.keyLineStart = start;
                found.keyLineNext = next;
                found.key = trimmedBlanks(line.first(equals));
                found.value = trimmedBlanks(line.sliced(equals + 1));
                break;
            }
            nonBlankInSection = true;
        }
        if (nonBlankInSection) {
            found.insertAt = next;
            found.insertNeedsLineEnd = newline < 0;
        }
        start = next;
    }
    return found;
}

std::optional<int> parseInteger(QStringView text) {
    bool negative = false;
    if (text.startsWith(u'-') || text.startsWith(u'+')) {
        negative = text.front() == u'-';
        text = text.sliced(1);
    }
    int base = 10;
    if (text.startsWith(u"0x"_s, Qt::CaseInsensitive)) {
        base = 16;
        text = text.sliced(2);
    } else if (text.startsWith(u'$')) {
        base = 16;
        text = text.sliced(1);
    }
    if (text.isEmpty())
        return std::nullopt;
    // The magnitude may reach one past INT_MAX, for INT_MIN.
    const qint64 limit = qint64(std::numeric_limits<int>::max()) + (negative ? 1 : 0);
    qint64 magnitude = 0;
    for (const QChar c : text) {
        const char16_t unit = c.unicode();
        int digit = 0;
        if (unit >= u'0' && unit <= u'9')
            digit = unit - u'0';
        else if (base == 16 && foldAscii(c) >= u'a' && foldAscii(c) <= u'f')
            digit = foldAscii(c) - u'a' + 10;
        else
            return std::nullopt;
        magnitude = magnitude * base + digit;
        if (magnitude > limit)
            return std::nullopt;
    }
    return static_cast<int>(negative ? -magnitude : magnitude);
}

} // namespace

IniFile::IniFile(QString fileName)
    : IniFile(std::move(fileName), AnsiCodec::system()) {}

IniFile::IniFile(QString fileName, const AnsiCodec& codec)
    : m_fileName(std::move(fileName))
    , m_codec(&codec) {}

QString IniFile::readString(const QString& section, const QString& key, const QString& defaultValue) const {
    QFile file(m_fileName);
    if (!file.open(QIODevice::ReadOnly))
        return defaultValue;
    const QString text = m_codec->decode(file.readAll());
    file.close();

    const Location found = locate(text, storedName(section, *m_codec), storedName(key, *m_codec));
    if (!found.keyFound)
        return defaultValue;
    QStringView value = found.value;
    if (value.size() >= 2 && (value.front() == u'"' || value.front() == u'\'') && value.back() == value.front())
        value = value.sliced(1, value.size() - 2);
    return value.first(qMin(value.size(), maxValueLength)).toString();
}

void IniFile::writeString(const QString& section, const QString& key, const QString& value) const {
    const auto refused = [this] { return EIniFileException(QStringLiteral("Unable to write to %1").arg(m_fileName)); };

    QByteArray bytes;
    const QFileInfo info(m_fileName);
    if (info.exists()) {
        // Windows refuses to write to a read-only file: a rule of this class, not left to the
        // temporary-file machinery, which replaces files by renaming.
        if (info.isDir() || !info.isWritable())
            throw refused();
        QFile file(m_fileName);
        if (!file.open(QIODevice::ReadOnly))
            throw refused();
        bytes = file.readAll();
        if (file.error() != QFileDevice::NoError)
            throw refused();
    }

    const QString sectionName = storedName(section, *m_codec);
    const QString keyName = storedName(key, *m_codec);
    const QString text = m_codec->decode(bytes);
    const Location found = locate(text, sectionName, keyName);
    const QString line =
        (found.keyFound ? found.key.toString() : keyName) + u'=' + withoutLineBreaks(value) + lineEnd();

    if (found.keyFound) {
        bytes.replace(found.keyLineStart, found.keyLineNext - found.keyLineStart, m_codec->encode(line));
    } else if (found.sectionFound) {
        const QString addition = found.insertNeedsLineEnd ? lineEnd() + line : line;
        bytes.insert(found.insertAt, m_codec->encode(addition));
    } else {
        if (!bytes.isEmpty() && !bytes.endsWith('\n'))
            bytes.append(m_codec->encode(lineEnd()));
        bytes.append(m_codec->encode(u'[' + sectionName + u']' + lineEnd() + line));
    }

    // The new content goes to a temporary file beside the old one, which replaces it only when complete.
    QSaveFile out(m_fileName);
    if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size() || !out.commit())
        throw refused();
}

int IniFile::readInteger(const QString& section, const QString& key, int defaultValue) const {
    return parseInteger(readString(section, key, QString())).value_or(defaultValue);
}

void IniFile::writeInteger(const QString& section, const QString& key, int value) const {
    writeString(section, key, QString::number(value));
}

QDateTime IniFile::readDateTime(const QString& section, const QString& key, const QDateTime& defaultValue,
                                const FormatSettings& settings, const QDate& today) const {
    const QString text = readString(section, key, QString());
    if (text.isEmpty())
        return defaultValue;
    return parseDateTime(text, settings, today).value_or(defaultValue);
}

void IniFile::writeDateTime(const QString& section, const QString& key, const QDateTime& value,
                            const FormatSettings& settings) const {
    writeString(section, key, formatDateTime(value, settings));
}
