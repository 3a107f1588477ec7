#pragma once

#include <QHostAddress>
#include <QList>
#include <QStringView>

// The IPv4 addresses a scan tries: a subnet ("192.168.1.0/24"), a range ("192.168.1.10-192.168.1.50" or
// "192.168.1.10-50") or one address.
struct AddressRange {
    // A /22: a few rooms of computers. More needs --force, so that a slip of the keyboard does not scan a city.
    static constexpr quint32 largestWithoutForce = 1024;

    // Throws Exception with a one-line message for what is not one of the forms above, and for a range of
    // more than largestWithoutForce addresses unless force is set.
    static AddressRange parse(QStringView text, bool force);

    // In order. A subnet of more than two addresses leaves out its network and broadcast addresses, which are
    // no computer's.
    QList<QHostAddress> addresses() const;

    quint32 first = 0;
    quint32 last = 0;
};
