#pragma once

#include "tools/MacAddress.h"

#include <QHash>
#include <QString>

// The system's table of the IPv4 neighbours it has talked to lately, with their MAC addresses: what a scan
// can tell about a computer besides its open port.
namespace NeighbourTable {

// The kernel's table as /proc/net/arp shows it: a heading, then "IP HW-type Flags HW-address Mask Device" a
// line. Entries still being resolved (flags 0x0, or an address of zeros) are left out.
QHash<QString, MacAddress> parse(const QString& text);

// Reads the table from path (the kernel's own by default); an unreadable table is an empty one.
QHash<QString, MacAddress> read(const QString& path = QStringLiteral("/proc/net/arp"));

} // namespace NeighbourTable
