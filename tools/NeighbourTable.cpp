#include "tools/NeighbourTable.h"

#include <QFile>
#include <QHostAddress>
#include <QRegularExpression>

namespace NeighbourTable {

QHash<QString, MacAddress> parse(const QString& text) {
    static const QRegularExpression blanks(QStringLiteral("\\s+"));
    static const QByteArray zeros(MacAddress::length, '\0');
    QHash<QString, MacAddress> table;
    const QStringList lines = text.split(u'\n');
    for (qsizetype i = 1; i < lines.size(); ++i) { // the first line is the heading
        const QStringList fields = lines[i].split(blanks, Qt::SkipEmptyParts);
        if (fields.size() < 4 || QHostAddress(fields[0]).protocol() != QAbstractSocket::IPv4Protocol)
            continue;
        bool ok = false;
        const uint flags = fields[2].toUInt(&ok, 0); // "0x2"
        const std::optional<MacAddress> mac = MacAddress::parse(fields[3]);
        if (ok && flags != 0 && mac && mac->bytes() != zeros)
            table.insert(fields[0], *mac);
    }
    return table;
}

QHash<QString, MacAddress> read(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    // The kernel's table is small; a file standing in for it is read up to a bound all the same.
    return parse(QString::fromLatin1(file.read(1 << 20)));
}

} // namespace NeighbourTable
