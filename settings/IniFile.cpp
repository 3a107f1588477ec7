/*
 * Binds an INI file path to a codec and a writer, and turns each typed read or write into one
 * whole-file pass. A read loads the bytes through currentBytes into an IniDocument and asks it for
 * the value. A write loads the same way but refuses when an existing file cannot be read, then
 * changes the document and hands its bytes to the FileWriter. Integers and date-times are stored
 * as text and parsed or formatted around the string calls.
 */
#include "settings/IniFile.h"

#include "platform/AnsiCodec.h"
#include "platform/DateTimeParser.h"
#include "platform/Errors.h"
#include "platform/FormatSettings.h"
#include "settings/FileWriter.h"

#include <QFile>

#include <limits>

using namespace Qt::StringLiterals;

namespace {

// Shared by every IniFile built without its own writer; as a function-local static it is built on
// first use and lives until the program ends.
const FileWriter& plainWriter() {
    static const FileWriter writer;
    return writer;
}

// Lowers only A to Z, so hex letters match the same way under every locale; any other unit passes
// through unchanged.
char16_t foldAscii(QChar c) {
    const char16_t unit = c.unicode();
    return unit >= u'A' && unit <= u'Z' ? static_cast<char16_t>(unit - u'A' + u'a') : unit;
}

} // namespace

IniFile::IniFile(QString fileName)
    : IniFile(std::move(fileName), AnsiCodec::system()) {}

IniFile::IniFile(QString fileName, const AnsiCodec& codec)
    : IniFile(std::move(fileName), codec, plainWriter()) {}

IniFile::IniFile(QString fileName, const AnsiCodec& codec, const FileWriter& writer)
    : m_fileName(std::move(fileName))
    , m_codec(&codec)
    , m_writer(&writer) {}

// Tells a missing file from one that exists but will not open or read fully. The missing file
// gives empty bytes, so reads give defaults and a write creates it. The unreadable file gives
// nothing, so a write refuses rather than overwrite content it never saw.
std::optional<QByteArray> IniFile::currentBytes() const {
    QFile file(m_fileName);
    if (!file.open(QIODevice::ReadOnly)) {
        if (QFile::exists(m_fileName))
            return std::nullopt;
        return QByteArray();
    }
    QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        return std::nullopt;
    return bytes;
}

IniDocument IniFile::read() const {
    return IniDocument(*m_codec, currentBytes().value_or(QByteArray()));
}

IniDocument IniFile::readForWrite() const {
    std::optional<QByteArray> bytes = currentBytes();
    if (!bytes)
        throw refused();
    return IniDocument(*m_codec, std::move(*bytes));
}

void IniFile::put(const IniDocument& document) const {
    if (!m_writer->replace(m_fileName, document.bytes()))
        throw refused();
}

EIniFileException IniFile::refused() const {
    return EIniFileException(QStringLiteral("Unable to write to %1").arg(m_fileName));
}

// The sign comes before the prefix, so "-0x10" gives -16 while "0x-10" fails on the '-'.
std::optional<int> IniFile::parseInteger(QStringView text) {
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
    // A bare sign or prefix such as "-", "0x" or "$" has no digits left and fails here.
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
        // Checked after each digit, so the qint64 never overflows. For "-2147483648" the magnitude
        // reaches 2147483648, equal to the negative limit, and negates to INT_MIN. For
        // "2147483648" it exceeds 2147483647 and fails.
        if (magnitude > limit)
            return std::nullopt;
    }
    return static_cast<int>(negative ? -magnitude : magnitude);
}

QString IniFile::readString(const QString& section, const QString& key, const QString& defaultValue) const {
    return read().value(section, key).value_or(defaultValue);
}

void IniFile::writeString(const QString& section, const QString& key, const QString& value) const {
    // Read, change and put run anew on each call; nothing is kept between writes.
    IniDocument document = readForWrite();
    document.setValue(section, key, value);
    put(document);
}

int IniFile::readInteger(const QString& section, const QString& key, int defaultValue) const {
    // A missing key reads as empty text, which parseInteger rejects, so the default comes back.
    return parseInteger(readString(section, key, QString())).value_or(defaultValue);
}

void IniFile::writeInteger(const QString& section, const QString& key, int value) const {
    writeString(section, key, QString::number(value));
}

QDateTime IniFile::readDateTime(const QString& section, const QString& key, const QDateTime& defaultValue,
                                const FormatSettings& settings, const QDate& today) const {
    const QString text = readString(section, key, QString());
    // Empty text skips the parser and returns the default directly.
    if (text.isEmpty())
        return defaultValue;
    return parseDateTime(text, settings, today).value_or(defaultValue);
}

void IniFile::writeDateTime(const QString& section, const QString& key, const QDateTime& value,
                            const FormatSettings& settings) const {
    writeString(section, key, formatDateTime(value, settings));
}
