#include "protocol/Message.h"
#include "server/ActionRunner.h"
#include "server/CommandHandler.h"
#include "server/CompanionServer.h"
#include "server/LoginSessions.h"
#include "server/Scheduler.h"
#include "server/ServerLog.h"
#include "server/TerminalNotice.h"

#include "ServerProcess.h"
#include "support/ManualClock.h"

#include <QBuffer>
#include <QDBusConnection>
#include <QFile>
#include <QLocalSocket>
#include <QTemporaryDir>
#include <QTest>

#include "support/LogindShutdownStandIn.h"
#include "support/LogindStandIn.h"
#include "support/PinnedSettings.h"
#include "support/TestFiles.h"

#include <memory>
#include <optional>

namespace {

const QDateTime start(QDate(2026, 3, 14), QTime(12, 0), Qt::UTC);
const QDateTime runAt = start.addSecs(1800); // the countdown's end; warned of at 12:20:00

quint64 usecOf(const QDateTime& value) {
    return quint64(value.toMSecsSinceEpoch()) * 1000;
}

// The server's warning half in this process, on a clock the test moves: a countdown of 30 min with a warning of
// 10 min, terminal users warned through logind on `logind` (none: a dry run), and companions that may postpone and
// cancel on a socket in a folder of the test's own.
struct Server {
    QTemporaryDir directory;
    ManualClock clock{start};
    QBuffer logBuffer;
    ServerLog log{logBuffer, clock};
    Scheduler scheduler{clock, hungarianSettings()};
    ActionRunner runner{std::nullopt, false, log};
    TerminalNotice terminals;
    CommandHandler handler{scheduler, runner, log};
    // Who is at the computer, for the companions: this process, in an active local graphical session.
    LogindStandIn sessionsLogind;
    const QString sessionsBusName = QStringLiteral("sessions-%1").arg(quintptr(this));
    LoginSessions sessions{QDBusConnection::connectToBus(sessionsLogind.address(), sessionsBusName)};
    CompanionServer companions{log, sessions};

    explicit Server(std::optional<QDBusConnection> logind)
        : terminals(std::move(logind), clock, hungarianSettings(), log) {
        logBuffer.open(QIODevice::WriteOnly);
        if (!sessionsLogind.addSession({}) || !sessionsLogind.assign(QCoreApplication::applicationPid(), "c1"))
            qWarning("the stand-in for the companions' sessions did not start: %s", qPrintable(sessionsLogind.why()));
        scheduler.setWarning(600);
        handler.setTerminalNotice(terminals);
        handler.setCompanions(companions, {true, true});
        companions.listen(directory.filePath("notify.sock"));
    }
    ~Server() { QDBusConnection::disconnectFromBus(sessionsBusName); }
    QString logText() const { return QString::fromUtf8(logBuffer.data()); }
    void schedule(int minutes) {
        Commands::Message countdown;
        countdown.kind = Commands::Message::Kind::Countdown;
        countdown.minutes = minutes;
        handler.handle(countdown);
    }
    void cancel() {
        Commands::Message cancel;
        cancel.kind = Commands::Message::Kind::Cancel;
        handler.handle(cancel);
    }
    // Runs the scheduler to the warning of the 30-minute countdown.
    void scheduleAndWarn() {
        schedule(30);
        advance(1200);
    }
    void advance(qint64 seconds) {
        clock.advance(seconds);
        scheduler.check();
    }
    // A companion that the server has taken, and that has read the current warning.
    std::unique_ptr<QLocalSocket> connectCompanion() {
        auto socket = std::make_unique<QLocalSocket>();
        socket->connectToServer(companions.path());
        if (!socket->waitForConnected(10000) ||
            !QTest::qWaitFor([&] { return companions.companionCount() == 1 && socket->canReadLine(); }, 10000))
            return nullptr;
        socket->readAll();
        return socket;
    }
};

// The times logind was asked to schedule, each checked to be a dry power-off.
QList<QDateTime> scheduledTimes(const LogindShutdownStandIn& logind) {
    QList<QDateTime> times;
    for (const QVariantList& call : logind.calls("ScheduleShutdown")) {
        if (call.size() != 2 || call[0].toString() != "dry-poweroff")
            return {QDateTime()}; // matches no expected list
        times.append(QDateTime::fromMSecsSinceEpoch(qint64(call[1].toULongLong() / 1000), Qt::UTC));
    }
    return times;
}

enum class Then {
    Runs,
    PostponedAtTheComputer,
    PostponedThenCancelled,
    CancelledAtTheComputer,
    CancelledByAClient,
    Replaced
};

} // namespace

Q_DECLARE_METATYPE(Then)

class TestTerminalNotice : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // logind holds a dry power-off for the time the shut-down runs, from its warning until it runs, is postponed,
    // cancelled or replaced.
    void logindFollowsTheWarnedShutDown_data() {
        QTest::addColumn<Then>("then");
        QTest::addColumn<QList<QDateTime>>("scheduled");
        QTest::addColumn<int>("cancels");
        QTest::addColumn<QDateTime>("held"); // logind's schedule in the end; invalid: none
        QTest::addColumn<QString>("logged");
        const QString cancelled = "terminal users are told that the power-off at 2026. 03. 14. 12:30:00 is cancelled";
        // It ends by itself at its time: a cancel would tell the terminals that the running shut-down was cancelled.
        QTest::newRow("it runs") << Then::Runs << QList<QDateTime>{runAt} << 0 << runAt
                                 << "scheduled shut-down is due, the countdown ended: dry run: would shut down";
        QTest::newRow("postponed at the computer")
            << Then::PostponedAtTheComputer << QList<QDateTime>{runAt, runAt.addSecs(600)} << 0 << runAt.addSecs(600)
            << "terminal users are warned of the power-off at 2026. 03. 14. 12:40:00 (logind's dry-poweroff), and "
               "logins refused from 2026. 03. 14. 12:35:00";
        // Postponed, the shut-down is not warned of until its new warning time, but logind holds it already.
        QTest::newRow("postponed, then cancelled by a client")
            << Then::PostponedThenCancelled << QList<QDateTime>{runAt, runAt.addSecs(600)} << 1 << QDateTime()
            << "terminal users are told that the power-off at 2026. 03. 14. 12:40:00 is cancelled";
        QTest::newRow("cancelled at the computer")
            << Then::CancelledAtTheComputer << QList<QDateTime>{runAt} << 1 << QDateTime() << cancelled;
        QTest::newRow("cancelled by a client")
            << Then::CancelledByAClient << QList<QDateTime>{runAt} << 1 << QDateTime() << cancelled;
        QTest::newRow("replaced by a new schedule")
            << Then::Replaced << QList<QDateTime>{runAt} << 1 << QDateTime() << cancelled;
    }
    void logindFollowsTheWarnedShutDown() {
        QFETCH(Then, then);
        QFETCH(QList<QDateTime>, scheduled);
        QFETCH(int, cancels);
        QFETCH(QDateTime, held);
        QFETCH(QString, logged);
        LogindShutdownStandIn logind;
        if (!logind.isRunning())
            QSKIP(qPrintable(logind.why()));
        QVERIFY(logind.addScheduledShutdown());
        Server server(logind.connection());
        server.scheduleAndWarn();
        QTRY_COMPARE(scheduledTimes(logind), QList<QDateTime>{runAt});
        QTRY_VERIFY2(server.logText().contains("terminal users are warned of the power-off at 2026. 03. 14. 12:30:00 "
                                               "(logind's dry-poweroff), and logins refused from 2026. 03. 14. "
                                               "12:25:00"),
                     qPrintable(server.logText()));

        std::unique_ptr<QLocalSocket> companion;
        if (then == Then::PostponedAtTheComputer || then == Then::PostponedThenCancelled ||
            then == Then::CancelledAtTheComputer) {
            companion = server.connectCompanion();
            QVERIFY(companion);
        }
        switch (then) {
        case Then::Runs:
            server.advance(600);
            break;
        case Then::PostponedAtTheComputer:
            companion->write("postpone 1\n");
            QTRY_COMPARE(server.scheduler.nextCheck(), runAt.addSecs(600));
            QTRY_VERIFY(server.terminals.isSettled());
            // Warned of again before the new time, which logind already has: nothing more to ask.
            server.advance(600);
            QVERIFY(server.scheduler.isWarned());
            break;
        case Then::PostponedThenCancelled:
            companion->write("postpone 1\n");
            QTRY_COMPARE(scheduledTimes(logind).size(), 2);
            QVERIFY(!server.scheduler.isWarned());
            server.cancel();
            break;
        case Then::CancelledAtTheComputer:
            companion->write("cancel 1\n");
            QTRY_VERIFY(!server.scheduler.isPending());
            break;
        case Then::CancelledByAClient:
            server.cancel();
            break;
        case Then::Replaced:
            server.schedule(60);
            break;
        }
        QTRY_VERIFY(server.terminals.isSettled());
        QTRY_VERIFY2(server.logText().contains(logged), qPrintable(server.logText()));
        QCOMPARE(scheduledTimes(logind), scheduled);
        QCOMPARE(logind.calls("CancelScheduledShutdown").size(), cancels);
        QCOMPARE(logind.scheduledShutdown(),
                 std::make_pair(held.isValid() ? QString("poweroff") : QString(), held.isValid() ? usecOf(held) : 0));
    }

    // A server that stops withdraws the warning that logind holds for it: nothing runs at that time any more. One
    // whose time has come is left to end by itself, as the computer may be shutting down.
    void aStoppingServerWithdrawsItsWarning_data() {
        QTest::addColumn<qint64>("advance");
        QTest::addColumn<int>("cancels");
        QTest::newRow("before its time") << qint64(0) << 1;
        QTest::newRow("at its time") << qint64(600) << 0;
    }
    void aStoppingServerWithdrawsItsWarning() {
        QFETCH(qint64, advance);
        QFETCH(int, cancels);
        LogindShutdownStandIn logind;
        if (!logind.isRunning())
            QSKIP(qPrintable(logind.why()));
        QVERIFY(logind.addScheduledShutdown());
        auto server = std::make_unique<Server>(logind.connection());
        server->scheduleAndWarn();
        QTRY_COMPARE(scheduledTimes(logind), QList<QDateTime>{runAt});
        server->clock.advance(advance); // only the clock: the shut-down has not run yet when the server stops
        server.reset();
        QCOMPARE(logind.calls("CancelScheduledShutdown").size(), cancels);
        QCOMPARE(logind.scheduledShutdown().second, cancels == 0 ? usecOf(runAt) : 0);
    }

    // A dry run asks logind for nothing and logs what terminal users would see.
    void aDryRunOnlyLogsWhatTerminalUsersWouldSee() {
        Server server(std::nullopt);
        server.scheduleAndWarn();
        QVERIFY(server.logText().contains("dry run: terminal users would be warned of the power-off at 2026. 03. 14. "
                                          "12:30:00, and logins refused from 2026. 03. 14. 12:25:00"));
        const auto companion = server.connectCompanion();
        QVERIFY(companion);
        companion->write("postpone 1\n");
        QTRY_VERIFY2(server.logText().contains("dry run: terminal users would be warned of the power-off at 2026. 03. "
                                               "14. 12:40:00, and logins refused from 2026. 03. 14. 12:35:00"),
                     qPrintable(server.logText()));
        server.cancel();
        QTRY_VERIFY2(
            server.logText().contains(
                "dry run: terminal users would be told that the power-off at 2026. 03. 14. 12:40:00 is cancelled"),
            qPrintable(server.logText()));
    }

    // Where logind cannot be asked, that is logged, and the shut-down still runs at its time.
    void logindThatCannotBeAskedIsLogged_data() {
        QTest::addColumn<QString>("failure");
        QTest::addColumn<QString>("why");
        QTest::newRow("no system bus") << "no bus"
                                       << "(org.freedesktop.DBus.Error.Disconnected)";
        QTest::newRow("no logind on the bus") << "stopped"
                                              << "(org.freedesktop.DBus.Error.ServiceUnknown)";
        QTest::newRow("refused") << "refuses"
                                 << "Access denied (org.freedesktop.DBus.Error.AccessDenied)";
        QTest::newRow("no answer") << "hangs"
                                   << "(org.freedesktop.DBus.Error.NoReply)";
    }
    void logindThatCannotBeAskedIsLogged() {
        QFETCH(QString, failure);
        QFETCH(QString, why);
        LogindShutdownStandIn logind;
        if (!logind.isRunning())
            QSKIP(qPrintable(logind.why()));
        QVERIFY(
            logind.addScheduledShutdown(failure == "refuses" ? "org.freedesktop.DBus.Error.AccessDenied" : QString()));
        const QString noBus = QStringLiteral("tst_terminalnotice-no-bus");
        std::optional<QDBusConnection> bus = logind.connection();
        if (failure == "no bus")
            bus = QDBusConnection::connectToBus(QStringLiteral("unix:path=/nonexistent/bus"), noBus);
        else if (failure == "stopped")
            logind.stopLogind();
        else if (failure == "hangs")
            logind.hangLogind();
        {
            Server server(bus);
            server.terminals.setCallTimeout(300);
            server.scheduleAndWarn();
            QVERIFY(server.scheduler.isWarned());
            QTRY_VERIFY2(server.logText().contains("cannot have logind warn terminal users of the power-off at 2026. "
                                                   "03. 14. 12:30:00: ") &&
                             server.logText().contains(why),
                         qPrintable(server.logText()));
            server.advance(600);
            QVERIFY(
                server.logText().contains("scheduled shut-down is due, the countdown ended: dry run: would shut down"));
        }
        bus.reset();
        QDBusConnection::disconnectFromBus(noBus);
    }

    // logind has one scheduled shut-down for the whole computer: one that the server did not set (an
    // administrator's `shutdown -r +45`) is neither replaced nor cancelled.
    void anotherScheduledShutDownIsLeftAsItIs_data() {
        QTest::addColumn<bool>("beforeTheWarning");
        QTest::addColumn<int>("scheduled");
        QTest::addColumn<QString>("logged");
        QTest::newRow("set before the warning")
            << true << 0
            << "logind has another shut-down scheduled (a reboot at 2026. 03. 14. 12:45:00), which is left as it is: "
               "terminal users are not warned of the power-off at 2026. 03. 14. 12:30:00";
        QTest::newRow("set during the warning")
            << false << 1
            << "logind has another shut-down scheduled (a reboot at 2026. 03. 14. 12:45:00), which is "
               "left as it is";
    }
    void anotherScheduledShutDownIsLeftAsItIs() {
        QFETCH(bool, beforeTheWarning);
        QFETCH(int, scheduled);
        QFETCH(QString, logged);
        LogindShutdownStandIn logind;
        if (!logind.isRunning())
            QSKIP(qPrintable(logind.why()));
        QVERIFY(logind.addScheduledShutdown());
        const quint64 theirs = usecOf(start.addSecs(2700));
        Server server(logind.connection());
        if (beforeTheWarning)
            QVERIFY(logind.setScheduledShutdown("reboot", theirs));
        server.scheduleAndWarn();
        QTRY_VERIFY(server.terminals.isSettled());
        if (!beforeTheWarning)
            QVERIFY(logind.setScheduledShutdown("reboot", theirs));
        server.cancel();
        QTRY_VERIFY(server.terminals.isSettled());
        QTRY_VERIFY2(server.logText().contains(logged), qPrintable(server.logText()));
        QCOMPARE(logind.calls("ScheduleShutdown").size(), scheduled);
        QCOMPARE(logind.calls("CancelScheduledShutdown").size(), 0);
        QCOMPARE(logind.scheduledShutdown(), std::make_pair(QString("reboot"), theirs));
    }

    // The service as it runs: --execute asks logind on the system bus (DBUS_SYSTEM_BUS_ADDRESS) at the warning, and
    // when the schedule is cancelled; a dry run asks it for nothing.
    void theServerProcessAsksTheSystemBus_data() {
        QTest::addColumn<bool>("execute");
        QTest::newRow("executing") << true;
        QTest::newRow("dry run") << false;
    }
    void theServerProcessAsksTheSystemBus() {
        QFETCH(bool, execute);
        LogindShutdownStandIn logind;
        if (!logind.isRunning())
            QSKIP(qPrintable(logind.why()));
        QVERIFY(logind.addScheduledShutdown());
        QTemporaryDir directory;
        const QString config = directory.filePath("actions.conf");
        const QString ran = directory.filePath("shut down");
        QVERIFY(writeFileBytes(config, QString("shutdown = touch \"%1\"\n").arg(ran).toUtf8()));
        // A countdown shorter than the warning time is warned of at once and runs the warning time later.
        QStringList arguments{"--warn-seconds", "5", "--config", config};
        if (execute)
            arguments.append("--execute");
        qputenv("DBUS_SYSTEM_BUS_ADDRESS", logind.address().toUtf8());
        ServerProcess server(arguments);
        qunsetenv("DBUS_SYSTEM_BUS_ADDRESS");
        QVERIFY2(server.isListening(), qPrintable(server.output()));
        const auto send = [&](const QStringList& command) {
            return runSend(QStringList{"--port", QString::number(server.port()), "127.0.0.1"} + command).exitCode;
        };

        const QDateTime sent = QDateTime::currentDateTimeUtc();
        QCOMPARE(send({"in", "0", "0", "1"}), 0);
        QTRY_VERIFY_WITH_TIMEOUT(server.output().contains("scheduled shut-down is due, the countdown ended: "), 15000);
        if (!execute) {
            QVERIFY2(server.output().contains("dry run: terminal users would be warned of the power-off at "),
                     qPrintable(server.output()));
            QVERIFY(logind.calls("ScheduleShutdown").isEmpty());
            return;
        }
        QTRY_VERIFY(QFile::exists(ran));
        const QList<QVariantList> scheduled = logind.calls("ScheduleShutdown");
        QCOMPARE(scheduled.size(), 1);
        QCOMPARE(scheduled[0].value(0).toString(), "dry-poweroff");
        const qint64 msecs = qint64(scheduled[0].value(1).toULongLong() / 1000);
        QVERIFY2(msecs >= sent.addSecs(4).toMSecsSinceEpoch() && msecs <= sent.addSecs(7).toMSecsSinceEpoch(),
                 qPrintable(QString::number(msecs - sent.toMSecsSinceEpoch())));

        // Warned of again, then cancelled: the one cancel comes from this cancel, none from the shut-down that ran.
        QCOMPARE(send({"in", "0", "0", "1"}), 0);
        QTRY_COMPARE(logind.calls("ScheduleShutdown").size(), 2);
        QCOMPARE(send({"cancel"}), 0);
        QTRY_COMPARE(logind.calls("CancelScheduledShutdown").size(), 1);
        QTRY_VERIFY2(server.output().contains("terminal users are told that the power-off at "),
                     qPrintable(server.output()));
    }
};

QTEST_GUILESS_MAIN(TestTerminalNotice)
#include "tst_terminalnotice.moc"
