/*
 * Reads a MAC address written as hex pairs joined by one separator, colon or dash, and writes it
 * back as lower-case pairs joined by colons.
 */
#include "tools/MacAddress.h"

namespace {

int hexDigit(QChar c) {
    if (c >= u'0' && c <= u'9')
        return c.unicode() - u'0';
    if (c >= u'a' && c <= u'f')
        return c.unicode() - u'a' + 10;
    if (c >= u'A' && c <= u'F')
        return c.unicode() - u'A' + 10;
    return -1;
}

} // namespace

std::optional<MacAddress> MacAddress::parse(QStringView text) {
    // "xx" five times followed by a separator, then "xx": 17 characters.
    if (text.size() != length * 3 - 1)
        return std::nullopt;
    // The first separator fixes the one every other must match, so "3c:52-82:aa:bb:cc" is
    // rejected.
    const QChar separator = text[2];
    if (separator != u':' && separator != u'-')
        return std::nullopt;
    QByteArray bytes;
    for (qsizetype i = 0; i < length; ++i) {
        const int high = hexDigit(text[i * 3]);
        const int low = hexDigit(text[i * 3 + 1]);
        // The last pair has no separator after it, so that check stops one pair short.
        if (high < 0 || low < 0 || (i + 1 < length && text[i * 3 + 2] != separator))
            return std::nullopt;
        // Upper and lower case give the same byte: "aB" is 10 * 16 + 11, which is 171.
        bytes.append(static_cast<char>(high * 16 + low));
    }
    return MacAddress(bytes);
}

QString MacAddress::toString() const {
    // toHex writes lower case, so "3C-52-82-AA-BB-CC" comes back as "3c:52:82:aa:bb:cc".
    return QString::fromLatin1(m_bytes.toHex(':'));
}
