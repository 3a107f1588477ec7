#pragma once

#include <QByteArray>
#include <QString>
#include <QStringView>

#include <optional>

// A network card's hardware address, as Wake-on-LAN needs it: six bytes.
class MacAddress {
public:
    static constexpr int length = 6;

    // Six two-digit hexadecimal bytes separated by ':' or by '-' (one kind throughout), either case:
    // "3c:52:82:aa:bb:cc", "3C-52-82-AA-BB-CC". Anything else, also blanks around it, is not one.
    static std::optional<MacAddress> parse(QStringView text);

    // No address: no bytes (what a table gives for a key it lacks).
    MacAddress() = default;

    QByteArray bytes() const { return m_bytes; }
    // "3c:52:82:aa:bb:cc".
    QString toString() const;

    bool operator==(const MacAddress&) const = default;

private:
    explicit MacAddress(QByteArray bytes)
        : m_bytes(std::move(bytes)) {}
    QByteArray m_bytes;
};
