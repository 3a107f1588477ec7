/*
 * Checks how the main window restores its saved settings when it starts on a directory: defaults
 * on a first start, values saved with the Save buttons coming back after a restart, bad values
 * clamped or replaced, two-digit years read around an injected clock, and a restore whose writes
 * fail. Each test makes a Start on a temporary directory, sometimes after writing raw settings
 * bytes into it first. It then drives the controls with typeInto and press. Finally it checks the
 * controls, the presenter's boxes and errors, and the exact bytes of the files.
 */
#include "shell/Main.h"
#include "widgets/Controls.h"
#include "widgets/TComboBox.h"
#include "widgets/TLMDFileOpenEdit.h"
#include "widgets/TLMDSpinEdit.h"
#include "widgets/TMonthCalendar.h"
#include "widgets/TRxClock.h"

#include "support/ManualClock.h"
#include "support/PinnedSettings.h"
#include "support/StartedWindow.h"
#include "support/TestFiles.h"

#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>

namespace {

// The window started on a directory under the Hungarian-like settings above.
struct Start : StartedWindow {
    // The clock defaults to the system clock; only the clock test passes a ManualClock so the
    // shown time and the two-digit year window are fixed.
    explicit Start(const QString& directory, const Clock& clock = systemClock())
        : StartedWindow(directory, hungarianSettings(), clock) {}
};

} // namespace

class TestRestore : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void aFirstStartRestoresTheDefaults() {
        QTemporaryDir directory;
        Start start(directory.path());
        QVERIFY(start.started);
        QCOMPARE(start->IP_Edit->text(), "127.0.0.1");
        QCOMPARE(start->langCB->currentText(), "English");
        // With nothing saved the date is 1899-12-30 at midnight, the same value
        // theEmptyDateCannotBeSaved later refuses to save.
        QCOMPARE(start->Calendar->selectedDate(), QDate(1899, 12, 30));
        QCOMPARE(start->Idopont->dateTime(), QDateTime(QDate(1899, 12, 30), QTime(0, 0)));
        QCOMPARE(start->CD1->value(), 0);
        QCOMPARE(start->CD2->value(), 0);
        QCOMPARE(start->CD3->value(), 0);
        QCOMPARE(start->eleres->text(), "");
        QCOMPARE(start->PingTime->value(), 10);
        QCOMPARE(start->PingTime->suffix(), " minutes");
        QVERIFY(start.presenter.boxes.isEmpty());
        // The restore wrote back the language and the address it restored, and nothing else.
        QCOMPARE(fileBytes(directory.filePath("Languages.ini")), "[Settings]\r\nLanguage=English\r\n");
        // Both files use CRLF line ends, and the settings file holds only the IP key: no Time,
        // countdown or ping section is written by the restore.
        QCOMPARE(fileBytes(directory.filePath("TarnveilC.ini")), "[AutoShutdown]\r\nIP=127.0.0.1\r\n");
        // The list was filled before the restore made the English file.
        QCOMPARE(start->langCB->items(), QStringList{"Magyar"});
        QVERIFY(QFile::exists(directory.filePath("English.sml")));
    }

    void whatWasSavedComesBackAfterARestart() {
        QTemporaryDir directory;
        {
            Start start(directory.path());
            QVERIFY(start.started);
            // The page holding the controls is selected before typing, and each page has its own
            // Save button.
            start->Valasztas->setCurrentWidget(start->Kapcs);
            // The blanks around the address are saved as typed, then dropped when the address is
            // restored.
            QVERIFY(typeInto(start->IP_Edit, QStringLiteral("  server.example  ")));
            // Date and time are set on separate controls but saved as one Time key, "2026. 12. 24.
            // 18:05:00".
            start->Calendar->setSelectedDate(QDate(2026, 12, 24));
            start->Idopont->setTime(QTime(18, 5, 0));
            start.press(start->Save1);
            start->Valasztas->setCurrentWidget(start->CountDown);
            QVERIFY(typeInto(start->CD1, QStringLiteral("5")));
            QVERIFY(typeInto(start->CD2, QStringLiteral("30")));
            start.press(start->Save2);
            start->Valasztas->setCurrentWidget(start->IPing);
            // The expected file holds á and ő as single bytes (\xE1, \xF5), so the path is written
            // in an eight-bit encoding, not UTF-8, and still reads back as typed.
            QVERIFY(typeInto(start->eleres->lineEdit(), QStringLiteral("C:\\Munka fájlok\\őrző.bat")));
            QVERIFY(typeInto(start->PingTime, QStringLiteral("25")));
            start.press(start->Save3);
            // Typed but never saved: not kept.
            start->Valasztas->setCurrentWidget(start->CountDown);
            QVERIFY(typeInto(start->CD3, QStringLiteral("9")));
            // Second=0 in the file was written by Save2 before 9 was typed, and Save4 leaves that
            // section as it was, so CD3 restores 0.
            start.press(start->Save4);
            QVERIFY(start.presenter.boxes.isEmpty());
        }
        QCOMPARE(fileBytes(directory.filePath("TarnveilC.ini")),
                 "[AutoShutdown]\r\nIP=  server.example  \r\nTime=2026. 12. 24. 18:05:00\r\n"
                 "[AutoCountShutdown]\r\nHour=5\r\nMinute=30\r\nSecond=0\r\n"
                 "[AutoPingShutdown]\r\nPath=C:\\Munka f\xE1jlok\\\xF5rz\xF5.bat\r\nMinute=25\r\n");

        // The first window was destroyed at the end of the block above, so this start reads only
        // what reached the file.
        Start again(directory.path());

        QVERIFY(again.started);
        QCOMPARE(again->IP_Edit->text(), "server.example"); // blanks at the ends are gone
        QCOMPARE(again->Calendar->selectedDate(), QDate(2026, 12, 24));
        QCOMPARE(again->Idopont->dateTime(), QDateTime(QDate(2026, 12, 24), QTime(18, 5, 0)));
        QCOMPARE(again->CD1->value(), 5);
        QCOMPARE(again->CD2->value(), 30);
        QCOMPARE(again->CD3->value(), 0);
        QCOMPARE(again->eleres->text(), QStringLiteral("C:\\Munka fájlok\\őrző.bat"));
        QCOMPARE(again->PingTime->value(), 25);
    }

    // PingTime is kept within 1 to 60 and falls back to 10 when the value is not a number. Section
    // and key names match regardless of case, blanks around '=' are allowed, 0x1E is read as 30,
    // and lines may end in a bare LF. Hours clamp at 23 and seconds below zero become 0.
    void restoredValuesAreClampedOrFallBack_data() {
        QTest::addColumn<QByteArray>("settings");
        QTest::addColumn<QString>("control");
        QTest::addColumn<int>("value");
        QTest::newRow("interval 0") << QByteArray("[AutoPingShutdown]\nMinute=0") << "PingTime" << 1;
        QTest::newRow("interval 75") << QByteArray("[AutoPingShutdown]\nMinute=75") << "PingTime" << 60;
        QTest::newRow("interval not a number") << QByteArray("[AutoPingShutdown]\nMinute=ten") << "PingTime" << 10;
        QTest::newRow("interval in hex") << QByteArray("[autopingshutdown]\nminute = 0x1E") << "PingTime" << 30;
        QTest::newRow("hours 30") << QByteArray("[AutoCountShutdown]\nHour=30") << "CD1" << 23;
        QTest::newRow("negative seconds") << QByteArray("[AutoCountShutdown]\nSecond=-5") << "CD3" << 0;
    }
    void restoredValuesAreClampedOrFallBack() {
        QFETCH(QByteArray, settings);
        QFETCH(QString, control);
        QFETCH(int, value);
        QTemporaryDir directory;
        QVERIFY(writeFileBytes(directory.filePath("TarnveilC.ini"), settings));
        Start start(directory.path());
        QVERIFY(start.started);
        // The control is looked up by its object name from the data row.
        QCOMPARE(start->findChild<TLMDSpinEdit*>(control)->value(), value);
    }

    void unreadableDatesAndEmptyLanguagesAreTakenAsTheyAre() {
        QTemporaryDir directory;
        QVERIFY(
            writeFileBytes(directory.filePath("TarnveilC.ini"), "[AutoShutdown]\r\nTime=12/24/2026 6:05:00 PM\r\n"));
        QVERIFY(writeFileBytes(directory.filePath("Languages.ini"), "[Settings]\r\nLanguage=\r\n[]\r\nMins=perc\r\n"));
        Start start(directory.path());
        QVERIFY(start.started);
        // A Time that is not in the saved format falls back to the empty 1899-12-30 midnight value
        // instead of failing the start.
        QCOMPARE(start->Calendar->selectedDate(), QDate(1899, 12, 30));
        QCOMPARE(start->Idopont->time(), QTime(0, 0));
        // A present but empty language is restored as it is; "English" is only for a missing key.
        QCOMPARE(start->langCB->currentText(), "");
        // The Mins text comes from the section with an empty name, which matches the empty
        // language, so "perc" becomes the suffix.
        QCOMPARE(start->PingTime->suffix(), " perc");
    }

    // The window reads the date and time from the clock it was given: its clocks show that time, its calendar marks
    // that day, and a saved date with a two-digit year is read in the hundred years around that day's year.
    void theWindowReadsTheDateFromItsClock_data() {
        QTest::addColumn<QDateTime>("now");
        QTest::addColumn<QDate>("restored");
        // With the clock in 2026, 77 is read as 1977, since 2077 lies 51 years ahead; with the
        // clock in 2080 it is read as 2077, 3 years back, not 1977.
        QTest::newRow("2026") << QDateTime(QDate(2026, 3, 4), QTime(5, 6, 7)) << QDate(1977, 12, 24);
        QTest::newRow("2080") << QDateTime(QDate(2080, 11, 12), QTime(23, 58, 59)) << QDate(2077, 12, 24);
    }
    void theWindowReadsTheDateFromItsClock() {
        QFETCH(QDateTime, now);
        QFETCH(QDate, restored);
        QTemporaryDir directory;
        QVERIFY(writeFileBytes(directory.filePath("TarnveilC.ini"), "[AutoShutdown]\r\nTime=77. 12. 24. 18:05:00\r\n"));
        const ManualClock clock(now);
        Start start(directory.path(), clock);
        QVERIFY(start.started);
        QCOMPARE(start->Calendar->selectedDate(), restored);
        QCOMPARE(start->Idopont->dateTime(), QDateTime(restored, QTime(18, 5, 0)));
        // The calendar marks the clock's date, not the restored one.
        QCOMPARE(start->Calendar->markedToday(), now.date());
        const QString shown = now.toString(QStringLiteral("hh:mm:ss"));
        for (const TRxClock* shownClock : {start->RxClock1, start->RxClock2})
            QCOMPARE(shownClock->text(), shown);
    }

    void theEmptyDateCannotBeSaved() {
        QTemporaryDir directory;
        Start start(directory.path());
        QVERIFY(start.started);
        const QByteArray before = fileBytes(directory.filePath("TarnveilC.ini"));
        // The window still holds the empty date, so pressing Save1 reports the error and writes
        // nothing.
        start.press(start->Save1);
        QCOMPARE(start.presenter.errors(),
                 QStringList{QStringLiteral("You must be in ShowCheckbox mode to set to this date.")});
        // The file is byte for byte what the restore left, and the date control keeps its value.
        QCOMPARE(fileBytes(directory.filePath("TarnveilC.ini")), before);
        QCOMPARE(start->Idopont->dateTime(), QDateTime(QDate(1899, 12, 30), QTime(0, 0)));
    }

    void aRestoreThatCannotWriteStillShowsWhatWasSaved() {
        // The settings file holds what the user saved; the language list can no longer be written (a
        // directory in its place stops root too).
        QTemporaryDir directory;
        const QByteArray saved = "[AutoShutdown]\r\nIP=server.example\r\nTime=2026. 12. 24. 18:05:00\r\n"
                                 "[AutoCountShutdown]\r\nHour=5\r\nMinute=15\r\nSecond=7\r\n"
                                 "[AutoPingShutdown]\r\nPath=/srv/job.lock\r\nMinute=25\r\n";
        QVERIFY(writeFileBytes(directory.filePath("TarnveilC.ini"), saved));
        // A directory named Languages.ini makes every write of that file fail, whatever the user's
        // rights.
        QVERIFY(QDir(directory.path()).mkdir(QStringLiteral("Languages.ini")));
        Start start(directory.path());
        QVERIFY(start.started);
        // Exactly one error is shown, naming the full path of the file that could not be written.
        QCOMPARE(start.presenter.errors(),
                 QStringList{QStringLiteral("Unable to write to %1/Languages.ini.").arg(directory.path())});
        // Only the writes stopped: every saved value is shown, so a later save keeps it.
        QCOMPARE(start->IP_Edit->text(), "server.example");
        QCOMPARE(start->Idopont->dateTime(), QDateTime(QDate(2026, 12, 24), QTime(18, 5, 0)));
        QCOMPARE(start->Calendar->selectedDate(), QDate(2026, 12, 24));
        QCOMPARE(start->CD1->value(), 5);
        QCOMPARE(start->CD2->value(), 15);
        QCOMPARE(start->CD3->value(), 7);
        QCOMPARE(start->eleres->text(), "/srv/job.lock");
        QCOMPARE(start->PingTime->value(), 25);
        QCOMPARE(start->langCB->currentText(), "English");
        // The settings file is untouched, so the failure stopped the restore's writes and did not
        // empty or rewrite it.
        QCOMPARE(fileBytes(directory.filePath("TarnveilC.ini")), saved);
        // Waiting lets any pending or repeating timer run, so a second box would show up here if
        // one were raised.
        QTest::qWait(20);
        QCOMPARE(start.presenter.boxes.size(), 1); // the timer did not fire again
        // The window stays usable, and saving the countdown writes what was restored.
        QVERIFY(QDir(directory.path()).rmdir(QStringLiteral("Languages.ini")));
        start.press(start->Save2);
        QCOMPARE(start.presenter.boxes.size(), 1);
        QVERIFY(fileBytes(directory.filePath("TarnveilC.ini"))
                    .contains("[AutoCountShutdown]\r\nHour=5\r\nMinute=15\r\nSecond=7\r\n"));
    }
};

QTEST_MAIN(TestRestore)
#include "tst_restore.moc"
