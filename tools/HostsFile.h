#pragma once

#include "tools/MacAddress.h"

#include <QList>
#include <QString>

#include <optional>

// A --hosts file: one computer a line, its host first (HOST, HOST:PORT, [IPv6]:PORT or ssh:[USER@]HOST[:PORT],
// see SendRequest::targetOf), then, for waking it, its network card's MAC address ("lab-07 3c:52:82:aa:bb:cc").
// Blank lines and what follows "#" are ignored.
struct HostsFile {
    struct Entry {
        QString host;
        std::optional<MacAddress> mac;
        int line = 0; // from 1
        bool operator==(const Entry&) const = default;
    };

    // fileName names the file in messages. Throws Exception naming the file and line for a line with a
    // second word that is not a MAC address, or with more than two words.
    static QList<Entry> parse(const QString& text, const QString& fileName);
};
