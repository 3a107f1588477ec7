#pragma once

#include "tools/MacAddress.h"
#include "tools/PortScan.h"
#include "tools/SendRequest.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>

#include <cstdio>

class FileWriter;

// What tarnveil-send prints of --scan: a line for each address that accepted (address, name, MAC address;
// tab-separated with "-" where unknown, or a JSON object with --json), the count on the error output (in JSON, a
// summary object last), and the --write-hosts file.
class ScanOutput {
public:
    ScanOutput(const SendRequest& request, std::FILE* out, std::FILE* err);

    // neighbours: the system's neighbour table, for the MAC addresses. The file is written through writer, whole
    // or not at all, and only when something was found. Returns the exit code: 0 found, 2 the file could not be
    // written, 3 nothing found.
    int finish(const QList<PortScan::Found>& found, const QHash<QString, MacAddress>& neighbours,
               const FileWriter& writer);

    // The hosts file of what was found: a heading, then "ADDRESS[:PORT] [MAC]" a line, followed by the name as a
    // comment. A line without a MAC address is one that "wake" skips. port: left out where it is the default.
    static QString hostsFileText(const QList<PortScan::Found>& found, const QHash<QString, MacAddress>& neighbours,
                                 const QString& range, quint16 port, const QDateTime& when);

private:
    void printError(const QString& message);

    bool m_json;
    QString m_range;
    quint16 m_port;
    qsizetype m_addresses;
    QString m_writeHostsPath;
    std::FILE* m_out;
    std::FILE* m_err;
};
