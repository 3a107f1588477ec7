/*
 * Tests the shut-down scheduler against a hand-moved clock, so that no test waits on real time.
 * Each test builds a Fixture, asks for a shut-down by date and time, by countdown or by watching a
 * file, then moves the clock in exact steps. After each step it counts the due, warning and
 * warningEnded signals. Replies are compared word for word, so a change to any reply text must be
 * matched here. The warning tests trace how a warning time moves the warning and, for short or
 * late schedules, the shut-down itself.
 */
#include "server/Scheduler.h"

#include "support/ManualClock.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include "support/PinnedSettings.h"
#include "support/TestFiles.h"

#include <cerrno>
#include <cstring>

#include <unistd.h>

namespace {

// Every expected reply is worked out from this noon: for example, 13:30:00 on this day is "in 1 h
// 30 min".
const QDateTime start(QDate(2026, 3, 14), QTime(12, 0));

// A scheduler on a clock that stands at `start`, and the shut-downs it has fired.
struct Fixture {
    // Members are built in declaration order, so the clock exists before the scheduler's
    // constructor receives it.
    ManualClock clock{start};
    Scheduler scheduler;
    // The spies are connected as the fixture is made, so they also count signals sent from inside
    // a scheduling call.
    QSignalSpy due{&scheduler, &Scheduler::due};
    QSignalSpy warned{&scheduler, &Scheduler::warning};
    QSignalSpy warningsEnded{&scheduler, &Scheduler::warningEnded};

    // By default, dates are written as in "2026. 03. 14.", the form most tests pass to scheduleAt.
    explicit Fixture(const FormatSettings& settings = hungarianSettings())
        : scheduler(clock, settings) {}
    // Moves the clock on and lets the scheduler look at it.
    void advance(qint64 seconds) {
        clock.advance(seconds);
        // Calling check makes the scheduler react at once to the new time instead of waiting for
        // its own timer; advance(0) lets it look without time passing.
        scheduler.check();
    }
};

} // namespace

class TestScheduler : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void readsDatesAndTimesWithTheRegionalSettings_data() {
        QTest::addColumn<FormatSettings>("settings");
        QTest::addColumn<QString>("date");
        QTest::addColumn<QString>("time");
        QTest::addColumn<QString>("reply");
        const auto row = [](const char* tag, const FormatSettings& settings, const QString& date, const QString& time,
                            const QString& reply) { QTest::newRow(tag) << settings << date << time << reply; };
        // The reply repeats the date and time as the client wrote them.
        const auto scheduled = [&](const char* tag, const FormatSettings& settings, const QString& date,
                                   const QString& time, const QString& left) {
            // The countdown text drops zero units: 13:30:00 minus noon gives "1 h 30 min", not "0
            // d 1 h 30 min 0 s".
            row(tag, settings, date, time, "Shut-down scheduled for " + date + ' ' + time + " (in " + left + ").");
        };
        const auto past = [&](const char* tag, const QString& date, const QString& time) {
            row(tag, hungarianSettings(), date, time,
                "Error: " + date + ' ' + time + " is in the past; nothing scheduled.");
        };
        const auto notADate = [&](const char* tag, const QString& date, const QString& time) {
            row(tag, hungarianSettings(), date, time,
                "Error: \"" + date + ' ' + time +
                    "\" is not a date and time in this server's regional format (such as 2026. 03. 14. 12:00:00); "
                    "nothing scheduled.");
        };
        // A pinned 12-hour format with AM/PM: 1:05:00 PM is 13:05, which is 1 h 5 min after start.
        const FormatSettings us = pinnedSettings("M/d/yyyy", "h:mm:ss AP", u'/', "AM", "PM");
        scheduled("later today", hungarianSettings(), "2026. 03. 14.", "13:30:00", "1 h 30 min");
        // Two days and one second ahead: the zero hours and minutes are left out of "2 d 1 s".
        scheduled("days ahead", hungarianSettings(), "2026. 03. 16.", "12:00:01", "2 d 1 s");
        scheduled("12-hour clock", us, "3/14/2026", "1:05:00 PM", "1 h 5 min");
        past("an hour ago", "2026. 03. 14.", "11:00:00");
        // A time equal to the clock's time counts as past, so only a strictly later time is
        // accepted.
        past("this very second", "2026. 03. 14.", "12:00:00");
        // A date that is valid in another format is refused when it does not match the server's
        // own settings.
        notADate("another region's date", "3/14/2026", "1:05:00 PM");
        notADate("empty", "", "");
    }
    void readsDatesAndTimesWithTheRegionalSettings() {
        QFETCH(FormatSettings, settings);
        QFETCH(QString, date);
        QFETCH(QString, time);
        QFETCH(QString, reply);
        Fixture fixture(settings);
        QCOMPARE(fixture.scheduler.scheduleAt(date, time), reply);
        // A schedule is pending exactly when the reply is not an error.
        QCOMPARE(fixture.scheduler.isPending(), !reply.startsWith("Error"));
    }

    void firesAtTheTimeAndOnlyOnce() {
        Fixture fixture;
        fixture.scheduler.scheduleAt("2026. 03. 14.", "13:30:00");
        // 90 * 60 - 1 = 5399 s, one second before 13:30:00, so nothing may fire yet.
        fixture.advance(90 * 60 - 1);
        QCOMPARE(fixture.due.count(), 0);
        fixture.advance(1);
        QCOMPARE(fixture.due.count(), 1);
        // The due signal carries a reason, and for a fixed time that reason names the time.
        QVERIFY(fixture.due.first().first().toString().contains("13:30:00"));
        QVERIFY(!fixture.scheduler.isPending());
        // An hour later there is still only one signal: firing clears the schedule.
        fixture.advance(3600);
        QCOMPARE(fixture.due.count(), 1);
    }

    void countdowns_data() {
        QTest::addColumn<int>("hours");
        QTest::addColumn<int>("minutes");
        QTest::addColumn<int>("seconds");
        QTest::addColumn<QString>("reply");
        const auto row = [](const char* tag, int hours, int minutes, int seconds, const QString& reply) {
            QTest::newRow(tag) << hours << minutes << seconds << reply;
        };
        row("half an hour", 0, 30, 0, "Shut-down scheduled for 2026. 03. 14. 12:30:00 (in 30 min).");
        // 25 h 1 min 1 s carries over into "1 d 1 h 1 min 1 s" and ends on 15 March.
        row("every unit", 25, 1, 1, "Shut-down scheduled for 2026. 03. 15. 13:01:01 (in 1 d 1 h 1 min 1 s).");
        // 90 minutes are normalised to "1 h 30 min".
        row("minutes past the hour", 0, 90, 0, "Shut-down scheduled for 2026. 03. 14. 13:30:00 (in 1 h 30 min).");
        // A zero countdown is accepted and reported as "in 0 s".
        row("at once", 0, 0, 0, "Shut-down scheduled for 2026. 03. 14. 12:00:00 (in 0 s).");
        // Although 1 h - 1 min adds up to a positive 59 min, any negative part is refused.
        row("negative", 1, -1, 0, "Error: a countdown cannot be negative; nothing scheduled.");
    }
    void countdowns() {
        QFETCH(int, hours);
        QFETCH(int, minutes);
        QFETCH(int, seconds);
        QFETCH(QString, reply);
        Fixture fixture;
        QCOMPARE(fixture.scheduler.scheduleAfter(hours, minutes, seconds), reply);
        if (reply.startsWith("Error"))
            return;
        const qint64 total = hours * 3600 + minutes * 60 + seconds;
        // A zero countdown has no second before it to test, so this step is skipped.
        if (total > 0) {
            fixture.advance(total - 1);
            QCOMPARE(fixture.due.count(), 0);
        }
        // For a zero countdown, advance(0) alone must fire it.
        fixture.advance(total > 0 ? 1 : 0);
        QCOMPARE(fixture.due.count(), 1);
        QCOMPARE(fixture.warned.count(), 0); // no warning unless one is asked for
    }

    // A time known in advance is warned of the warning time before it, and the shut-down runs at that time. A schedule
    // with less time left is set for the warning time from now, and its reply tells that time.
    void aKnownTimeIsWarnedOfBeforeIt_data() {
        QTest::addColumn<QString>("at"); // a time today, or empty for a countdown of `seconds`
        QTest::addColumn<int>("seconds");
        QTest::addColumn<int>("warnSeconds");
        QTest::addColumn<int>("warnAfter");
        QTest::addColumn<int>("runAfter");
        QTest::addColumn<QString>("reply");
        // A 600 s countdown with a 60 s warning: the warning comes at 540 s and the shut-down at
        // 600 s.
        QTest::newRow("countdown") << "" << 600 << 60 << 540 << 600
                                   << "Shut-down scheduled for 2026. 03. 14. 12:10:00 (in 10 min), with a warning at "
                                      "the computer 1 min before.";
        // 12:30:00 is 1800 s after start; with a 90 s warning, the warning comes at 1710 s.
        QTest::newRow("at a time") << "12:30:00" << 0 << 90 << 1710 << 1800
                                   << "Shut-down scheduled for 2026. 03. 14. 12:30:00 (in 30 min), with a warning at "
                                      "the computer 1 min 30 s before.";
        // 10 s is less than the 60 s warning, so the shut-down moves to 60 s from now (12:01:00,
        // not 12:00:10), and the warning comes at once.
        QTest::newRow("countdown shorter than the warning")
            << "" << 10 << 60 << 0 << 60
            << "Shut-down scheduled for 2026. 03. 14. 12:01:00 (in 1 min), with a warning at the computer 1 min "
               "before.";
        // A zero countdown with a 5 s warning runs 5 s after start, with the warning at once.
        QTest::newRow("countdown of nothing") << "" << 0 << 5 << 0 << 5
                                              << "Shut-down scheduled for 2026. 03. 14. 12:00:05 (in 5 s), with a "
                                                 "warning at the computer 5 s before.";
    }
    void aKnownTimeIsWarnedOfBeforeIt() {
        QFETCH(QString, at);
        QFETCH(int, seconds);
        QFETCH(int, warnSeconds);
        QFETCH(int, warnAfter);
        QFETCH(int, runAfter);
        QFETCH(QString, reply);
        Fixture fixture;
        // The warning time is set before scheduling, so the reply includes the warning clause.
        fixture.scheduler.setWarning(warnSeconds);
        QCOMPARE(at.isEmpty() ? fixture.scheduler.scheduleAfter(0, 0, seconds)
                              : fixture.scheduler.scheduleAt("2026. 03. 14.", at),
                 reply);
        if (warnAfter > 0) {
            fixture.advance(warnAfter - 1);
            QCOMPARE(fixture.warned.count(), 0);
        }
        fixture.advance(warnAfter > 0 ? 1 : 0);
        QCOMPARE(fixture.warned.count(), 1);
        // The warning signal carries the time the shut-down will run, not the time of the warning.
        QCOMPARE(fixture.warned.first().first().toDateTime(), start.addSecs(runAfter));
        QVERIFY(fixture.scheduler.isWarned());
        // For the countdown row this is 600 - 540 - 1 = 59 s, one second short of the run.
        fixture.advance(runAfter - warnAfter - 1);
        QCOMPARE(fixture.due.count(), 0);
        fixture.advance(1);
        QCOMPARE(fixture.due.count(), 1);
        QCOMPARE(fixture.warned.count(), 1);
        // Running the shut-down ends its warning, and only one warningEnded is sent.
        QCOMPARE(fixture.warningsEnded.count(), 1);
        QVERIFY(!fixture.scheduler.isPending());
    }

    // The machine slept through the warning's time, or through the shut-down's: the warning comes when it wakes, and
    // the whole warning time still goes before the shut-down.
    void aLateWarningStillGivesTheWholeWarningTime() {
        Fixture fixture;
        fixture.scheduler.setWarning(60);
        fixture.scheduler.scheduleAfter(0, 10, 0);
        // One 700 s jump passes both the warning time (540) and the run time (600). No shut-down
        // happens; instead the warning comes now, with the run set 60 s later, at 760.
        fixture.advance(700);
        QCOMPARE(fixture.due.count(), 0);
        QCOMPARE(fixture.warned.count(), 1);
        QCOMPARE(fixture.warned.first().first().toDateTime(), start.addSecs(760));
        fixture.advance(59);
        QCOMPARE(fixture.due.count(), 0);
        fixture.advance(1);
        QCOMPARE(fixture.due.count(), 1);
        // The reason stays the countdown's own, even though the run time was moved.
        QCOMPARE(fixture.due.first().first().toString(), "the countdown ended");
    }

    // A watched file has no time known in advance: it is warned of when found gone, and runs the warning time later.
    void aGoneFileIsWarnedOfWhenFound() {
        QTemporaryDir directory;
        const QString path = directory.filePath("job.lock");
        // The file must exist when the watch is asked for, because watchFile refuses a missing
        // file.
        QVERIFY(writeFileBytes(path, QByteArray()));
        Fixture fixture;
        fixture.scheduler.setWarning(120);
        // A 120 s warning appears in the reply as "2 min".
        QCOMPARE(fixture.scheduler.watchFile(path, 5),
                 QString("Shut-down scheduled when \"%1\" no longer exists, checked every 5 min, with a warning at the "
                         "computer 2 min before it runs.")
                     .arg(path));
        // The first check, 5 minutes in, still finds the file.
        fixture.advance(300);
        QCOMPARE(fixture.warned.count(), 0);
        QVERIFY(QFile::remove(path));
        // The second check, at 600 s, finds the file gone: the warning names 600 + 120 = 720 s.
        fixture.advance(300);
        QCOMPARE(fixture.warned.count(), 1);
        QCOMPARE(fixture.warned.first().first().toDateTime(), start.addSecs(720));
        QVERIFY(writeFileBytes(path, QByteArray())); // back again: the warned shut-down still runs
        fixture.advance(119);
        QCOMPARE(fixture.due.count(), 0);
        fixture.advance(1);
        QCOMPARE(fixture.due.count(), 1);
        QCOMPARE(fixture.due.first().first().toString(), QString("\"%1\" no longer exists").arg(path));
    }

    void aPostponedShutDownIsWarnedOfAgain() {
        Fixture fixture;
        fixture.scheduler.setWarning(60);
        // postpone returns an invalid QDateTime when it refuses.
        QVERIFY(!fixture.scheduler.postpone(600).isValid()); // nothing pending
        fixture.scheduler.scheduleAfter(0, 10, 0);
        // A postpone is accepted only once the warning has fired.
        QVERIFY(!fixture.scheduler.postpone(600).isValid()); // not yet warned: no time to move
        fixture.advance(540);
        QCOMPARE(fixture.warned.count(), 1);

        // The postpone counts from the pending time (600 s), not from now (540 s): 600 + 600 =
        // 1200. It also ends the current warning and clears isWarned.
        QCOMPARE(fixture.scheduler.postpone(600), start.addSecs(1200));
        QCOMPARE(fixture.warningsEnded.count(), 1);
        QVERIFY(!fixture.scheduler.isWarned());
        fixture.advance(60); // the time first set
        QCOMPARE(fixture.due.count(), 0);
        fixture.advance(539);
        // 540 + 60 + 539 = 1139 s, one second before the new warning at 1200 - 60.
        QCOMPARE(fixture.warned.count(), 1);
        fixture.advance(1);
        QCOMPARE(fixture.warned.count(), 2);
        QCOMPARE(fixture.warned.last().first().toDateTime(), start.addSecs(1200));
        fixture.advance(60);
        QCOMPARE(fixture.due.count(), 1);
        // The reason names the postponed time, 1200 s after noon.
        QCOMPARE(fixture.due.first().first().toString(), "the postponed time came (2026. 03. 14. 12:20:00)");
    }

    void aWarningEndsWithItsSchedule_data() {
        QTest::addColumn<bool>("replace");
        QTest::newRow("cancelled") << false;
        QTest::newRow("replaced") << true;
    }
    void aWarningEndsWithItsSchedule() {
        QFETCH(bool, replace);
        Fixture fixture;
        fixture.scheduler.setWarning(60);
        fixture.scheduler.scheduleAfter(0, 10, 0);
        fixture.advance(540);
        QCOMPARE(fixture.warned.count(), 1);
        // Replacing the schedule ends the warning in the same way that cancelling does.
        if (replace)
            fixture.scheduler.scheduleAfter(1, 0, 0);
        else
            fixture.scheduler.cancel();
        QCOMPARE(fixture.warningsEnded.count(), 1);
        QVERIFY(!fixture.scheduler.isWarned());
        // At 600 s the first schedule would have run; the replacement (1 h after 540 s) has not
        // yet come due, and no warning has been sent for it.
        fixture.advance(60);
        QCOMPARE(fixture.due.count(), 0);
        QCOMPARE(fixture.warned.count(), 1);
    }

    void theTimerLooksAtTheClockByItself() {
        Fixture fixture;
        fixture.scheduler.scheduleAfter(2, 0, 0);
        // The clock moves without check(), so only the scheduler's own timer can notice;
        // QTRY_COMPARE runs the event loop while it waits.
        fixture.clock.advance(2 * 3600);
        QTRY_COMPARE(fixture.due.count(), 1);
        QCOMPARE(fixture.due.first().first().toString(), "the countdown ended");
    }

    void aNewScheduleReplacesThePendingOne() {
        Fixture fixture;
        fixture.scheduler.scheduleAfter(0, 10, 0);
        // A replacing reply starts with "Replaced the pending schedule: " followed by the usual
        // reply in lower case.
        QCOMPARE(fixture.scheduler.scheduleAfter(1, 0, 0),
                 "Replaced the pending schedule: shut-down scheduled for 2026. 03. 14. 13:00:00 (in 1 h).");
        // At 30 minutes the replaced 10-minute schedule would have fired.
        fixture.advance(30 * 60);
        QCOMPARE(fixture.due.count(), 0);
        fixture.advance(30 * 60);
        QCOMPARE(fixture.due.count(), 1);
    }

    void aRefusedScheduleLeavesThePendingOne() {
        Fixture fixture;
        fixture.scheduler.scheduleAfter(0, 10, 0);
        // A refused request leaves the pending schedule alone, and the error reply says so.
        QCOMPARE(fixture.scheduler.scheduleAt("2026. 03. 14.", "11:00:00"),
                 "Error: 2026. 03. 14. 11:00:00 is in the past; nothing scheduled, the pending shut-down stays.");
        // A missing file is refused in the same way, keeping the pending countdown.
        QVERIFY(fixture.scheduler.watchFile("/no/such/file", 1).endsWith("the pending shut-down stays."));
        // The original 10-minute countdown still fires on time.
        fixture.advance(10 * 60);
        QCOMPARE(fixture.due.count(), 1);
    }

    void cancel() {
        Fixture fixture;
        // Cancelling with nothing pending is answered, not refused.
        QCOMPARE(fixture.scheduler.cancel(), "Nothing to cancel.");
        fixture.scheduler.scheduleAfter(0, 1, 0);
        QCOMPARE(fixture.scheduler.cancel(), "Shut-down cancelled.");
        QCOMPARE(fixture.scheduler.cancel(), "Nothing to cancel.");
        fixture.advance(3600);
        QCOMPARE(fixture.due.count(), 0);
    }

    void aWatchedFileIsCheckedEveryIntervalUntilItIsGone() {
        QTemporaryDir directory;
        const QString path = directory.filePath("still here.txt");
        QVERIFY(writeFileBytes(path, QByteArray()));

        Fixture fixture;
        QCOMPARE(fixture.scheduler.watchFile(path, 10),
                 QString("Shut-down scheduled when \"%1\" no longer exists, checked every 10 min.").arg(path));
        // The first check comes one interval after the watch was set, and the file is still there.
        fixture.advance(10 * 60);
        QCOMPARE(fixture.due.count(), 0);
        QVERIFY(fixture.scheduler.isPending());

        QVERIFY(QFile::remove(path));
        // The file was removed right after a check; the next check comes a full interval after
        // that check, not when the file goes.
        fixture.advance(9 * 60);
        QCOMPARE(fixture.due.count(), 0); // the next check is an interval after the last one
        fixture.advance(60);
        QCOMPARE(fixture.due.count(), 1);
        QCOMPARE(fixture.due.first().first().toString(), QString("\"%1\" no longer exists").arg(path));
    }

    // Only "no such file" means gone. A watched path that the server may not or cannot look at (a sandbox, a
    // permission taken away, a broken link) could still be there: it is refused when asked for, and while watched it
    // is checked again an interval later, never taken for gone.
    void aPathThatCannotBeLookedAtIsNeverGone_data() {
        // "how" names the damage done to the file's folder; "error" is the errno whose text the
        // messages must contain.
        QTest::addColumn<QString>("how");
        QTest::addColumn<int>("error");
        QTest::newRow("its folder may not be searched") << "no permission" << EACCES;
        QTest::newRow("its folder became a loop of links") << "loop" << ELOOP;
        QTest::newRow("its folder became a file") << "file" << ENOTDIR;
    }
    void aPathThatCannotBeLookedAtIsNeverGone() {
        QFETCH(QString, how);
        QFETCH(int, error);
        // root can search a folder with no permissions, so this case cannot be made as root.
        if (how == "no permission" && geteuid() == 0)
            QSKIP("root may search any folder");
        QTemporaryDir directory;
        const QString folder = directory.filePath("jobs");
        const QString path = folder + "/job.lock";
        QVERIFY(QDir().mkdir(folder));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();

        Fixture fixture;
        QVERIFY(fixture.scheduler.watchFile(path, 10).startsWith("Shut-down scheduled"));
        if (how == "no permission") {
            // With no permission bits on the folder, a look at the path fails with EACCES.
            QVERIFY(QFile::setPermissions(folder, QFileDevice::Permissions()));
        } else {
            // The folder is removed and replaced either by a link to itself (ELOOP) or by a
            // regular file (ENOTDIR).
            QVERIFY(QDir(folder).removeRecursively());
            if (how == "loop")
                QVERIFY(QFile::link(folder, folder));
            else
                QVERIFY(QFile(folder).open(QIODevice::WriteOnly));
        }
        // The spy is made after the watch was set, so it counts only what the scheduled check
        // reports.
        QSignalSpy inconclusive(&fixture.scheduler, &Scheduler::checkInconclusive);
        fixture.advance(10 * 60);
        QCOMPARE(fixture.due.count(), 0);
        QVERIFY(fixture.scheduler.isPending());
        // The check reports once that it could not decide, and the watch stays pending.
        QCOMPARE(inconclusive.count(), 1);
        // The expected text is the C library's strerror message, decoded with the local 8-bit
        // encoding, as the scheduler is expected to write it.
        QVERIFY2(inconclusive.first().first().toString().contains(QString::fromLocal8Bit(std::strerror(error))),
                 qPrintable(inconclusive.first().first().toString()));

        // A new watch on a path that cannot be looked at is refused, and the existing watch stays.
        QCOMPARE(
            fixture.scheduler.watchFile(path, 10),
            QString("Error: this server cannot look at \"%1\" (%2); nothing scheduled, the pending shut-down stays.")
                .arg(path, QString::fromLocal8Bit(std::strerror(error))));

        // Once the path is known to be gone, the next check finds it so.
        QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        // Permissions are given back first so that the folder can be removed; after that, looking
        // at the path fails with "no such file", which counts as gone.
        QVERIFY(how == "no permission" ? QDir(folder).removeRecursively() : QFile::remove(folder));
        // The next check comes one interval later and runs the shut-down.
        fixture.advance(10 * 60);
        QCOMPARE(fixture.due.count(), 1);
    }

    void aFileWatchThatCouldNotWorkIsRefused_data() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<int>("minutes");
        QTest::addColumn<QString>("reply");
        const auto row = [](const char* tag, const QString& path, int minutes, const QString& reply) {
            QTest::newRow(tag) << path << minutes << reply;
        };
        const auto refused = [&](const char* tag, const QString& path, int minutes, const QString& why) {
            row(tag, path, minutes, "Error: " + why + "; nothing scheduled.");
        };
        refused("empty path", "", 10, "no file to watch was given");
        // A missing file is refused, because nothing could ever be found gone.
        refused("missing file", "/no/such/file", 10, "\"/no/such/file\" does not exist, so there is nothing to watch");
        // "." exists, so only the interval is at fault: zero minutes is refused.
        refused("no interval", ".", 0, "the check interval must be at least 1 min");
    }
    void aFileWatchThatCouldNotWorkIsRefused() {
        QFETCH(QString, path);
        QFETCH(int, minutes);
        QFETCH(QString, reply);
        Fixture fixture;
        QCOMPARE(fixture.scheduler.watchFile(path, minutes), reply);
        // A refused watch leaves nothing pending.
        QVERIFY(!fixture.scheduler.isPending());
    }
};

// A QCoreApplication runs the event loop that the scheduler's timer and QTRY_COMPARE rely on.
QTEST_GUILESS_MAIN(TestScheduler)
#include "tst_scheduler.moc"
