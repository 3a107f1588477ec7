/*
 * Checks that the Commands functions turn actions, a clock time, a countdown and a file into the
 * text tokens for the link, each token ending in one blank. Each block is framed by START_n and
 * STOP_n tokens: n is 1 for time, 2 for countdown and 3 for file. The time cases pin the format
 * settings with pinnedSettings, so the expected text does not depend on the locale of the machine
 * running the test.
 */
#include "link/Commands.h"
#include "platform/FormatSettings.h"

#include "support/PinnedSettings.h"

#include <QTest>

using namespace Commands;

class TestCommands : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void actionTokens() {
        QCOMPARE(actionToken(Action::PowerOff), "0 ");
        QCOMPARE(actionToken(Action::Hibernate), "5 ");
        QCOMPARE(actionToken(Action::ShutDownMenu), "16 ");
        QCOMPARE(actionToken(Action::Emergency), "17 ");
        QCOMPARE(cancelToken(), "CANCEL ");
    }

    // Each row gives a date pattern, a time pattern and a separator, plus AM and PM designators
    // for 12-hour clocks. It also gives the date and time to format and the four tokens expected
    // back.
    void timeBlock_data() {
        QTest::addColumn<FormatSettings>("settings");
        QTest::addColumn<QDate>("date");
        QTest::addColumn<QTime>("time");
        QTest::addColumn<QStringList>("tokens");
        QTest::newRow("no blanks in the date")
            << pinnedSettings("M/d/yyyy", "H:mm:ss", '/') << QDate(2026, 3, 4) << QTime(7, 5, 9)
            << QStringList{"START_1 ", "3/4/2026 ", "7:05:09 ", "STOP_1 "};
        // With "yyyy. MM. dd.", the blanks after "2026." and "12." are inside the text, so each
        // becomes the escape shown. The date still stays one token.
        QTest::newRow("inner blanks escaped, outer ones trimmed")
            << pinnedSettings("yyyy. MM. dd.", "H:mm:ss", '.') << QDate(2026, 12, 17) << QTime(0, 0)
            << QStringList{"START_1 ", "2026.\\RS/12.\\RS/17. ", "0:00:00 ", "STOP_1 "};
        // The quoted blanks would give " 14 03 1990 ". The two end blanks are dropped and only the
        // two inner ones are escaped.
        QTest::newRow("blanks at the ends of the pattern")
            << pinnedSettings("' 'dd MM yyyy' '", "HH:mm:ss", '.') << QDate(1990, 3, 14) << QTime(23, 59, 59)
            << QStringList{"START_1 ", "14\\RS/03\\RS/1990 ", "23:59:59 ", "STOP_1 "};
        QTest::newRow("12-hour clock, designator after")
            << pinnedSettings("M/d/yyyy", "h:mm:ss AP", '/', "AM", "PM") << QDate(2004, 2, 7) << QTime(13, 30)
            << QStringList{"START_1 ", "2/7/2004 ", "1:30:00 PM ", "STOP_1 "};
        // At 0:05 a 12-hour clock reads 12:05 with the morning designator. The blank after the
        // designator stays inside the single time token.
        QTest::newRow("12-hour clock, designator first")
            << pinnedSettings("yyyy/M/d", "AP h:mm:ss", '/', "午前", "午後") << QDate(2004, 2, 7) << QTime(0, 5)
            << QStringList{"START_1 ", "2004/2/7 ", "午前 12:05:00 ", "STOP_1 "};
    }
    void timeBlock() {
        QFETCH(FormatSettings, settings);
        QFETCH(QDate, date);
        QFETCH(QTime, time);
        QFETCH(QStringList, tokens);
        QCOMPARE(Commands::timeBlock(date, time, settings), tokens);
    }

    void countdownAndFileBlocks() {
        QCOMPARE(countdownBlock(0, 30, 0), (QStringList{"START_2 ", "0 ", "30 ", "0 ", "STOP_2 "}));
        // Values pass through as given, a negative one included. Each value is its own token.
        QCOMPARE(countdownBlock(-1, 0, 59), (QStringList{"START_2 ", "-1 ", "0 ", "59 ", "STOP_2 "}));
        QCOMPARE(fileBlock("C:\\autoexec.bat", 10), (QStringList{"START_3 ", "C:\\autoexec.bat ", "10 ", "STOP_3 "}));
        // The path goes as typed: blanks inside and at the ends stay, an empty path is a lone blank.
        QCOMPARE(fileBlock(" C:\\My Files\\a b ", 1),
                 (QStringList{"START_3 ", " C:\\My Files\\a b  ", "1 ", "STOP_3 "}));
        QCOMPARE(fileBlock("", 60), (QStringList{"START_3 ", " ", "60 ", "STOP_3 "}));
    }
};

QTEST_GUILESS_MAIN(TestCommands)
#include "tst_commands.moc"
