#include "server/ServerLog.h"

#include "ManualClock.h"

#include <QBuffer>
#include <QTest>

#include <memory>

namespace {

// A log into memory on a clock that stands still until the test moves it.
struct Log {
    ManualClock clock{QDateTime(QDate(2026, 3, 14), QTime(12, 0))};
    QBuffer buffer;
    std::unique_ptr<ServerLog> log = std::make_unique<ServerLog>(buffer, clock);

    Log() { buffer.open(QIODevice::WriteOnly); }
    // The lines written so far, without their time stamps.
    QStringList lines() const {
        QStringList result;
        for (const QString& line : QString::fromUtf8(buffer.data()).split(u'\n', Qt::SkipEmptyParts))
            result.append(line.sliced(QStringLiteral("2026-03-14 12:00:00 ").size()));
        return result;
    }
};

} // namespace

class TestServerLog : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void repeatedLinesAreCounted_data() {
        QTest::addColumn<QStringList>("written");
        QTest::addColumn<QStringList>("logged");
        QTest::newRow("no repeat") << QStringList{"a", "b", "a"} << QStringList{"a", "b", "a"};
        QTest::newRow("a repeat, then another line")
            << QStringList{"a", "a", "a", "b"} << QStringList{"a", "last message repeated 2 times", "b"};
        QTest::newRow("one repeat") << QStringList{"a", "a", "b", "b"}
                                    << QStringList{"a", "last message repeated once", "b",
                                                   "last message repeated once"};
        QTest::newRow("repeats counted when the log ends")
            << QStringList{"a", "a", "a"} << QStringList{"a", "last message repeated 2 times"};
        QTest::newRow("lines that differ only after the cut are the same line")
            << QStringList{QString(400, u'x') + u'1', QString(400, u'x') + u'2'}
            << QStringList{QString(300, u'x') + "... (401 characters)", "last message repeated once"};
    }
    void repeatedLinesAreCounted() {
        QFETCH(QStringList, written);
        QFETCH(QStringList, logged);
        Log log;
        for (const QString& line : written)
            log.log->write(line);
        log.log.reset();
        QCOMPARE(log.lines(), logged);
    }

    // A flood that goes on shows in the log while it lasts, not only when it ends.
    void aLongRepeatIsSummedUpAtIntervals() {
        Log log;
        log.log->write("a");
        for (int second = 1; second <= 65; ++second) {
            log.clock.advance(1);
            log.log->write("a");
        }
        QCOMPARE(log.lines(), (QStringList{"a", "last message repeated 30 times", "last message repeated 30 times"}));
    }

    void aLineIsCutToAFewHundredCharacters() {
        Log log;
        log.log->write(QString(1'000'000, u'x'));
        const QStringList lines = log.lines();
        QCOMPARE(lines.size(), 1);
        QVERIFY(lines[0].size() <= ServerLog::maxLineLength + 30);
        QVERIFY(lines[0].endsWith("... (1000000 characters)"));
    }
};

QTEST_GUILESS_MAIN(TestServerLog)
#include "tst_serverlog.moc"
