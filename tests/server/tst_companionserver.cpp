#include "link/Message.h"
#include "server/ActionRunner.h"
#include "server/CommandHandler.h"
#include "server/CompanionServer.h"
#include "server/Scheduler.h"
#include "server/ServerLog.h"

#include "ManualClock.h"

#include <QBuffer>
#include <QLocalSocket>
#include <QTemporaryDir>
#include <QTest>

#include "support/PinnedSettings.h"

#include <memory>

namespace {

const QDateTime start(QDate(2026, 3, 14), QTime(12, 0), Qt::UTC);

// The server's warning half in this process, on a clock the test moves: a countdown of 10 min with a warning of
// 1 min, and companions on a socket in a folder of the test's own.
struct Server {
    QTemporaryDir directory;
    ManualClock clock{start};
    QBuffer logBuffer;
    ServerLog log{logBuffer, clock};
    Scheduler scheduler{clock, hungarianSettings()};
    ActionRunner runner{std::nullopt, false, log};
    CommandHandler handler{scheduler, runner, log};
    CompanionServer companions{log};

    explicit Server(CommandHandler::WarningChoices choices) {
        logBuffer.open(QIODevice::WriteOnly);
        scheduler.setWarning(60);
        handler.setCompanions(companions, choices);
        companions.listen(directory.filePath("notify.sock"));
    }
    QString logText() const { return QString::fromUtf8(logBuffer.data()); }
    void scheduleCountdown() {
        Commands::Message countdown;
        countdown.kind = Commands::Message::Kind::Countdown;
        countdown.minutes = 10;
        handler.handle(countdown);
    }
    void advance(qint64 seconds) {
        clock.advance(seconds);
        scheduler.check();
    }
    // A companion that the server has taken.
    std::unique_ptr<QLocalSocket> connect() {
        auto socket = std::make_unique<QLocalSocket>();
        const int before = companions.companionCount();
        socket->connectToServer(companions.path());
        if (!socket->waitForConnected(10000) ||
            !QTest::qWaitFor([&] { return companions.companionCount() == before + 1; }, 10000))
            return nullptr;
        return socket;
    }
};

// Reads what the server sent until a whole line is there.
QByteArray nextLine(QLocalSocket& socket) {
    return QTest::qWaitFor([&] { return socket.canReadLine(); }, 10000) ? socket.readLine() : QByteArray();
}

const QByteArray warning1 = "warn 1 2026-03-14T12:10:00Z shutdown none 0 -\n";

} // namespace

class TestCompanionServer : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void aWarningReachesEveryCompanionAndThoseThatComeLater() {
        Server server({});
        const auto first = server.connect();
        const auto second = server.connect();
        QVERIFY(first && second);
        server.scheduleCountdown();
        server.advance(539);
        QVERIFY(!first->waitForReadyRead(100));
        server.advance(1);
        QCOMPARE(nextLine(*first), warning1);
        QCOMPARE(nextLine(*second), warning1);
        QVERIFY(server.logText().contains(
            "warning 1: the scheduled shut-down runs at 2026. 03. 14. 12:10:00, asked from -; sent to 2 companion(s)"));

        const auto late = server.connect();
        QVERIFY(late);
        QCOMPARE(nextLine(*late), warning1);

        server.advance(60);
        for (QLocalSocket* socket : {first.get(), second.get(), late.get()})
            QCOMPARE(nextLine(*socket), "end 1\n");
        QVERIFY(server.logText().contains("scheduled shut-down is due, the countdown ended: dry run: would shut down"));
    }

    // Only the current warning, and only what the administrator allows: anything else is logged and never applied.
    void actionsAreCheckedAgainstTheChoices_data() {
        QTest::addColumn<bool>("allowPostpone");
        QTest::addColumn<bool>("allowCancel");
        QTest::addColumn<QByteArray>("asked");
        QTest::addColumn<QString>("logged");
        QTest::addColumn<QDateTime>("runAt"); // invalid: cancelled
        const QDateTime asSet = start.addSecs(600);
        const QString refused = "refused to %1 the shut-down (warning %2) for %3: ";
        const QString notAllowed = refused + "the configuration does not allow it (--allow-%1)";
        QTest::newRow("postpone, allowed") << true << false << QByteArray("postpone 1\n")
                                           << "warning 1: %3 postponed the shut-down by 10 min, to 2026. 03. 14. "
                                              "12:20:00"
                                           << start.addSecs(1200);
        QTest::newRow("cancel, allowed") << false << true << QByteArray("cancel 1\n")
                                         << "warning 1: %3 cancelled the shut-down" << QDateTime();
        QTest::newRow("postpone, not allowed") << false << true << QByteArray("postpone 1\n") << notAllowed << asSet;
        QTest::newRow("cancel, not allowed") << true << false << QByteArray("cancel 1\n") << notAllowed << asSet;
        QTest::newRow("another warning") << true << true << QByteArray("cancel 2\n")
                                         << refused + "it is not the current warning" << asSet;
    }
    void actionsAreCheckedAgainstTheChoices() {
        QFETCH(bool, allowPostpone);
        QFETCH(bool, allowCancel);
        QFETCH(QByteArray, asked);
        QFETCH(QString, logged);
        QFETCH(QDateTime, runAt);
        Server server({allowPostpone, allowCancel});
        const auto companion = server.connect();
        QVERIFY(companion);
        server.scheduleCountdown();
        server.advance(540);
        QVERIFY(nextLine(*companion).startsWith("warn 1 "));

        companion->write(asked);
        const QList<QByteArray> words = asked.trimmed().split(' ');
        const QString expected = QString(logged)
                                     .replace("%1", QString::fromLatin1(words[0]))
                                     .replace("%2", QString::fromLatin1(words[1]))
                                     .replace("%3", CompanionServer::userText(::geteuid()));
        QTRY_VERIFY2(server.logText().contains(expected), qPrintable(server.logText()));
        QCOMPARE(server.scheduler.isPending(), runAt.isValid());
        if (runAt.isValid())
            QCOMPARE(server.scheduler.nextCheck(), runAt);
        QCOMPARE(companion->state(), QLocalSocket::ConnectedState); // a refusal is no reason to drop it
    }

    // A companion that sends refused requests without end is logged within its budget, and the count is written
    // when it goes.
    void aFloodOfRefusedRequestsLogsTheCompanionsBudget() {
        Server server({true, true});
        auto companion = server.connect();
        QVERIFY(companion);
        const int requests = 20'000;
        QByteArray flood;
        for (int index = 0; index < requests; ++index)
            flood += "cancel " + QByteArray::number(index + 2) + '\n';
        companion->write(flood);
        companion->disconnectFromServer();
        const QString who = CompanionServer::userText(::geteuid());
        QTRY_VERIFY_WITH_TIMEOUT(server.logText().contains("companion of " + who + " disconnected"), 60000);
        const QString log = server.logText();
        QCOMPARE(log.count("refused to cancel"), ServerLog::sourceLinesPerMinute);
        QVERIFY2(log.contains(QString("companion of %1: %2 more lines suppressed")
                                  .arg(who)
                                  .arg(requests - ServerLog::sourceLinesPerMinute)),
                 qPrintable(log));
    }

    // An action that comes after its warning ended is not the current one either.
    void anActionAfterItsWarningIsRefused() {
        Server server({true, true});
        const auto companion = server.connect();
        QVERIFY(companion);
        server.scheduleCountdown();
        server.advance(540);
        QVERIFY(nextLine(*companion).startsWith("warn 1 "));
        Commands::Message cancel;
        cancel.kind = Commands::Message::Kind::Cancel;
        server.handler.handle(cancel);
        QCOMPARE(nextLine(*companion), "end 1\n");
        server.scheduleCountdown();
        companion->write("cancel 1\n");
        QTRY_VERIFY(server.logText().contains("it is not the current warning"));
        QVERIFY(server.scheduler.isPending());
    }

    void aCompanionThatSendsAnythingElseIsClosed_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("why");
        QTest::newRow("a command") << QByteArray("poweroff 1\n") << "it sent something that is not a message";
        QTest::newRow("a word too many") << QByteArray("cancel 1 now\n") << "it sent something that is not a message";
        QTest::newRow("a line end of another system")
            << QByteArray("cancel 1\r\n") << "it sent something that is not a message";
        QTest::newRow("an endless line") << QByteArray(1000, 'x') << "it sent a line longer than 32 bytes";
    }
    void aCompanionThatSendsAnythingElseIsClosed() {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, why);
        Server server({true, true});
        const auto companion = server.connect();
        QVERIFY(companion);
        server.scheduleCountdown();
        server.advance(540);
        companion->write(bytes);
        QTRY_COMPARE(companion->state(), QLocalSocket::UnconnectedState);
        QVERIFY2(server.logText().contains(
                     QString("companion of %1 closed: %2").arg(CompanionServer::userText(::geteuid()), why)),
                 qPrintable(server.logText()));
        QVERIFY(server.scheduler.isWarned());
        QTRY_COMPARE(server.companions.companionCount(), 0);
    }

    void answersAreLogged() {
        Server server({});
        const auto companion = server.connect();
        QVERIFY(companion);
        server.scheduleCountdown();
        server.advance(540);
        QVERIFY(nextLine(*companion).startsWith("warn 1 "));
        companion->write("shown 7\nshown 1\nshown 1\n"); // another warning's answer and a repeat say nothing
        const QString user = CompanionServer::userText(::geteuid());
        QTRY_VERIFY(server.logText().contains("warning 1 is shown to " + user));
        QCOMPARE(server.logText().count(" is shown to "), 1);
    }

    // A companion that hangs is logged, and the shut-down runs all the same.
    void aSilentCompanionIsLogged() {
        Server server({});
        server.companions.setAnswerTimeout(50);
        const auto companion = server.connect();
        QVERIFY(companion);
        server.scheduleCountdown();
        server.advance(540);
        QVERIFY(nextLine(*companion).startsWith("warn 1 "));
        QTRY_VERIFY(server.logText().contains("warning 1: the companion of " + CompanionServer::userText(::geteuid()) +
                                              " did not say whether it showed it"));
        server.advance(60);
        QVERIFY(server.logText().contains("would shut down"));
    }
};

QTEST_GUILESS_MAIN(TestCompanionServer)
#include "tst_companionserver.moc"
