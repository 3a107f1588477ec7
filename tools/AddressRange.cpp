/*
 * Reads an IPv4 subnet, range or single address into an inclusive first..last pair of 32-bit
 * address numbers, and expands that pair into QHostAddress values. Each form is checked in turn by
 * the separator it contains, '/' before '-', and all three end in the same size check against
 * largestWithoutForce.
 */
#include "tools/AddressRange.h"

#include "platform/Errors.h"

#include <optional>

namespace {

std::optional<quint32> ipv4(QStringView text) {
    const QStringList parts = text.toString().split(u'.');
    if (parts.size() != 4)
        return std::nullopt;
    quint32 value = 0;
    for (const QString& part : parts) {
        bool ok = false;
        const uint byte = part.toUInt(&ok, 10);
        if (!ok || part.isEmpty() || part.size() > 3 || !part.front().isDigit() || byte > 255)
            return std::nullopt;
        // Each part shifts the earlier ones up a byte, so the first part ends up in the highest
        // byte.
        value = value << 8 | byte;
    }
    return value;
}

} // namespace

AddressRange AddressRange::parse(QStringView text, bool force) {
    const auto notARange = [&text] {
        return Exception(QStringLiteral("\"%1\" is not an IPv4 subnet (192.168.1.0/24), range (192.168.1.10-50) or "
                                        "address")
                             .arg(text));
    };
    AddressRange range;
    if (const qsizetype slash = text.indexOf(u'/'); slash >= 0) {
        const std::optional<quint32> base = ipv4(text.first(slash));
        bool ok = false;
        const QStringView prefixText = text.sliced(slash + 1);
        const uint prefix = prefixText.toUInt(&ok, 10);
        if (!base || !ok || prefixText.isEmpty() || !prefixText.front().isDigit() || prefix > 32)
            throw notARange();
        // Prefix 24 gives 0xffffff00; prefix 0 is taken apart because shifting a 32-bit value by
        // 32 bits is undefined.
        const quint32 mask = prefix == 0 ? 0 : ~quint32(0) << (32 - prefix);
        range.first = *base & mask;
        range.last = range.first | ~mask;
        if (range.last - range.first >= 2) { // leave out the network and the broadcast address
            ++range.first;
            --range.last;
        }
    } else if (const qsizetype dash = text.indexOf(u'-'); dash >= 0) {
        const std::optional<quint32> from = ipv4(text.first(dash));
        const QStringView toText = text.sliced(dash + 1);
        std::optional<quint32> to = ipv4(toText);
        if (from && !to) { // "192.168.1.10-50": the last byte only
            bool ok = false;
            const uint lastByte = toText.toUInt(&ok, 10);
            if (ok && !toText.isEmpty() && toText.front().isDigit() && toText.size() <= 3 && lastByte <= 255)
                to = (*from & 0xffffff00u) | lastByte;
        }
        if (!from || !to || *to < *from)
            throw notARange();
        range.first = *from;
        range.last = *to;
    } else {
        const std::optional<quint32> single = ipv4(text);
        if (!single)
            throw notARange();
        range.first = range.last = *single;
    }
    const quint64 count = quint64(range.last) - range.first + 1;
    if (!force && count > largestWithoutForce)
        throw Exception(QStringLiteral("%1 holds %2 addresses; scanning more than %3 (a /22) needs --force")
                            .arg(text)
                            .arg(count)
                            .arg(largestWithoutForce));
    return range;
}

QList<QHostAddress> AddressRange::addresses() const {
    QList<QHostAddress> result;
    for (quint64 address = first; address <= last; ++address)
        result += QHostAddress(static_cast<quint32>(address));
    return result;
}
