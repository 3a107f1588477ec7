/*
 * Checks the tokens that Commands builds for the client to send. Each token ends in a single
 * blank. An action is its number, and time, countdown and file blocks are framed by START_n and
 * STOP_n tokens. Time tokens are formatted from pinnedSettings, given per row with date and time
 * patterns, a date separator and optional designators.
 */
#include "platform/FormatSettings.h"
#include "protocol/Commands.h"

#include "support/PinnedSettings.h"

#include <QTest>

using namespace Commands;

class TestCommands : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void actionTokens() {
        // Each action token is its code followed by a blank; CANCEL is a word with the same
        // trailing blank.
        QCOMPARE(actionToken(Action::PowerOff), "0 ");
        QCOMPARE(actionToken(Action::Hibernate), "5 ");
        QCOMPARE(actionToken(Action::ShutDownMenu), "16 ");
        QCOMPARE(actionToken(Action::Emergency), "17 ");
        QCOMPARE(cancelToken(), "CANCEL ");
    }

    void timeBlock_data() {
        QTest::addColumn<FormatSettings>("settings");
        QTest::addColumn<QDate>("date");
        QTest::addColumn<QTime>("time");
        QTest::addColumn<QStringList>("tokens");
        // The block is always START_1, the date's token, the time's token and STOP_1; date and time in ISO form.
        const auto row = [](const char* name, const FormatSettings& settings, const char* date, const char* time,
                            const QString& dateToken, const QString& timeToken) {
            QTest::newRow(name) << settings << QDate::fromString(date, Qt::ISODate)
                                << QTime::fromString(time, Qt::ISODate)
                                << QStringList{"START_1 ", dateToken, timeToken, "STOP_1 "};
        };
        const FormatSettings us24 = pinnedSettings("M/d/yyyy", "H:mm:ss", '/');
        const FormatSettings hu = pinnedSettings("yyyy. MM. dd.", "H:mm:ss", '.');
        const FormatSettings quoted = pinnedSettings("' 'dd MM yyyy' '", "HH:mm:ss", '.');
        const FormatSettings us12 = pinnedSettings("M/d/yyyy", "h:mm:ss AP", '/', "AM", "PM");
        const FormatSettings ja = pinnedSettings("yyyy/M/d", "AP h:mm:ss", '/', "午前", "午後");
        row("no blanks in the date", us24, "2026-03-04", "07:05:09", "3/4/2026 ", "7:05:09 ");
        // The date pattern's inner blanks become \RS/, and the blank at the end of the token is
        // the separator.
        row("inner blanks escaped, outer trimmed", hu, "2026-12-17", "00:00", "2026.\\RS/12.\\RS/17. ", "0:00:00 ");
        // The quoted blanks at both ends of the pattern are trimmed; only the inner blanks are
        // escaped.
        row("blanks at the ends of the pattern", quoted, "1990-03-14", "23:59:59", "14\\RS/03\\RS/1990 ", "23:59:59 ");
        row("12-hour clock, designator after", us12, "2004-02-07", "13:30", "2/7/2004 ", "1:30:00 PM ");
        // The designator comes first because the pattern puts AP first; 00:05 on a 12-hour clock
        // reads 12:05.
        row("12-hour clock, designator first", ja, "2004-02-07", "00:05", "2004/2/7 ", "午前 12:05:00 ");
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
        // A negative hour is written as given, with its sign.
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
