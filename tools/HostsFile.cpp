/*
 * Splits a --hosts file into lines, cuts comments, and turns each remaining line into an Entry
 * carrying its 1-based line number, throwing at the first line that does not fit.
 */
#include "tools/HostsFile.h"

#include "platform/Errors.h"

#include <QRegularExpression>

QList<HostsFile::Entry> HostsFile::parse(const QString& text, const QString& fileName) {
    static const QRegularExpression blanks(QStringLiteral("[ \\t]+"));
    // Any of the line ends editors write: LF, CR LF, or CR alone.
    static const QRegularExpression lineEnd(QStringLiteral("\\r\\n|\\r|\\n"));
    QList<Entry> entries;
    // Blank and comment lines are counted too, so each number matches the file's line.
    int number = 0;
    for (QString line : text.split(lineEnd)) {
        ++number;
        // A "#" anywhere ends the line: "lab-07 # spare" keeps "lab-07".
        if (const qsizetype comment = line.indexOf(u'#'); comment >= 0)
            line.truncate(comment);
        const QStringList words = line.trimmed().split(blanks, Qt::SkipEmptyParts);
        if (words.isEmpty())
            continue;
        const QString where = QStringLiteral("%1:%2").arg(fileName).arg(number);
        if (words.size() > 2)
            throw Exception(
                QStringLiteral("%1: \"%2\" is more than a host and its MAC address").arg(where, line.trimmed()));
        // The host is kept as written; only the MAC address is checked here.
        Entry entry{words[0], std::nullopt, number};
        if (words.size() == 2) {
            entry.mac = MacAddress::parse(words[1]);
            if (!entry.mac)
                throw Exception(
                    QStringLiteral("%1: \"%2\" is not a MAC address (such as 3c:52:82:aa:bb:cc)").arg(where, words[1]));
        }
        entries += entry;
    }
    return entries;
}
