/*
 * Converts between Unicode text and Windows ANSI code pages through iconv. A single-byte page is
 * decoded once, at construction, into a 256-entry table (m_toUnicode) and its reverse map
 * (m_fromUnicode). A multi-byte page instead opens a fresh iconv converter on each call. encode()
 * goes character by character and falls back from an exact byte to a plain look-alike, then to the
 * letter without its accents, then to '?'. holds() tells whether text survives encode() and
 * decode() unchanged, and system() chooses its page once per process.
 */
#include "platform/AnsiCodec.h"

#include "platform/Errors.h"

#include <QLocale>

#include <algorithm>

#include <cerrno>
#include <iconv.h>

namespace {

// Together with isMultiByteCodePage, this is the whole set of accepted numbers; the constructor
// refuses any other.
bool isSingleByteCodePage(int codePage) {
    return codePage == 874 || (codePage >= 1250 && codePage <= 1258);
}

bool isMultiByteCodePage(int codePage) {
    return codePage == 932 || codePage == 936 || codePage == 949 || codePage == 950;
}

QByteArray iconvName(int codePage) {
    // For example, 1252 becomes "CP1252".
    return "CP" + QByteArray::number(codePage);
}

// One conversion descriptor for the length of a call.
class Converter {
public:
    // A failed iconv_open does not throw here; callers must check valid() before use.
    Converter(const char* to, const char* from)
        : m_handle(iconv_open(to, from)) {}
    ~Converter() {
        if (valid())
            iconv_close(m_handle);
    }
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;
    // iconv_open reports failure as (iconv_t)-1; the cast is its documented error value.
    bool valid() const { return m_handle != reinterpret_cast<iconv_t>(-1); } // NOLINT(performance-no-int-to-ptr)
    iconv_t handle() const { return m_handle; }

private:
    iconv_t m_handle;
};

// Letters that carry no accent to drop but have a plain Latin look-alike, as Windows' best fit writes them.
char32_t plainLookAlike(char32_t codePoint) {
    // A return of 0 means no look-alike, and encodeBestFit then tries the Unicode decomposition.
    switch (codePoint) {
    case U'ł':
        return U'l';
    case U'Ł':
        return U'L';
    case U'đ':
        return U'd';
    case U'Đ':
        return U'D';
    case U'ø':
        return U'o';
    case U'Ø':
        return U'O';
    case U'ħ':
        return U'h';
    case U'Ħ':
        return U'H';
    case U'ı':
        return U'i';
    case U'ŀ':
        return U'l';
    case U'Ŀ':
        return U'L';
    default:
        return 0;
    }
}

} // namespace

AnsiCodec::AnsiCodec(int codePage)
    : m_codePage(codePage)
    , m_multiByte(isMultiByteCodePage(codePage)) {
    // The number is checked before iconv is asked, so an unlisted number gets its own message.
    if (!isSingleByteCodePage(codePage) && !m_multiByte)
        throw Exception(QStringLiteral("Code page %1 is not a Windows ANSI code page").arg(codePage));
    const Converter converter("UTF-16LE", iconvName(codePage).constData());
    // The check runs for multi-byte pages too, so an AnsiCodec exists only when iconv can decode
    // its page.
    if (!converter.valid())
        throw Exception(QStringLiteral("Code page %1 cannot be converted on this system").arg(codePage));
    if (m_multiByte)
        return;
    for (int byte = 0; byte < 256; ++byte) {
        char in = static_cast<char>(byte);
        char out[4] = {};
        char* inPtr = &in;
        char* outPtr = out;
        size_t inLeft = 1;
        size_t outLeft = sizeof out;
        // The state is reset for each byte so that a failure on the previous byte does not carry
        // over.
        iconv(converter.handle(), nullptr, nullptr, nullptr, nullptr);
        size_t result = iconv(converter.handle(), &inPtr, &inLeft, &outPtr, &outLeft);
        // Some converters hold a letter back, waiting for a combining mark: flush it out.
        if (result != static_cast<size_t>(-1))
            result = iconv(converter.handle(), nullptr, nullptr, &outPtr, &outLeft);
        // A byte the code page leaves undefined keeps its own value as a character, as Windows does,
        // so that it still round-trips.
        char16_t unit = static_cast<char16_t>(byte);
        // outLeft == 2 means exactly one UTF-16 unit (2 of the 4 bytes) was written. It is
        // assembled low byte first, as UTF-16LE stores it. For example, byte 0x41 yields {0x41,
        // 0x00} and so unit 0x0041. A failure, an empty result, or two units keeps the byte's own
        // value.
        if (result != static_cast<size_t>(-1) && outLeft == 2)
            unit =
                static_cast<char16_t>(static_cast<unsigned char>(out[0]) | (static_cast<unsigned char>(out[1]) << 8));
        m_toUnicode[static_cast<size_t>(byte)] = unit;
    }
    // Lower bytes win where two bytes decode alike, so the table is filled from the top down.
    for (int byte = 255; byte >= 0; --byte)
        m_fromUnicode.insert(m_toUnicode[static_cast<size_t>(byte)], static_cast<char>(byte));
}

const AnsiCodec& AnsiCodec::system() {
    // A function-local static: built once, on the first call, and thread-safe by the C++ rules.
    static const AnsiCodec codec = [] {
        bool ok = false;
        const int requested = qEnvironmentVariableIntValue(environmentVariable, &ok);
        // The variable's value comes first when it parses as an integer. Otherwise 0 stands in its
        // place, and the page check skips it. The locale's page follows.
        for (const int codePage : {ok ? requested : 0, codePageOf(QLocale::system())}) {
            if (!isSingleByteCodePage(codePage) && !isMultiByteCodePage(codePage))
                continue;
            // A number that passes the checks can still be missing from iconv; the next choice is
            // tried then.
            try {
                return AnsiCodec(codePage);
            } catch (const Exception&) {
                // Try the next choice.
            }
        }
        return AnsiCodec(defaultCodePage);
    }();
    return codec;
}

std::optional<int> AnsiCodec::codePageNamed(const QString& text) {
    bool ok = false;
    const int number = text.toInt(&ok);
    if (!ok || (!isSingleByteCodePage(number) && !isMultiByteCodePage(number)))
        return std::nullopt;
    try {
        // Constructing the codec is what proves that iconv has the page.
        return AnsiCodec(number).codePage();
    } catch (const Exception&) {
        return std::nullopt; // iconv lacks it
    }
}

int AnsiCodec::codePageOf(const QLocale& locale) {
    // Chinese, Japanese and Korean are decided by language, and Chinese also by script.
    switch (locale.language()) {
    case QLocale::AnyLanguage:
    case QLocale::C:
        return defaultCodePage;
    case QLocale::Japanese:
        return 932;
    case QLocale::Korean:
        return 949;
    case QLocale::Chinese:
        return locale.script() == QLocale::TraditionalChineseScript ? 950 : 936;
    default:
        break;
    }
    // A non-Latin script that is not listed falls back to 1252.
    switch (locale.script()) {
    case QLocale::CyrillicScript:
        return 1251;
    case QLocale::GreekScript:
        return 1253;
    case QLocale::HebrewScript:
        return 1255;
    case QLocale::ArabicScript:
        return 1256;
    case QLocale::ThaiScript:
        return 874;
    case QLocale::LatinScript:
        break;
    default:
        return 1252;
    }
    // Latin-script languages are grouped by page: Polish gives 1250, Turkish 1254, and any
    // language not listed, such as English, 1252.
    switch (locale.language()) {
    case QLocale::Albanian:
    case QLocale::Bosnian:
    case QLocale::Croatian:
    case QLocale::Czech:
    case QLocale::Hungarian:
    case QLocale::Polish:
    case QLocale::Romanian:
    case QLocale::Serbian:
    case QLocale::Slovak:
    case QLocale::Slovenian:
    case QLocale::Turkmen:
        return 1250;
    case QLocale::Turkish:
    case QLocale::Azerbaijani:
    case QLocale::Uzbek:
        return 1254;
    case QLocale::Estonian:
    case QLocale::Latvian:
    case QLocale::Lithuanian:
        return 1257;
    case QLocale::Vietnamese:
        return 1258;
    default:
        return 1252;
    }
}

QString AnsiCodec::decode(const QByteArray& bytes) const {
    // One QChar per byte through the table, so the text has as many characters as there are input
    // bytes.
    if (!m_multiByte) {
        QString text(bytes.size(), Qt::Uninitialized);
        QChar* out = text.data();
        for (const char byte : bytes)
            *out++ = QChar(m_toUnicode[static_cast<unsigned char>(byte)]);
        return text;
    }
    const Converter converter("UTF-16LE", iconvName(m_codePage).constData());
    // Room for two output bytes per input byte, plus 4.
    QByteArray units(bytes.size() * 2 + 4, Qt::Uninitialized);
    char* in = const_cast<char*>(bytes.constData()); // iconv takes char**, yet never writes the input
    size_t inLeft = static_cast<size_t>(bytes.size());
    char* out = units.data();
    size_t outLeft = static_cast<size_t>(units.size());
    while (inLeft > 0) {
        // A call that succeeds has consumed all the input.
        if (iconv(converter.handle(), &in, &inLeft, &out, &outLeft) != static_cast<size_t>(-1))
            break;
        // A byte that starts no character of the code page stands for the replacement character.
        if (errno == E2BIG || outLeft < 2)
            break;
        ++in;
        --inLeft;
        *out++ = static_cast<char>(0xFD);
        *out++ = static_cast<char>(0xFF);
        outLeft -= 2;
    }
    const auto written = static_cast<qsizetype>(out - units.constData());
    // written is a byte count, so halving it gives the number of UTF-16 units.
    return QString::fromUtf16(reinterpret_cast<const char16_t*>(units.constData()), written / 2);
}

QByteArray AnsiCodec::encodeExactly(char32_t codePoint) const {
    if (!m_multiByte) {
        // The table of a single-byte page holds only units from 0 to 0xFFFF, so a larger code
        // point has no exact byte.
        if (codePoint > 0xFFFF)
            return {};
        const auto unit = static_cast<char16_t>(codePoint);
        // ASCII takes the shortcut only when the table maps it to itself.
        if (unit < 0x80 && m_toUnicode[unit] == unit)
            return QByteArray(1, static_cast<char>(unit));
        const auto found = m_fromUnicode.constFind(unit);
        // The map holds the lowest byte for each character. An undefined byte decodes to its own
        // value, so a character equal to that value encodes back to that byte.
        return found == m_fromUnicode.cend() ? QByteArray() : QByteArray(1, found.value());
    }
    // Below 0x80, multi-byte pages pass the character through without asking iconv.
    if (codePoint < 0x80)
        return QByteArray(1, static_cast<char>(codePoint));
    // The input is one UTF-32LE code point of 4 bytes; out leaves room for up to 8 bytes.
    const Converter converter(iconvName(m_codePage).constData(), "UTF-32LE");
    char32_t in = codePoint;
    char* inPtr = reinterpret_cast<char*>(&in);
    size_t inLeft = sizeof in;
    char out[8] = {};
    char* outPtr = out;
    size_t outLeft = sizeof out;
    // An unmappable character gives an empty result, which encodeBestFit reads as "no exact byte".
    if (iconv(converter.handle(), &inPtr, &inLeft, &outPtr, &outLeft) == static_cast<size_t>(-1))
        return {};
    return QByteArray(out, static_cast<qsizetype>(outPtr - out));
}

QByteArray AnsiCodec::encodeBestFit(char32_t codePoint) const {
    if (QByteArray bytes = encodeExactly(codePoint); !bytes.isEmpty())
        return bytes;
    if (const char32_t lookAlike = plainLookAlike(codePoint))
        return encodeExactly(lookAlike);
    // The letter without its accents: the first character of its decomposition.
    const QString decomposed = QString::fromUcs4(&codePoint, 1).normalized(QString::NormalizationForm_KD);
    // The decomposition is used only when it changed the character and begins with a letter rather
    // than a combining mark or half of a surrogate pair. For example, "é" decomposes to "e" plus
    // U+0301, and "e" is tried. "½" decomposes to "1⁄2", and "1" is tried.
    if (!decomposed.isEmpty() && decomposed.front() != QChar(codePoint) && !decomposed.front().isMark() &&
        !decomposed.front().isSurrogate()) {
        if (QByteArray bytes = encodeExactly(decomposed.front().unicode()); !bytes.isEmpty())
            return bytes;
    }
    // The last resort when no other fallback produced bytes.
    return QByteArray(1, '?');
}

QByteArray AnsiCodec::encode(const QString& text) const {
    QByteArray bytes;
    // Reserves one byte per UTF-16 unit, the size when every character takes a single byte.
    bytes.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        char32_t codePoint = text[i].unicode();
        // A surrogate pair is joined into one code point and both units are consumed. A lone
        // surrogate goes on as its own value.
        if (text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            codePoint = QChar::surrogateToUcs4(text[i], text[i + 1]);
            ++i;
        }
        // The same ASCII shortcut as in encodeExactly, kept here so it avoids the call.
        if (codePoint < 0x80 && (m_multiByte || m_toUnicode[codePoint] == codePoint)) {
            bytes.append(static_cast<char>(codePoint));
            continue;
        }
        bytes.append(encodeBestFit(codePoint));
    }
    return bytes;
}

bool AnsiCodec::holds(const QString& text) const {
    // ASCII that the page maps to itself always holds, with no conversion at all.
    const bool plain = std::all_of(text.cbegin(), text.cend(), [this](QChar c) {
        return c.unicode() < 0x80 && (m_multiByte || m_toUnicode[c.unicode()] == c.unicode());
    });
    // Any best-fit substitution changes the text, so the round trip fails. For example, "é" on a
    // page without it encodes to "e", which decodes to "e" ≠ "é", so the result is false.
    return plain || decode(encode(text)) == text;
}
