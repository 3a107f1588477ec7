#include "platform/AnsiCodec.h"

#include "platform/Errors.h"

#include <QHash>

#include <algorithm>
#include <cerrno>
#include <iconv.h>

namespace {

bool isSingleByteWindowsCodePage(int codePage) {
    return codePage == 874 || (codePage >= 1250 && codePage <= 1258);
}

} // namespace

AnsiCodec::AnsiCodec(int codePage)
    : m_codePage(codePage) {
    if (!isSingleByteWindowsCodePage(codePage))
        throw Exception(QStringLiteral("Code page %1 is not a single-byte Windows code page").arg(codePage));
    const QByteArray name = "CP" + QByteArray::number(codePage);
    iconv_t converter = iconv_open("UTF-16LE", name.constData());
    // iconv_open reports failure as (iconv_t)-1; the cast is its documented error value.
    if (converter == reinterpret_cast<iconv_t>(-1)) // NOLINT(performance-no-int-to-ptr)
        throw Exception(QStringLiteral("Code page %1 cannot be converted on this system").arg(codePage));
    for (int byte = 0; byte < 256; ++byte) {
        char in = static_cast<char>(byte);
        char out[4] = {};
        char* inPtr = &in;
        char* outPtr = out;
        size_t inLeft = 1;
        size_t outLeft = sizeof out;
        iconv(converter, nullptr, nullptr, nullptr, nullptr);
        size_t result = iconv(converter, &inPtr, &inLeft, &outPtr, &outLeft);
        // Some converters hold a letter back, waiting for a combining mark: flush it out.
        if (result != static_cast<size_t>(-1))
            result = iconv(converter, nullptr, nullptr, &outPtr, &outLeft);
        // A byte the code page leaves undefined keeps its own value as a character, as Windows does,
        // so that it still round-trips.
        char16_t unit = static_cast<char16_t>(byte);
        if (result != static_cast<size_t>(-1) && outLeft == 2)
            unit =
                static_cast<char16_t>(static_cast<unsigned char>(out[0]) | (static_cast<unsigned char>(out[1]) << 8));
        m_toUnicode[static_cast<size_t>(byte)] = unit;
    }
    iconv_close(converter);
    // Lower bytes win where two bytes decode alike, so the table is filled from the top down.
    for (int byte = 255; byte >= 0; --byte)
        m_fromUnicode.insert(m_toUnicode[static_cast<size_t>(byte)], static_cast<char>(byte));
}

const AnsiCodec& AnsiCodec::system() {
    static const AnsiCodec codec = [] {
        bool ok = false;
        const int requested = qEnvironmentVariableIntValue(environmentVariable, &ok);
        if (ok && isSingleByteWindowsCodePage(requested)) {
            try {
                return AnsiCodec(requested);
            } catch (const Exception&) {
                // Fall through to the default code page.
            }
        }
        return AnsiCodec(1250);
    }();
    return codec;
}

QString AnsiCodec::decode(const QByteArray& bytes) const {
    QString text(bytes.size(), Qt::Uninitialized);
    QChar* out = text.data();
    for (const char byte : bytes)
        *out++ = QChar(m_toUnicode[static_cast<unsigned char>(byte)]);
    return text;
}

QByteArray AnsiCodec::encode(const QString& text) const {
    QByteArray bytes(text.size(), Qt::Uninitialized);
    char* out = bytes.data();
    for (const QChar character : text) {
        const char16_t unit = character.unicode();
        if (unit < 0x80 && m_toUnicode[unit] == unit) {
            *out++ = static_cast<char>(unit);
            continue;
        }
        const auto found = m_fromUnicode.constFind(unit);
        *out++ = found == m_fromUnicode.cend() ? '?' : found.value();
    }
    return bytes;
}
