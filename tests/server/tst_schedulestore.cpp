/*
 * Tests how a pending shut-down is kept over a server restart. ScheduleStore writes the
 * Scheduler's pending schedule, along with the boot id, to schedule.json in a state folder, and
 * reads it back when the next server starts. A Run is one server life (in-memory log, scheduler
 * and store) built on a Computer's folder, boot id file and shared ManualClock. Destroying one Run
 * and building another stands for a restart, and changing the boot id file stands for a reboot.
 * The tests check what is restored or dropped, when a late shut-down runs, the exact form the file
 * must have, and the log lines that explain each case.
 */
#include "server/ScheduleStore.h"
#include "server/Scheduler.h"
#include "server/ServerLog.h"

#include "support/ManualClock.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include "support/PinnedSettings.h"
#include "support/SmallDisk.h"
#include "support/TestFiles.h"

#include <memory>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// All expected log times are worked out from this noon on the shared clock.
const QDateTime start(QDate(2026, 3, 14), QTime(12, 0));
// Two different contents for the boot id file: changing from one to the other stands for a reboot.
const QByteArray thisBoot = "41461b01-d57f-4b05-ab36-79293ba4cb03\n";
const QByteArray nextBoot = "9c1e33a0-5b7f-4c2e-8d1a-0f6b2e7d4c11\n";

// One run of the server, from its start to its stop: a scheduler kept in the state folder.
struct Run {
    // The server log is written to memory, so each test can read it through logText.
    QBuffer logBuffer;
    bool logOpen = logBuffer.open(QIODevice::WriteOnly); // before the log, which may write as it is made
    // Declaration order makes the log exist before the scheduler and store, and destroys the store
    // first when a Run ends.
    ServerLog log;
    Scheduler scheduler;
    ScheduleStore store;
    // The spies count only what this Run's scheduler sends, so each restart starts from zero.
    QSignalSpy due{&scheduler, &Scheduler::due};
    QSignalSpy warned{&scheduler, &Scheduler::warning};

    // By the time the constructor returns, the store's start lines (restored, dropped or ignored)
    // are already in the log, which the tests read right after startServer.
    Run(ManualClock& clock, const QString& folder, const QString& bootIdFile, qint64 warnSeconds = 0)
        : log(logBuffer, clock)
        , scheduler(clock, hungarianSettings())
        , store(folder, log, bootIdFile) {
        // The warning time is set before attach, so a schedule restored by attach is planned with
        // it, as the restore log lines that mention a warning show.
        scheduler.setWarning(warnSeconds);
        store.attach(scheduler);
    }
    QString logText() const { return QString::fromUtf8(logBuffer.data()); }
};

// A state folder and a boot id file, and the clock that the runs share.
struct Computer {
    QTemporaryDir directory;
    // The state folder must be made by the Computer, since the store refuses a missing folder.
    QString folder = directory.filePath("state");
    QString bootIdFile = directory.filePath("boot_id");
    // One clock serves every Run, so time spent down between runs counts.
    ManualClock clock{start};
    // The folder is made owner-only (0700), which the store needs before it will keep anything.
    bool ready = QDir().mkdir(folder) &&
                 QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner) &&
                 writeFileBytes(bootIdFile, thisBoot);

    // Each call builds a new Run; resetting the previous pointer first stops that server.
    std::unique_ptr<Run> startServer(qint64 warnSeconds = 0) {
        return std::make_unique<Run>(clock, folder, bootIdFile, warnSeconds);
    }
    // Moves the clock on and lets the run's scheduler look at it.
    void advance(Run& run, qint64 seconds) {
        clock.advance(seconds);
        run.scheduler.check();
    }
    QString stateFile() const { return folder + "/schedule.json"; }
};

// The state file's fields.
QJsonObject fieldsOf(const QString& path) {
    // A file that is not a JSON object yields an empty object here.
    return QJsonDocument::fromJson(fileBytes(path)).object();
}

} // namespace

class TestScheduleStore : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Each kind of schedule is kept as it stands, restored after a restart of the server in the same boot, and runs
    // as it would have without the restart.
    void aPendingScheduleSurvivesARestart_data() {
        QTest::addColumn<QString>("how");
        QTest::addColumn<qint64>("warnSeconds");
        QTest::addColumn<QString>("restored"); // the log line, after the time
        QTest::addColumn<qint64>("runsAfter"); // seconds from the restart
        QTest::addColumn<QString>("reason");
        // The restart comes at 12:01 (60 s down), so 13:30:00 is 89 min = 5340 s away.
        QTest::newRow("at a date and time")
            << "at" << qint64(0) << "restored the pending shut-down at 2026. 03. 14. 13:30:00 (set before the restart)"
            << qint64(5340) << "the time came (2026. 03. 14. 13:30:00)";
        // A 30-minute countdown ends at 12:30; from 12:01 that is 1740 s.
        QTest::newRow("countdown") << "countdown" << qint64(0)
                                   << "restored the pending shut-down at 2026. 03. 14. 12:30:00 (set before the "
                                      "restart)"
                                   << qint64(1740) << "the countdown ended";
        // The next check, at 12:05, is kept; from 12:01 it is 240 s away.
        QTest::newRow("watched file")
            << "file" << qint64(0)
            << "restored the pending shut-down when \"%1\" no longer exists, checked every 5 min, next at 2026. 03. "
               "14. 12:05:00 (set before the restart)"
            << qint64(240) << "\"%1\" no longer exists";
        // The 10-minute countdown is warned of at 12:09 and postponed by 600 s to 12:20; the
        // restart at 12:10 leaves 600 s.
        QTest::newRow("postponed at the computer")
            << "postponed" << qint64(60)
            << "restored the pending shut-down at 2026. 03. 14. 12:20:00 (set before the restart, postponed 1 time(s))"
            << qint64(600) << "the postponed time came (2026. 03. 14. 12:20:00)";
        // The file was found gone and the shut-down warned of: it runs even though the file is back, after a fresh
        // warning of the whole warning time.
        QTest::newRow("watched file found gone")
            << "found gone" << qint64(120)
            << "restored the pending shut-down at 2026. 03. 14. 12:08:00 (set and warned of before the restart for "
               "2026. 03. 14. 12:07:00; a restored shut-down runs no sooner than 120 s after the start, after a fresh "
               "warning)"
            << qint64(120) << "\"%1\" no longer exists";
    }
    void aPendingScheduleSurvivesARestart() {
        QFETCH(QString, how);
        QFETCH(qint64, warnSeconds);
        QFETCH(QString, restored);
        QFETCH(qint64, runsAfter);
        QFETCH(QString, reason);
        Computer computer;
        QVERIFY(computer.ready);
        const QString watched = computer.directory.filePath("job.lock");
        QVERIFY(writeFileBytes(watched, {}));
        // The watched path is known only now, so it is put into the expected texts.
        restored.replace("%1", watched);
        reason.replace("%1", watched);

        auto before = computer.startServer(warnSeconds);
        // A first start with an empty state folder says that nothing was kept.
        QVERIFY(before->logText().contains("none was kept before this start"));
        if (how == "at") {
            QVERIFY(before->scheduler.scheduleAt("2026. 03. 14.", "13:30:00").startsWith("Shut-down scheduled"));
        } else if (how == "countdown") {
            QVERIFY(before->scheduler.scheduleAfter(0, 30, 0).startsWith("Shut-down scheduled"));
        } else if (how == "file") {
            QVERIFY(before->scheduler.watchFile(watched, 5).startsWith("Shut-down scheduled"));
        } else if (how == "postponed") {
            before->scheduler.scheduleAfter(0, 10, 0);
            computer.advance(*before, 540);
            QVERIFY(before->scheduler.postpone(600).isValid());
        } else {
            before->scheduler.watchFile(watched, 5);
            QVERIFY(QFile::remove(watched));
            computer.advance(*before, 300);
            QCOMPARE(before->warned.count(), 1);
            QVERIFY(writeFileBytes(watched, {}));
        }
        const std::optional<PendingSchedule> kept = before->scheduler.pending();
        QVERIFY(kept);
        // logStop writes the stop line while the Run still exists.
        before->store.logStop();
        QVERIFY2(before->logText().contains("is kept for the next start"), qPrintable(before->logText()));
        before.reset();

        const qint64 downFor = 60;
        // The server is down for 60 s before the next start.
        computer.clock.advance(downFor);
        auto after = computer.startServer(warnSeconds);
        QVERIFY2(after->logText().contains(restored), qPrintable(after->logText()));
        const std::optional<PendingSchedule> back = after->scheduler.pending();
        QVERIFY(back);
        // Kind, path, interval and postpone count must survive, while times may move (as in the
        // found-gone row).
        QCOMPARE(back->kind, kept->kind);
        QCOMPARE(back->path, kept->path);
        QCOMPARE(back->intervalMinutes, kept->intervalMinutes);
        QCOMPARE(back->postpones, kept->postpones);
        // A restored schedule starts unwarned, even if it had been warned of before the restart.
        QVERIFY(!after->scheduler.isWarned());
        // Restored, it is kept again as it now stands: another restart brings back the same.
        after.reset();
        // A second restart with no time passing must restore the identical pending schedule.
        after = computer.startServer(warnSeconds);
        QVERIFY2(after->logText().contains("restored the pending shut-down"), qPrintable(after->logText()));
        QCOMPARE(after->scheduler.pending(), back);

        // Only the watch row still needs the file gone; the found-gone row runs even though the
        // file is back.
        if (how == "file")
            QVERIFY(QFile::remove(watched));
        // A first check at the restart time: for the found-gone row this is when the fresh warning
        // comes.
        computer.advance(*after, 0);
        if (warnSeconds > 0) {
            // For example, 120 - 120 = 0 s for the found-gone row, and 600 - 60 = 540 s for the
            // postponed row.
            computer.advance(*after, runsAfter - warnSeconds);
            QCOMPARE(after->warned.count(), 1);
            // The warning names the run time, the warning time ahead of now.
            QCOMPARE(after->warned.first().first().toDateTime(), computer.clock.now().addSecs(warnSeconds));
        }
        computer.advance(*after, (warnSeconds > 0 ? warnSeconds : runsAfter) - 1);
        QCOMPARE(after->due.count(), 0);
        computer.advance(*after, 1);
        QCOMPARE(after->due.count(), 1);
        QCOMPARE(after->due.first().first().toString(), reason);
        QCOMPARE(after->warned.count(), warnSeconds > 0 ? 1 : 0);
        // Once the shut-down has run, its state file is removed.
        QVERIFY(!QFile::exists(computer.stateFile()));
    }

    // A shut-down for a computer that has been off since is no longer what anybody asked for.
    void aScheduleOfAnEarlierBootIsDropped() {
        Computer computer;
        QVERIFY(computer.ready);
        auto before = computer.startServer();
        before->scheduler.scheduleAfter(0, 30, 0);
        // The Run is stopped without logStop; the file was already written when the countdown was
        // scheduled.
        before.reset();

        // A different boot id means the computer has restarted since the file was written.
        QVERIFY(writeFileBytes(computer.bootIdFile, nextBoot));
        auto after = computer.startServer();
        QVERIFY(!after->scheduler.isPending());
        QVERIFY2(after->logText().contains("dropped the pending shut-down of the previous boot (at 2026. 03. 14. "
                                           "12:30:00): the computer has started since"),
                 qPrintable(after->logText()));
        // The dropped schedule's file is removed as well.
        QVERIFY(!QFile::exists(computer.stateFile()));
        computer.advance(*after, 3600);
        QCOMPARE(after->due.count(), 0);
    }

    // The server was down when the shut-down was due. It never runs at once on the start: after the warning time
    // with a fresh warning, or without a warning time after a grace (an upgrade of the package restarts the server).
    void aTimePassedWhileDownRunsOnlyAfterAGrace_data() {
        QTest::addColumn<QString>("how");
        QTest::addColumn<qint64>("warnSeconds");
        QTest::addColumn<qint64>("runsAfter"); // seconds from the restart
        // The 5-minute countdown passed during the hour down; a 30 s warning comes at the start
        // and the shut-down 30 s later.
        QTest::newRow("countdown, with a warning") << "countdown" << qint64(30) << qint64(30);
        // With no warning time, the shut-down waits a fixed grace taken from Scheduler.
        QTest::newRow("countdown, without a warning")
            << "countdown" << qint64(0) << qint64(Scheduler::restartGraceWithoutWarning);
        // The warning was already sent before the stop (300 - 45 = 255 s in), yet a fresh 45 s
        // warning is given.
        QTest::newRow("warned countdown") << "warned" << qint64(45) << qint64(45);
        // A watch checked every minute, with the file removed while the server is down.
        QTest::newRow("file gone while down, with a warning") << "file" << qint64(30) << qint64(30);
        QTest::newRow("file gone while down, without a warning")
            << "file" << qint64(0) << qint64(Scheduler::restartGraceWithoutWarning);
    }
    void aTimePassedWhileDownRunsOnlyAfterAGrace() {
        QFETCH(QString, how);
        QFETCH(qint64, warnSeconds);
        QFETCH(qint64, runsAfter);
        Computer computer;
        QVERIFY(computer.ready);
        const QString watched = computer.directory.filePath("job.lock");
        QVERIFY(writeFileBytes(watched, {}));
        auto before = computer.startServer(warnSeconds);
        if (how == "file") {
            before->scheduler.watchFile(watched, 1);
        } else {
            before->scheduler.scheduleAfter(0, 5, 0);
            if (how == "warned") {
                computer.advance(*before, 300 - warnSeconds);
                QCOMPARE(before->warned.count(), 1);
            }
        }
        before.reset();

        // The file is removed in every row; only the file rows watch it.
        QVERIFY(QFile::remove(watched));
        // An hour later, every schedule's time has passed.
        computer.clock.advance(3600);
        auto after = computer.startServer(warnSeconds);
        QVERIFY2(after->logText().contains("restored the pending shut-down"), qPrintable(after->logText()));
        // Even at the first check after the start, nothing runs at once.
        computer.advance(*after, 0);
        QCOMPARE(after->due.count(), 0);
        QCOMPARE(after->warned.count(), warnSeconds > 0 ? 1 : 0);
        if (warnSeconds > 0)
            QCOMPARE(after->warned.first().first().toDateTime(), computer.clock.now().addSecs(runsAfter));
        computer.advance(*after, runsAfter - 1);
        QCOMPARE(after->due.count(), 0);
        computer.advance(*after, 1);
        QCOMPARE(after->due.count(), 1);
    }

    // The file follows the pending schedule: rewritten when it changes, gone when nothing is pending; always whole,
    // and the server's own.
    void theFileFollowsThePendingSchedule() {
        Computer computer;
        QVERIFY(computer.ready);
        auto run = computer.startServer(60);
        run->scheduler.scheduleAfter(0, 10, 0);
        // Only schedule.json is in the folder: no other file is left behind by the write.
        QCOMPARE(QDir(computer.folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                 QStringList{"schedule.json"});
        // Owner read and write only; Qt's User bits are the current user's, who owns the file
        // here.
        QCOMPARE(QFile::permissions(computer.stateFile()),
                 QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser);
        QJsonObject fields = fieldsOf(computer.stateFile());
        QCOMPARE(fields.value("kind").toString(), "countdown");
        // The boot id is stored without its trailing newline.
        QCOMPARE(fields.value("boot-id").toString(), QString::fromLatin1(thisBoot.trimmed()));
        // The next time is stored in UTC, in ISO format with milliseconds.
        QCOMPARE(fields.value("next").toString(), start.addSecs(600).toUTC().toString(Qt::ISODateWithMs));
        QCOMPARE(fields.value("warned").toBool(), false);

        // At 540 s the warning fires, and the file's "warned" field follows it.
        computer.advance(*run, 540);
        QCOMPARE(fieldsOf(computer.stateFile()).value("warned").toBool(), true);
        // A postpone rewrites the file with kind "postponed" and the postpone count.
        run->scheduler.postpone(600);
        fields = fieldsOf(computer.stateFile());
        QCOMPARE(fields.value("kind").toString(), "postponed");
        QCOMPARE(fields.value("postpones").toInt(), 1);

        // Cancelling removes the file, as no schedule is pending.
        run->scheduler.cancel();
        QVERIFY(!QFile::exists(computer.stateFile()));
        // With the 60 s warning, this zero countdown runs 60 s from now, so it is kept in a file
        // too.
        run->scheduler.scheduleAfter(0, 0, 0);
        QVERIFY(QFile::exists(computer.stateFile()));
        computer.advance(*run, 0); // the warning
        computer.advance(*run, 60);
        QCOMPARE(run->due.count(), 1);
        // After the shut-down runs, neither the state file nor any other file is left.
        QVERIFY(!QFile::exists(computer.stateFile()));
        QCOMPARE(QDir(computer.folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                 QStringList());
    }

    // Only a file of the server's own, in exactly the form it writes, is restored; anything else is logged and
    // ignored. Fields of a later version are passed over.
    void aFileThatIsNotTheServersOwnIsIgnored_data() {
        QTest::addColumn<QJsonObject>("changes"); // to the fields of a kept countdown; null removes a field
        QTest::addColumn<QByteArray>("bytes");    // instead of the file, when not empty
        QTest::addColumn<QString>("how");         // what else is put in its place
        QTest::addColumn<QString>("why");         // empty: restored
        // Each changed row edits the fields of the countdown kept by the first run.
        const auto changed = [](const char* tag, const QJsonObject& changes, const QString& why) {
            QTest::newRow(tag) << changes << QByteArray() << QString() << why;
        };
        const auto written = [](const char* tag, const QByteArray& bytes, const QString& why) {
            QTest::newRow(tag) << QJsonObject() << bytes << QString() << why;
        };
        const auto placed = [](const char* tag, const QString& how, const QString& why) {
            QTest::newRow(tag) << QJsonObject() << QByteArray() << how << why;
        };
        // A field the server does not know is passed over, and the countdown is still restored.
        changed("a field of a later version", {{"postpones-left", 2}}, "");
        written("not JSON", "shutdown at noon\n", "not JSON");
        // JSON cut off in the middle is refused as not JSON.
        written("cut short", "{\"format\":1,\"boot-id\":\"41461b01-d57f-4b05-ab36-79293ba4cb03\",\"kind\":\"cou",
                "not JSON");
        written("a list", "[1]\n", "not a JSON object");
        // An empty file gets its own reason.
        placed("empty", "empty", "empty");
        changed("another format", {{"format", 2}}, "no valid \"format\"");
        changed("no boot id", {{"boot-id", QJsonValue::Null}}, "no valid \"boot-id\"");
        // A string with the form of a path is not accepted as a boot id.
        changed("a boot id that is none", {{"boot-id", "../../etc/passwd"}}, "no valid \"boot-id\"");
        changed("an unknown kind", {{"kind", "reboot"}}, "no valid \"kind\"");
        // A "next" time without a zone is refused; the server writes it in UTC.
        changed("a time without its zone", {{"next", "2026-03-14T12:30:00.000"}}, "no valid \"next\"");
        changed("a time that is none", {{"next", "tomorrow"}}, "no valid \"next\"");
        // A countdown may not carry a path.
        changed("a countdown with a path", {{"path", "/etc/passwd"}}, "no valid \"path\"");
        // A file watch needs its path, and then its interval.
        changed("a watch without its file", {{"kind", "file-gone"}}, "no valid \"path\"");
        changed("a watch without its interval", {{"kind", "file-gone"}, {"path", "/srv/job.lock"}},
                "no valid \"interval-minutes\"");
        changed("warned in words", {{"warned", "yes"}}, "no valid \"warned\"");
        changed("negative postpones", {{"postpones", -1}}, "no valid \"postpones\"");
        // The postpone count must be a whole number and must not be negative.
        changed("a fraction of a postpone", {{"postpones", 1.5}}, "no valid \"postpones\"");
        // The limit is ScheduleStore::maxFileBytes, which the message gives as 65536.
        placed("oversized", "oversized", "larger than 65536 bytes");
        // A link at the state path is refused even though it points to a valid schedule.
        placed("a link to a kept schedule", "link", "a symbolic link, not a file");
        placed("readable by others", "mode 0644", "mode 0644: other accounts may read or write it");
        // Only root can give the file to another account, so this row may be skipped.
        placed("another account's", "nobody's", "not by the server's account");
        placed("a folder", "folder", "not a regular file");
        placed("a pipe", "pipe", "not a regular file");
    }
    void aFileThatIsNotTheServersOwnIsIgnored() {
        QFETCH(QJsonObject, changes);
        QFETCH(QByteArray, bytes);
        QFETCH(QString, how);
        QFETCH(QString, why);
        Computer computer;
        QVERIFY(computer.ready);
        // The Run returned here is destroyed at the end of this statement, so it stands for a
        // server that kept a countdown and stopped.
        computer.startServer()->scheduler.scheduleAfter(0, 30, 0);
        const QString file = computer.stateFile();
        const QByteArray kept = fileBytes(file);
        QVERIFY(!kept.isEmpty());

        QJsonObject fields = QJsonDocument::fromJson(kept).object();
        // A null value in the changes removes that field instead of setting it.
        for (auto change = changes.constBegin(); change != changes.constEnd(); ++change) {
            if (change.value().isNull())
                fields.remove(change.key());
            else
                fields.insert(change.key(), change.value());
        }
        // Raw bytes replace the file as they are; otherwise the changed fields are written back.
        // Placed rows leave the file as kept until the next steps.
        if (!bytes.isEmpty())
            QVERIFY(writeFileBytes(file, bytes));
        else if (!changes.isEmpty())
            QVERIFY(writeFileBytes(file, QJsonDocument(fields).toJson()));
        if (how == "empty") {
            QVERIFY(writeFileBytes(file, {}));
        } else if (how == "oversized") {
            // Padding with spaces keeps the JSON valid, so size is the only fault: trimmed length
            // + maxFileBytes is over the limit.
            QVERIFY(writeFileBytes(file, kept.trimmed() + QByteArray(ScheduleStore::maxFileBytes, ' ')));
        } else if (how == "link") {
            const QString elsewhere = computer.directory.filePath("elsewhere.json");
            // The real file moves elsewhere, and the state path becomes a link to it.
            QVERIFY(QFile::rename(file, elsewhere));
            QVERIFY(QFile::link(elsewhere, file));
        } else if (how == "mode 0644") {
            QVERIFY(QFile::setPermissions(file,
                                          QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther));
        } else if (how == "nobody's") {
            const passwd* nobody = ::getpwnam("nobody");
            if (::geteuid() != 0 || !nobody)
                QSKIP("giving a file to another account needs root and the account nobody");
            QCOMPARE(::chown(QFile::encodeName(file).constData(), nobody->pw_uid, nobody->pw_gid), 0);
        } else if (how == "folder") {
            QVERIFY(QFile::remove(file));
            QVERIFY(QDir().mkdir(file));
        } else if (how == "pipe") {
            QVERIFY(QFile::remove(file));
            // A named pipe takes the file's place.
            QCOMPARE(::mkfifo(QFile::encodeName(file).constData(), 0600), 0);
        }

        auto run = computer.startServer();
        const QString log = run->logText();
        // The later-version row must be restored, showing that the ignored-file reasons apply only
        // to the other rows.
        if (why.isEmpty()) {
            QVERIFY2(log.contains("restored the pending shut-down at 2026. 03. 14. 12:30:00"), qPrintable(log));
            QVERIFY(run->scheduler.isPending());
            return;
        }
        QVERIFY2(log.contains("ignored " + file + ": ") && log.contains(why) &&
                     log.contains("; no pending shut-down is restored"),
                 qPrintable(log));
        QVERIFY(!run->scheduler.isPending());
        // An ignored file leaves nothing to fire, even an hour on.
        computer.advance(*run, 3600);
        QCOMPARE(run->due.count(), 0);
    }

    // A folder that others may write to could hold a shut-down they put there; without the boot id a restart could
    // not be told from a reboot. Either way nothing is kept or restored, and the log says why.
    void nothingIsKeptWhereItCouldNotBeTrusted_data() {
        QTest::addColumn<QString>("how");
        QTest::addColumn<QString>("why");
        // The reason for a missing folder is the system's error text.
        QTest::newRow("no folder") << "no folder"
                                   << "No such file or directory";
        // The folder is made writable by every account with chmod 0777.
        QTest::newRow("a folder others may write to") << "mode 0777"
                                                      << "mode 0777: other accounts may write to it";
        QTest::newRow("no boot id") << "no boot id"
                                    << "cannot read the boot id from ";
        QTest::newRow("a boot id that is none") << "bad boot id"
                                                << "holds no boot id";
    }
    void nothingIsKeptWhereItCouldNotBeTrusted() {
        QFETCH(QString, how);
        QFETCH(QString, why);
        Computer computer;
        QVERIFY(computer.ready);
        // A first server keeps a countdown, and its bytes are saved to check later that they are
        // left untouched.
        computer.startServer()->scheduler.scheduleAfter(0, 30, 0);
        const QByteArray kept = fileBytes(computer.stateFile());
        if (how == "no folder")
            QVERIFY(QDir(computer.folder).removeRecursively());
        else if (how == "mode 0777")
            QCOMPARE(::chmod(QFile::encodeName(computer.folder).constData(), 0777), 0);
        else if (how == "no boot id")
            QVERIFY(QFile::remove(computer.bootIdFile));
        else
            QVERIFY(writeFileBytes(computer.bootIdFile, "unknown\n"));

        auto run = computer.startServer();
        const QString log = run->logText();
        // The start line has the form "cannot keep … in <folder>: <why>; it ends with the server".
        QVERIFY2(log.contains("cannot keep a pending shut-down over a restart in " + computer.folder + ": ") &&
                     log.contains(why) && log.contains("; it ends with the server"),
                 qPrintable(log));
        QVERIFY(!run->scheduler.isPending());
        // Scheduling while the store cannot keep anything must not write the file: it stays as the
        // first run left it, or absent when the folder is gone.
        run->scheduler.scheduleAfter(1, 0, 0);
        QCOMPARE(fileBytes(computer.stateFile()), how == "no folder" ? QByteArray() : kept);
        // At the stop, the log says the pending 13:00 shut-down ends with the server.
        run->store.logStop();
        QVERIFY2(run->logText().contains("the pending shut-down at 2026. 03. 14. 13:00:00 ends with the server: it "
                                         "could not be kept in " +
                                         computer.folder),
                 qPrintable(run->logText()));
    }

    // A write that fails leaves no file behind that says what was pending before: a restart must not bring back a
    // shut-down that was replaced.
    void aFailedWriteLeavesNoStaleSchedule() {
        Computer computer;
        QVERIFY(computer.ready);
        // A 64 KiB file system is mounted on the state folder; where this cannot be done, the test
        // is skipped with the reason.
        SmallDisk disk(computer.folder, qsizetype(64) * 1024);
        if (!disk.mounted())
            QSKIP(qPrintable(disk.whyNot()));
        // The mount's root takes the folder's place, so it is made owner-only again; the store
        // refuses a folder that others may write to.
        QVERIFY(QFile::setPermissions(computer.folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        auto run = computer.startServer();
        run->scheduler.scheduleAfter(0, 30, 0);
        QVERIFY(QFile::exists(computer.stateFile()));
        // fill(0) leaves no free space, so the next write fails.
        QVERIFY(disk.fill(0));

        // The failed write also removes the old 30-minute file, so a restart cannot bring back the
        // replaced schedule.
        run->scheduler.scheduleAfter(2, 0, 0);
        QVERIFY(!QFile::exists(computer.stateFile()));
        QVERIFY2(run->logText().contains("cannot keep the pending shut-down over a restart (cannot ") &&
                     run->logText().contains("No space left on device); a restart ends it"),
                 qPrintable(run->logText()));
        run->store.logStop();
        QVERIFY(run->logText().contains("the pending shut-down at 2026. 03. 14. 14:00:00 ends with the server"));
        // No hidden file starting with ".schedule" is left behind by the failed write.
        QCOMPARE(QDir(computer.folder).entryList({".schedule*"}, QDir::Files | QDir::Hidden), QStringList());
    }

    // A server without a state folder keeps nothing, and says so when it stops with a shut-down pending.
    void withoutAFolderTheStopSaysTheShutDownEnds() {
        ManualClock clock(start);
        // Empty folder and boot id paths: a server run without a state folder.
        Run run(clock, {}, {});
        // Without a folder, the start writes nothing to the log.
        QCOMPARE(run.logText(), QString());
        run.store.logStop();
        QCOMPARE(run.logText(), QString()); // nothing pending, nothing to say
        run.scheduler.scheduleAfter(0, 30, 0);
        run.store.logStop();
        // The stop line points to the --state-dir option.
        QVERIFY2(run.logText().endsWith("the pending shut-down at 2026. 03. 14. 12:30:00 ends with the server: it is "
                                        "kept over a restart only with --state-dir\n"),
                 qPrintable(run.logText()));
    }
};

QTEST_GUILESS_MAIN(TestScheduleStore)
#include "tst_schedulestore.moc"
