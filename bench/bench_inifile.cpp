/*
 * Times reads and writes of single keys through IniFile on a fixed settings file. init rewrites
 * that file before every benchmark function, so each one starts from the same bytes. The data rows
 * cover a hit, a later section, a missing key and a missing section. Each function checks its last
 * result after the loop, so a benchmark that read or wrote the wrong value fails instead of
 * reporting a time.
 */
#include "settings/IniFile.h"

#include "platform/AnsiCodec.h"
#include "platform/FormatSettings.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include "support/PinnedSettings.h"

// Reads and writes of one key in a settings file of 50 keys (5 sections of 10), laid out as the
// program writes its own: CR LF lines in the ANSI code page. Every call opens, parses and closes the
// file; every write replaces it atomically, so writes include the system's sync to disk.
namespace {

constexpr int sectionCount = 5;
constexpr int keysPerSection = 10;

// One codec is built on first use and shared by every IniFile here; a function-local static
// outlives each of them.
const AnsiCodec& cp1250() {
    static const AnsiCodec codec(1250);
    return codec;
}

// For each section this writes ten KeyN lines with the value section*100+key, then Number, Time
// and a blank line. For example, Section4 Key9 gives "value 409 of a typical length", and Section3
// Number gives 3*37 = 111.
QByteArray settingsFileBytes() {
    QByteArray bytes;
    for (int section = 0; section < sectionCount; ++section) {
        bytes += "[Section" + QByteArray::number(section) + "]\r\n";
        for (int key = 0; key < keysPerSection; ++key)
            bytes += "Key" + QByteArray::number(key) + "=value " + QByteArray::number(section * 100 + key) +
                     " of a typical length\r\n";
        bytes += "Number=" + QByteArray::number(section * 37) + "\r\n";
        // For section 2 this yields "2024. 03. 12. 12:34:56", which readDateTime expects as 12
        // March 2024, 12:34:56.
        bytes += "Time=2024. 03. 1" + QByteArray::number(section) + ". 12:34:56\r\n";
        bytes += "\r\n";
    }
    return bytes;
}

} // namespace

class BenchIniFile : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() {
        QVERIFY(m_directory.isValid());
        m_path = m_directory.filePath("TarnveilC.ini");
    }

    void init() {
        // Every measurement starts from the same file, whatever the one before wrote.
        QFile file(m_path);
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        const QByteArray bytes = settingsFileBytes();
        // Comparing the written count makes a short write fail the function rather than time a
        // truncated file.
        QCOMPARE(file.write(bytes), bytes.size());
    }

    void readKey_data() {
        QTest::addColumn<QString>("section");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("expected");
        QTest::newRow("first key") << "Section0"
                                   << "Key0"
                                   << "value 0 of a typical length";
        QTest::newRow("last section") << "Section4"
                                      << "Key9"
                                      << "value 409 of a typical length";
        // The missing rows time the fallback path, where a full parse finds no match and the
        // default is returned.
        QTest::newRow("missing key") << "Section4"
                                     << "Absent"
                                     << "default";
        QTest::newRow("missing section") << "Absent"
                                         << "Key0"
                                         << "default";
    }
    void readKey() {
        QFETCH(QString, section);
        QFETCH(QString, key);
        QFETCH(QString, expected);
        // The file object is built outside QBENCHMARK, so only the read call is timed.
        const IniFile file(m_path, cp1250());
        QString value;
        QBENCHMARK {
            value = file.readString(section, key, QStringLiteral("default"));
        }
        QCOMPARE(value, expected);
    }

    void readInteger() {
        const IniFile file(m_path, cp1250());
        int value = 0;
        QBENCHMARK {
            value = file.readInteger(QStringLiteral("Section3"), QStringLiteral("Number"), -1);
        }
        QCOMPARE(value, 3 * 37);
    }

    void readDateTime() {
        const IniFile file(m_path, cp1250());
        const FormatSettings settings = hungarianSettings();
        const QDate today(2024, 3, 1);
        QDateTime value;
        QBENCHMARK {
            value = file.readDateTime(QStringLiteral("Section2"), QStringLiteral("Time"), QDateTime(), settings, today);
        }
        QCOMPARE(value, QDateTime(QDate(2024, 3, 12), QTime(12, 34, 56)));
    }

    void writeKey_data() {
        QTest::addColumn<QString>("section");
        QTest::addColumn<QString>("key");
        QTest::newRow("existing key") << "Section2"
                                      << "Key5";
        // Time in Section4 is the last key line of the file, followed only by its blank line.
        QTest::newRow("last key of the file") << "Section4"
                                              << "Time";
    }
    void writeKey() {
        QFETCH(QString, section);
        QFETCH(QString, key);
        const IniFile file(m_path, cp1250());
        // A different value each time, so every write really changes the file.
        int round = 0;
        QBENCHMARK {
            file.writeString(section, key, QStringLiteral("written %1").arg(++round));
        }
        QCOMPARE(file.readString(section, key, QString()), QStringLiteral("written %1").arg(round));
    }

private:
    QTemporaryDir m_directory;
    QString m_path;
};

QTEST_GUILESS_MAIN(BenchIniFile)
#include "bench_inifile.moc"
