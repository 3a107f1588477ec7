#include "server/ServerLog.h"

#include "support/ManualClock.h"

#include <QBuffer>
#include <QRegularExpression>
#include <QTest>

#include <memory>

namespace {

// A log into memory on a clock that stands still until the test moves it.
struct Log {
    ManualClock clock{QDateTime(QDate(2026, 3, 14), QTime(12, 0))};
    QBuffer buffer;
    std::unique_ptr<ServerLog> log;

    explicit Log(std::chrono::milliseconds summaryInterval = ServerLog::defaultSummaryInterval)
        : log(std::make_unique<ServerLog>(buffer, clock, summaryInterval)) {
        buffer.open(QIODevice::WriteOnly);
    }
    // The lines written so far, without their time stamps.
    QStringList lines() const {
        QStringList result;
        for (const QString& line : QString::fromUtf8(buffer.data()).split(u'\n', Qt::SkipEmptyParts))
            result.append(line.sliced(QStringLiteral("2026-03-14 12:00:00 ").size()));
        return result;
    }
    // The lines written so far with their time of day, "12:01:00 a".
    QStringList timedLines() const {
        QStringList result;
        for (const QString& line : QString::fromUtf8(buffer.data()).split(u'\n', Qt::SkipEmptyParts))
            result.append(line.sliced(QStringLiteral("2026-03-14 ").size()));
        return result;
    }
};

// Two lines that take turns, so that none repeats the one before.
QString alternating(int index) {
    return index % 2 == 0 ? QStringLiteral("127.0.0.1:5000 < 0 > Error: busy")
                          : QStringLiteral("127.0.0.1:5000 < 1 > Error: busy");
}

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

    // A flood that goes on for minutes writes the budget each minute and, when the minute has passed, how much more
    // there was; at the log's end the count of the last minute.
    void aSourceWritesItsBudgetAMinute() {
        Log log;
        const QString source = "127.0.0.1:5000";
        for (int minute = 0; minute < 3; ++minute) {
            for (int index = 0; index < 600; ++index) {
                log.log->write(alternating(index), source);
                if (index % 10 == 9)
                    log.clock.advance(1);
            }
        }
        log.log.reset();
        QStringList expected;
        for (int minute = 0; minute < 3; ++minute) {
            for (int index = 0; index < ServerLog::sourceLinesPerMinute; ++index)
                expected.append(QString("12:0%1:00 ").arg(minute) + alternating(index));
            // The first line of the next minute brings the count, and the last count comes when the log ends.
            expected.append(QString("12:0%1:00 127.0.0.1:5000: 590 more lines suppressed").arg(minute + 1));
        }
        QCOMPARE(log.timedLines(), expected);
    }

    // Past its budget every line of a source is counted as suppressed, repeats too: a repeat is counted as one only
    // when the line before it was written.
    void pastItsBudgetASourceRepeatsNothing() {
        Log log;
        const QString source = "127.0.0.1:5000";
        for (int index = 0; index < ServerLog::sourceLinesPerMinute; ++index)
            log.log->write(alternating(index), source);
        const QString lastWritten = log.lines().last();
        for (int index = 0; index < 5; ++index)
            log.log->write("127.0.0.1:5000 < 2 > Error: busy", source);
        for (int index = 0; index < 5; ++index)
            log.log->write(lastWritten, source);
        log.log.reset();
        const QStringList lines = log.lines();
        QCOMPARE(lines.size(), ServerLog::sourceLinesPerMinute + 1);
        QCOMPARE(lines.last(), "127.0.0.1:5000: 10 more lines suppressed");
    }

    // The count of a source that went quiet comes all the same: when the minute has passed, from the log's timer;
    // at once when the source closes; at the log's end.
    void aQuietSourceIsSummedUp_data() {
        QTest::addColumn<QString>("ending");
        QTest::newRow("the minute passes") << "timer";
        QTest::newRow("the source closes") << "close";
        QTest::newRow("the log ends") << "end";
    }
    void aQuietSourceIsSummedUp() {
        QFETCH(QString, ending);
        Log log(std::chrono::milliseconds(10));
        for (int index = 0; index < 25; ++index)
            log.log->write(alternating(index), "127.0.0.1:5000");
        QCOMPARE(log.lines().size(), ServerLog::sourceLinesPerMinute);
        const QString summary = "127.0.0.1:5000: 15 more lines suppressed";
        if (ending == "timer") {
            QTest::qWait(50); // the timer finds nothing due while the minute lasts
            QCOMPARE(log.lines().size(), ServerLog::sourceLinesPerMinute);
            log.clock.advance(60);
            QTRY_COMPARE(log.lines().last(), summary);
            QCOMPARE(log.log->trackedSources(), 0);
        } else if (ending == "close") {
            log.log->endSource("127.0.0.1:5000");
            QCOMPARE(log.lines().last(), summary);
            // Within its minute, the name that comes back has no budget left.
            log.log->write("127.0.0.1:5000 < 2 > Error: busy", "127.0.0.1:5000");
            log.log->endSource("127.0.0.1:5000");
            QCOMPARE(log.lines().last(), "127.0.0.1:5000: 1 more line suppressed");
        } else {
            log.log.reset();
            QCOMPARE(log.lines().last(), summary);
        }
        QCOMPARE(log.lines().count(summary), 1);
    }

    // A new minute begins a new budget, also when the clock was set back: a budget stays spent no longer than a minute.
    void theBudgetComesBackWithTheNextMinute_data() {
        QTest::addColumn<qint64>("seconds");
        QTest::newRow("59 s later") << qint64{59};
        QTest::newRow("a minute later") << qint64{60};
        QTest::newRow("the clock set back an hour") << qint64{-3600};
    }
    void theBudgetComesBackWithTheNextMinute() {
        QFETCH(qint64, seconds);
        Log log;
        for (int index = 0; index < 20; ++index)
            log.log->write(alternating(index), "127.0.0.1:5000");
        log.clock.advance(seconds);
        log.log->write("127.0.0.1:5000 < 2 > Error: busy", "127.0.0.1:5000");
        const QStringList lines = log.lines();
        if (seconds == 59) {
            QCOMPARE(lines.size(), ServerLog::sourceLinesPerMinute);
        } else {
            QCOMPARE(lines.size(), ServerLog::sourceLinesPerMinute + 2);
            QCOMPARE(lines.sliced(ServerLog::sourceLinesPerMinute),
                     (QStringList{"127.0.0.1:5000: 10 more lines suppressed", "127.0.0.1:5000 < 2 > Error: busy"}));
        }
    }

    void sourcesHaveBudgetsOfTheirOwn() {
        Log log;
        for (int index = 0; index < 40; ++index) {
            const QString source = index % 2 == 0 ? "127.0.0.1:5000" : "127.0.0.2:6000";
            log.log->write(QString("%1 < %2 > Error: busy").arg(source).arg(index), source);
        }
        log.log.reset();
        const QStringList lines = log.lines();
        QCOMPARE(lines.size(), 2 * ServerLog::sourceLinesPerMinute + 2);
        QCOMPARE(lines.filter(QRegularExpression("^127.0.0.1:5000 < ")).size(), ServerLog::sourceLinesPerMinute);
        QCOMPARE(lines.filter(QRegularExpression("^127.0.0.2:6000 < ")).size(), ServerLog::sourceLinesPerMinute);
        QVERIFY(lines.contains("127.0.0.1:5000: 10 more lines suppressed"));
        QVERIFY(lines.contains("127.0.0.2:6000: 10 more lines suppressed"));
    }

    // What the server decides or does is written however much its source has sent, and a repeat is still counted.
    void linesWithoutASourceAreAlwaysWritten() {
        Log log;
        const QString source = "companion of uid 1000 (alice)";
        for (int index = 0; index < 100; ++index)
            log.log->write(QString("refused to cancel the shut-down (warning %1) for uid 1000 (alice)").arg(index),
                           source);
        // An empty source is none.
        for (int index = 0; index < 100; ++index) {
            const QString started = QString("started systemctl lock-sessions (process %1)").arg(index);
            index % 2 == 0 ? log.log->write(started) : log.log->write(started, QString());
        }
        log.log->write("warning 100: uid 1000 (alice) cancelled the shut-down");
        log.log->write("warning 100: uid 1000 (alice) cancelled the shut-down", source);
        log.log.reset();
        const QStringList lines = log.lines();
        QCOMPARE(lines.filter("refused").size(), ServerLog::sourceLinesPerMinute);
        QCOMPARE(lines.filter("started").size(), 100);
        QCOMPARE(lines.sliced(lines.size() - 3),
                 (QStringList{"warning 100: uid 1000 (alice) cancelled the shut-down", "last message repeated once",
                              "companion of uid 1000 (alice): 90 more lines suppressed"}));
    }

    // Connecting again and again from new ports makes new sources: beyond maxTrackedSources they share one budget,
    // and every source is forgotten once its minute has passed.
    void theSourcesTrackedAreBounded() {
        Log log;
        const int sources = 5000;
        for (int index = 0; index < sources; ++index) {
            const QString source = QString("127.0.0.1:%1").arg(1024 + index);
            log.log->write(source + " < 0 > Error: busy", source);
            QVERIFY(log.log->trackedSources() <= ServerLog::maxTrackedSources);
        }
        QCOMPARE(log.log->trackedSources(), ServerLog::maxTrackedSources);
        const qsizetype others = sources - ServerLog::maxTrackedSources;
        QCOMPARE(log.lines().size(), ServerLog::maxTrackedSources + ServerLog::sourceLinesPerMinute);

        log.clock.advance(60);
        log.log->writeDueSummaries();
        QCOMPARE(log.log->trackedSources(), 0);
        QCOMPARE(log.lines().last(),
                 QString("other sources: %1 more lines suppressed").arg(others - ServerLog::sourceLinesPerMinute));
        // A source that comes now has a budget of its own again.
        log.log->write("127.0.0.1:9999 < 0 > Error: busy", "127.0.0.1:9999");
        QCOMPARE(log.lines().last(), "127.0.0.1:9999 < 0 > Error: busy");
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
