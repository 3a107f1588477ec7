#include "platform/SystemClock.h"
#include "server/ActionRunner.h"
#include "server/ProcessWatcher.h"
#include "server/ServerLog.h"

#include "support/TestFiles.h"

#include <QBuffer>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace {

// Commands that last until the test opens their gate (removes the gate's file), so that no test waits a fixed
// time; they end with the test's folder too.
struct Gates {
    QTemporaryDir directory;
    QString script = directory.filePath("wait-for-gate");

    Gates() {
        writeFileBytes(script, "#!/bin/sh\nwhile [ -e \"$1\" ]; do sleep 0.05; done\n");
        QFile::setPermissions(script, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    QString close(const QString& name) {
        QString gate = directory.filePath(name);
        writeFileBytes(gate, {});
        return gate;
    }
    void open(const QString& name) { QFile::remove(directory.filePath(name)); }
    // The configuration line of an action whose command waits at its own gate, closed.
    QString configLine(const QString& action) {
        return QString("%1 = \"%2\" \"%3\"\n").arg(action, script, close(action));
    }
};

} // namespace

class TestActionRunner : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // A client that presses again and again starts one process, not one for every press; and all actions together
    // run a few at a time.
    void anActionRunsOnceAtATimeAndAFewRunTogether() {
        Gates gates;
        QString config;
        for (const QString action : {"lock", "poweroff", "restart", "hibernate", "standby"})
            config += gates.configLine(action);
        config += "eject = /no/such/program\n";
        SystemClock clock;
        QBuffer logBuffer;
        logBuffer.open(QIODevice::WriteOnly);
        ServerLog log(logBuffer, clock);
        ActionRunner runner(ActionConfig::parse(config, "actions.conf"), true, log);
        using Commands::Action;

        // A command that could not start does not count as running.
        for (int press = 0; press < 2; ++press)
            QCOMPARE(runner.run(Action::EjectDisc), "Error: could not start the command to eject the disc.");
        QCOMPARE(runner.run(Action::Lock), "started: lock the session");
        QCOMPARE(runner.run(Action::Lock), "Error: the command to lock the session is already running.");
        QCOMPARE(runner.run(Action::PowerOff), "started: power off");
        QCOMPARE(runner.run(Action::Restart), "started: restart");
        QCOMPARE(runner.run(Action::Hibernate), "started: hibernate");
        const QString full = "Error: 4 commands are running already, as many as this server runs at a time.";
        QCOMPARE(runner.run(Action::Standby), full);
        QCOMPARE(runner.runningCommands(), ActionRunner::maxRunningCommands);
        QCOMPARE(QString::fromUtf8(logBuffer.data()).count(" started "), 4);

        // Once its command has ended, the action runs again, and the place it took is taken again.
        gates.open("lock");
        QTRY_COMPARE(runner.runningCommands(), ActionRunner::maxRunningCommands - 1);
        gates.close("lock");
        QCOMPARE(runner.run(Action::Lock), "started: lock the session");
        QCOMPARE(runner.run(Action::Standby), full);

        for (const QString action : {"lock", "poweroff", "restart", "hibernate"})
            gates.open(action);
        QTRY_COMPARE(runner.runningCommands(), 0);
    }

    void aWatchedProcessIsSeenToEnd_data() {
        QTest::addColumn<ProcessWatcher::Method>("method");
        QTest::addColumn<bool>("endedBefore");
        QTest::newRow("pidfd, ends while watched") << ProcessWatcher::Method::Best << false;
        QTest::newRow("pidfd, ended before") << ProcessWatcher::Method::Best << true;
        QTest::newRow("polling, ends while watched") << ProcessWatcher::Method::Polling << false;
        QTest::newRow("polling, ended before") << ProcessWatcher::Method::Polling << true;
    }
    void aWatchedProcessIsSeenToEnd() {
        QFETCH(ProcessWatcher::Method, method);
        QFETCH(bool, endedBefore);
        Gates gates;
        qint64 pid = 0;
        if (endedBefore) {
            // A child of the test, collected: its number is free.
            QProcess process;
            process.start("true");
            QVERIFY(process.waitForStarted(10000));
            pid = process.processId();
            QVERIFY(process.waitForFinished(10000));
        } else {
            QVERIFY(QProcess::startDetached(gates.script, {gates.close("gate")}, QString(), &pid));
        }
        ProcessWatcher watcher(pid, method);
        QSignalSpy ended(&watcher, &ProcessWatcher::ended);
        if (endedBefore) {
            QVERIFY(watcher.hasEnded());
            return;
        }
        QVERIFY(!watcher.hasEnded());
        gates.open("gate");
        QTRY_COMPARE(ended.count(), 1);
        QVERIFY(watcher.hasEnded());
    }
};

QTEST_GUILESS_MAIN(TestActionRunner)
#include "tst_actionrunner.moc"
