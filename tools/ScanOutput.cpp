/*
 * Prints what a port scan found and optionally saves it as a hosts file. finish writes one line
 * per accepted address to m_out, with the MAC address taken from the neighbour table by the
 * address's text. It then settles the exit code, writes the file through the FileWriter only when
 * something was found, and ends with a summary. In JSON mode the summary is a JSON object on
 * m_out; otherwise it is a count line on m_err. hostsFileText is static, so the file's content can
 * be built without an instance.
 */
#include "tools/ScanOutput.h"

#include "protocol/Port.h"
#include "settings/FileWriter.h"

#include <QJsonDocument>
#include <QJsonObject>

ScanOutput::ScanOutput(const SendRequest& request, std::FILE* out, std::FILE* err)
    : m_json(request.json)
    , m_range(request.scanText)
    , m_port(request.scanPort)
    , m_addresses(qsizetype(request.scanRange.last) - request.scanRange.first + 1)
    , m_writeHostsPath(request.writeHostsPath)
    , m_out(out)
    , m_err(err) {}

int ScanOutput::finish(const QList<PortScan::Found>& found, const QHash<QString, MacAddress>& neighbours,
                       const FileWriter& writer) {
    for (const PortScan::Found& one : found) {
        const QString address = one.address.toString();
        // An address missing from the table gives a default MacAddress, which has no bytes. Its
        // text is then shown as "-" or as an empty "mac".
        const QString mac = neighbours.value(address).toString();
        QString text;
        if (m_json) {
            const QJsonObject line{
                {QStringLiteral("address"), address}, {QStringLiteral("name"), one.name}, {QStringLiteral("mac"), mac}};
            text = QString::fromUtf8(QJsonDocument(line).toJson(QJsonDocument::Compact));
        } else {
            const auto orDash = [](const QString& field) { return field.isEmpty() ? QStringLiteral("-") : field; };
            text = address + u'\t' + orDash(one.name) + u'\t' + orDash(mac);
        }
        std::fputs(qUtf8Printable(text + u'\n'), m_out);
    }
    std::fflush(m_out);

    // Starts as 3 when nothing accepted and 0 otherwise. A failed write below turns it into 2.
    int exitCode = found.isEmpty() ? 3 : 0;
    QString written;
    // With nothing found, the file is never touched, so a scan that found nothing leaves an
    // earlier hosts file intact.
    if (!m_writeHostsPath.isEmpty() && !found.isEmpty()) {
        const QString text = hostsFileText(found, neighbours, m_range, m_port, QDateTime::currentDateTimeUtc());
        if (writer.replace(m_writeHostsPath, text.toUtf8())) {
            written = QStringLiteral("; wrote %1").arg(m_writeHostsPath);
        } else {
            printError(QStringLiteral("--write-hosts: cannot write %1").arg(m_writeHostsPath));
            exitCode = 2;
        }
    } else if (!m_writeHostsPath.isEmpty()) {
        written = QStringLiteral("; %1 left as it was").arg(m_writeHostsPath);
    }

    if (m_json) {
        // The summary comes after all result lines on the same stream, so a reader can treat the
        // last object as the summary.
        const QJsonObject summary{{QStringLiteral("addresses"), int(m_addresses)},
                                  {QStringLiteral("found"), int(found.size())},
                                  {QStringLiteral("port"), int(m_port)},
                                  {QStringLiteral("exit"), exitCode}};
        std::fputs(qUtf8Printable(QString::fromUtf8(QJsonDocument(summary).toJson(QJsonDocument::Compact)) + u'\n'),
                   m_out);
        std::fflush(m_out);
    } else {
        // For example: "3 of 256 addresses accept connections on port 4000; wrote hosts.txt", or
        // with "; hosts.txt left as it was".
        printError(QStringLiteral("%1 of %2 addresses accept connections on port %3%4")
                       .arg(found.size())
                       .arg(m_addresses)
                       .arg(m_port)
                       .arg(written));
    }
    return exitCode;
}

QString ScanOutput::hostsFileText(const QList<PortScan::Found>& found, const QHash<QString, MacAddress>& neighbours,
                                  const QString& range, quint16 port, const QDateTime& when) {
    // The two-argument arg() fills %2 with the range and %3 with the time, in that order.
    QString text = QStringLiteral("# Tarnveil servers that accepted connections on port %1 in %2, %3\n"
                                  "# HOST [MAC] a line, as tarnveil-send --hosts reads it; the name follows \"#\".\n"
                                  "# wake skips a line without a MAC address (not in the neighbour table).\n")
                       .arg(port)
                       .arg(range, when.toString(Qt::ISODate));
    for (const PortScan::Found& one : found) {
        QString line = one.address.toString();
        if (port != Protocol::defaultPort)
            line += QStringLiteral(":%1").arg(port);
        if (const QString mac = neighbours.value(one.address.toString()).toString(); !mac.isEmpty())
            line += u' ' + mac;
        if (!one.name.isEmpty())
            line += QStringLiteral("  # ") + one.name;
        text += line + u'\n';
    }
    return text;
}

void ScanOutput::printError(const QString& message) {
    // The fixed prefix names the program on every error line, the same as in SendOutput.
    std::fputs(qUtf8Printable(QStringLiteral("tarnveil-send: ") + message + u'\n'), m_err);
    std::fflush(m_err);
}
