#include "protocol/Message.h"
#include "server/ActionRunner.h"
#include "server/CommandHandler.h"
#include "server/CompanionLogNames.h"
#include "server/CompanionServer.h"
#include "server/LoginSessions.h"
#include "server/Scheduler.h"
#include "server/ServerLog.h"

#include "support/ManualClock.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDBusConnection>
#include <QFile>
#include <QLocalSocket>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include "support/LogindStandIn.h"
#include "support/PinnedSettings.h"

#include <memory>

#include <unistd.h>

namespace {

const QDateTime start(QDate(2026, 3, 14), QTime(12, 0), Qt::UTC);
// The test's own connection to the private system bus, as the server's LoginSessions uses it.
const QString systemBus = "system bus stand-in";

// The server's warning half in this process, on a clock the test moves: a countdown of 10 min with a warning of
// 1 min, and companions on a socket in a folder of the test's own. Every companion is a socket of this process, so
// logind is asked about the test's own pid; each test assigns it to the session it needs.
struct Server {
    QTemporaryDir directory;
    ManualClock clock{start};
    QBuffer logBuffer;
    ServerLog log{logBuffer, clock};
    Scheduler scheduler{clock, hungarianSettings()};
    ActionRunner runner{std::nullopt, false, log};
    CommandHandler handler{scheduler, runner, log};
    LoginSessions sessions;
    CompanionServer companions{log, sessions};

    explicit Server(CommandHandler::WarningChoices choices, const QDBusConnection& bus = QDBusConnection(systemBus))
        : sessions(bus) {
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
    // The countdown of 10 min, run to its warning a minute before it is due.
    void scheduleAndWarn() {
        scheduleCountdown();
        advance(540);
    }
    void advance(qint64 seconds) {
        clock.advance(seconds);
        scheduler.check();
    }
    // A companion once the server has decided on it: kept (connected) or refused (closed).
    std::unique_ptr<QLocalSocket> connectAndWait() {
        auto socket = std::make_unique<QLocalSocket>();
        QSignalSpy checked(&companions, &CompanionServer::connectionChecked);
        socket->connectToServer(companions.path());
        if (!socket->waitForConnected(10000) || !QTest::qWaitFor([&] { return checked.count() > 0; }, 10000))
            return nullptr;
        return socket;
    }
    // A companion that the server has kept.
    std::unique_ptr<QLocalSocket> connect() {
        const int before = companions.companionCount();
        auto socket = connectAndWait();
        return socket && companions.companionCount() == before + 1 ? std::move(socket) : nullptr;
    }
};

// As root, a companion of another user: the process takes that user's id for the connect alone, and the kernel gives
// it as the peer's. nullptr where that cannot be done.
std::unique_ptr<QLocalSocket> connectAs(uint uid, const QString& path) {
    auto socket = std::make_unique<QLocalSocket>();
    if (::seteuid(uid) != 0)
        return nullptr;
    socket->connectToServer(path);
    if (::seteuid(0) != 0)
        qFatal("cannot become root again");
    return socket->state() == QLocalSocket::ConnectedState ? std::move(socket) : nullptr;
}

// Reads what the server sent until a whole line is there.
QByteArray nextLine(QLocalSocket& socket) {
    return QTest::qWaitFor([&] { return socket.canReadLine(); }, 10000) ? socket.readLine() : QByteArray();
}

qint64 ownPid() {
    return QCoreApplication::applicationPid();
}

QString user() {
    return CompanionLogNames::userText(::geteuid());
}

// Who the log names for the test's companions in session c1.
QString inC1() {
    return user() + " in session c1";
}

const QByteArray warning1 = "warn 1 2026-03-14T12:10:00Z shutdown none 0 -\n";

enum class Logind { Session, NoSession, Absent, Silent, NoBus };

} // namespace

Q_DECLARE_METATYPE(Logind)

class TestCompanionServer : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() {
        m_logind = std::make_unique<LogindStandIn>();
        if (!m_logind->isReady())
            QSKIP(qPrintable(m_logind->why()));
        QVERIFY(QDBusConnection::connectToBus(m_logind->address(), systemBus).isConnected());
    }
    void cleanupTestCase() {
        QDBusConnection::disconnectFromBus(systemBus);
        m_logind.reset();
    }
    // Unless a test says otherwise, its companions are in c1, the active local X11 session on seat0.
    void init() {
        QVERIFY2(m_logind->reset(), qPrintable(m_logind->lastError()));
        QVERIFY2(m_logind->addSession({}), qPrintable(m_logind->lastError()));
        QVERIFY(m_logind->assign(ownPid(), "c1"));
    }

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

        // Someone who logs in at another seat while the warning stands.
        QVERIFY(m_logind->addSession({"c2", 1001, "bruno", "seat1"}));
        QVERIFY(m_logind->assign(ownPid(), "c2"));
        const auto late = server.connect();
        QVERIFY(late);
        QCOMPARE(nextLine(*late), warning1);

        server.advance(60);
        for (QLocalSocket* socket : {first.get(), second.get(), late.get()})
            QCOMPARE(nextLine(*socket), "end 1\n");
        QVERIFY(server.logText().contains("scheduled shut-down is due, the countdown ended: dry run: would shut down"));
    }

    // logind, not the user id, says who is at the computer: only a local graphical session on a seat is kept and
    // warned, and only the one in front on its seat may act. Where logind cannot tell, the companion is warned but
    // nobody may act. Whatever the companion asks that is refused, the shut-down runs at its time.
    void whoIsWarnedAndWhoMayAct_data() {
        QTest::addColumn<Logind>("logind");
        QTest::addColumn<QString>("type");
        QTest::addColumn<bool>("remote");
        QTest::addColumn<QString>("seat");
        QTest::addColumn<QString>("sessionClass");
        QTest::addColumn<bool>("active");
        QTest::addColumn<bool>("kept");
        QTest::addColumn<QByteArray>("offered"); // ACTIONS and POSTPONES of the warn line
        QTest::addColumn<QString>("why");        // why it is refused, or may not act; empty: it cancels

        const QString notAtComputer = "session r1 (user alice, class user, type %1, %2, %3, active) is not a local "
                                      "graphical session at a seat";
        const QString untold = "logind cannot be asked (org.freedesktop.DBus.Error.";
        QTest::newRow("active local x11 session")
            << Logind::Session << "x11" << false << "seat0"
            << "user" << true << true << QByteArray("postpone,cancel 3") << QString();
        QTest::newRow("active local wayland session")
            << Logind::Session << "wayland" << false << "seat1"
            << "user" << true << true << QByteArray("postpone,cancel 3") << QString();
        QTest::newRow("inactive local session")
            << Logind::Session << "x11" << false << "seat0"
            << "user" << false << true << QByteArray("none 0")
            << "session r1 (user alice, class user, type x11, seat seat0, local, inactive) is not the active session "
               "on its seat";
        QTest::newRow("remote ssh session")
            << Logind::Session << "tty" << true << ""
            << "user" << true << false << QByteArray() << notAtComputer.arg("tty", "no seat", "remote");
        QTest::newRow("remote graphical session")
            << Logind::Session << "x11" << true << ""
            << "user" << true << false << QByteArray() << notAtComputer.arg("x11", "no seat", "remote");
        QTest::newRow("tty session at the seat")
            << Logind::Session << "tty" << false << "seat0"
            << "user" << true << false << QByteArray() << notAtComputer.arg("tty", "seat seat0", "local");
        QTest::newRow("login screen") << Logind::Session << "x11" << false << "seat0"
                                      << "greeter" << true << false << QByteArray()
                                      << "session r1 (user alice, class greeter, type x11, seat seat0, local, active) "
                                         "is not a local graphical session at a seat";
        QTest::newRow("no session (a plain process)")
            << Logind::NoSession << "" << false << ""
            << "" << false << false << QByteArray()
            << QString("no login session (org.freedesktop.login1.NoSessionForPID: PID %1 does not belong to any "
                       "known session)")
                   .arg(ownPid());
        QTest::newRow("logind absent") << Logind::Absent << "" << false << ""
                                       << "" << false << true << QByteArray("none 0") << untold + "ServiceUnknown";
        QTest::newRow("logind does not answer") << Logind::Silent << "" << false << ""
                                                << "" << false << true << QByteArray("none 0") << untold + "NoReply";
        QTest::newRow("no system bus") << Logind::NoBus << "" << false << ""
                                       << "" << false << true << QByteArray("none 0") << untold + "Disconnected";
    }
    void whoIsWarnedAndWhoMayAct() {
        QFETCH(Logind, logind);
        QFETCH(QString, type);
        QFETCH(bool, remote);
        QFETCH(QString, seat);
        QFETCH(QString, sessionClass);
        QFETCH(bool, active);
        QFETCH(bool, kept);
        QFETCH(QByteArray, offered);
        QFETCH(QString, why);
        QVERIFY(m_logind->reset());
        if (logind == Logind::Session) {
            QVERIFY2(m_logind->addSession({"r1", 1000, "alice", seat, type, sessionClass, remote, active}),
                     qPrintable(m_logind->lastError()));
            QVERIFY(m_logind->assign(ownPid(), "r1"));
        } else if (logind == Logind::Absent) {
            QVERIFY(m_logind->stopLogind());
        } else if (logind == Logind::Silent) {
            m_logind->freeze();
        }
        Server server({true, true},
                      logind == Logind::NoBus ? QDBusConnection("never connected") : QDBusConnection(systemBus));
        server.sessions.setTimeout(300);
        const QString who = logind == Logind::Session ? user() + " in session r1" : user() + " in an unknown session";

        const auto companion = server.connectAndWait();
        QVERIFY(companion);
        if (!kept) {
            QVERIFY2(server.logText().contains(
                         QString("companion refused: %1, pid %2: %3").arg(user()).arg(ownPid()).arg(why)),
                     qPrintable(server.logText()));
            QTRY_COMPARE(companion->state(), QLocalSocket::UnconnectedState);
            QCOMPARE(server.companions.companionCount(), 0);
        } else {
            QCOMPARE(server.companions.companionCount(), 1);
        }

        server.scheduleAndWarn();
        if (kept) {
            QCOMPARE(nextLine(*companion), "warn 1 2026-03-14T12:10:00Z shutdown " + offered + " -\n");
            companion->write("cancel 1\n");
            if (why.isEmpty()) {
                QTRY_VERIFY(server.logText().contains("warning 1: " + who + " cancelled the shut-down"));
                QVERIFY(!server.scheduler.isPending());
                return;
            }
            QTRY_VERIFY2(server.logText().contains(
                             QString("refused to cancel the shut-down (warning 1) for %1: %2").arg(who, why)),
                         qPrintable(server.logText()));
        }
        server.advance(59);
        QVERIFY(server.scheduler.isPending());
        server.advance(1);
        QVERIFY2(server.logText().contains("scheduled shut-down is due, the countdown ended: dry run: would shut down"),
                 qPrintable(server.logText()));
        QVERIFY(!server.logText().contains("cancelled the shut-down"));
    }

    // The person may have switched to another session since the warning: logind is asked again when the request
    // comes, and only the session in front at that moment may act.
    void aRequestIsCheckedWhenItComes() {
        Server server({true, true});
        const auto companion = server.connect();
        QVERIFY(companion);
        server.scheduleAndWarn();
        QCOMPARE(nextLine(*companion), "warn 1 2026-03-14T12:10:00Z shutdown postpone,cancel 3 -\n");

        QVERIFY(m_logind->setActive("c1", false));
        companion->write("cancel 1\n");
        QTRY_VERIFY2(server.logText().contains("refused to cancel the shut-down (warning 1) for " + inC1() +
                                               ": session c1 (user alice, class user, type x11, seat seat0, local, "
                                               "inactive) is not the active session on its seat"),
                     qPrintable(server.logText()));
        QVERIFY(server.scheduler.isPending());

        QVERIFY(m_logind->setActive("c1", true));
        companion->write("cancel 1\n");
        QTRY_VERIFY(server.logText().contains("warning 1: " + inC1() + " cancelled the shut-down"));
        QVERIFY(!server.scheduler.isPending());
    }

    // Which session is in front is asked when the warning goes out, not taken from when the companion connected.
    void theWarningOffersActionsToTheSessionInFrontNow() {
        QVERIFY(m_logind->addSession({"c2", 1001, "bruno", "seat0", "wayland", "user", false, false}));
        Server server({true, false});
        const auto alice = server.connect();
        QVERIFY(alice);
        QVERIFY(m_logind->assign(ownPid(), "c2"));
        const auto bruno = server.connect();
        QVERIFY(bruno);
        // bruno switches to his session, which puts alice's behind it.
        QVERIFY(m_logind->setActive("c1", false));
        QVERIFY(m_logind->setActive("c2", true));
        server.scheduleAndWarn();
        QCOMPARE(nextLine(*bruno), "warn 1 2026-03-14T12:10:00Z shutdown postpone 3 -\n");
        // alice's companion is the test's process, which logind now places in bruno's session: not where it came from.
        QCOMPARE(nextLine(*alice), warning1);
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
                                              "12:20:00; 2 more postpone(s) allowed"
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
        server.scheduleAndWarn();
        QVERIFY(nextLine(*companion).startsWith("warn 1 "));

        companion->write(asked);
        const QList<QByteArray> words = asked.trimmed().split(' ');
        const QString expected = QString(logged)
                                     .replace("%1", QString::fromLatin1(words[0]))
                                     .replace("%2", QString::fromLatin1(words[1]))
                                     .replace("%3", inC1());
        QTRY_VERIFY2(server.logText().contains(expected), qPrintable(server.logText()));
        QCOMPARE(server.scheduler.isPending(), runAt.isValid());
        if (runAt.isValid())
            QCOMPARE(server.scheduler.nextCheck(), runAt);
        QCOMPARE(companion->state(), QLocalSocket::ConnectedState); // a refusal is no reason to drop it
    }

    // One shut-down may be postponed --max-postpones times (3 by default): each warning says how many are left, the
    // last says none are left, and a further request is refused. A new schedule starts the count again.
    void theFourthPostponeIsRefused() {
        Server server({true, false});
        const auto companion = server.connect();
        QVERIFY(companion);
        server.scheduleAndWarn();
        for (int postpone = 1; postpone <= 3; ++postpone) {
            const QString runAt = start.addSecs(qint64{600} * postpone).toString(Qt::ISODate);
            QCOMPARE(
                nextLine(*companion),
                QString("warn %1 %2 shutdown postpone %3 -\n").arg(postpone).arg(runAt).arg(4 - postpone).toLatin1());
            companion->write(QString("postpone %1\n").arg(postpone).toLatin1());
            QTRY_VERIFY2(server.logText().contains(
                             QString("warning %1: %2 postponed the shut-down by 10 min").arg(postpone).arg(inC1())),
                         qPrintable(server.logText()));
            QCOMPARE(nextLine(*companion), QString("end %1\n").arg(postpone).toLatin1());
            server.advance(600);
        }
        QCOMPARE(nextLine(*companion), "warn 4 2026-03-14T12:40:00Z shutdown postpone 0 -\n");
        companion->write("postpone 4\n");
        QTRY_VERIFY2(server.logText().contains("refused to postpone the shut-down (warning 4) for " + inC1() +
                                               ": it was postponed 3 times already, the most that --max-postpones "
                                               "allows"),
                     qPrintable(server.logText()));
        server.advance(59);
        QVERIFY(server.scheduler.isPending());
        server.advance(1);
        QVERIFY(server.logText().contains("would shut down"));

        server.scheduleAndWarn();
        QCOMPARE(nextLine(*companion), "end 4\n");
        QCOMPARE(nextLine(*companion), "warn 5 2026-03-14T12:50:00Z shutdown postpone 3 -\n");
    }

    // A companion that repeats a request while logind is asked about it gets no second question: logind is asked
    // once, and the request applied once.
    void oneRequestOfACompanionIsCheckedAtATime() {
        Server server({true, true});
        const auto companion = server.connect();
        QVERIFY(companion);
        server.scheduleAndWarn();
        QVERIFY(nextLine(*companion).startsWith("warn 1 "));
        companion->write("postpone 1\npostpone 1\n");
        QTRY_VERIFY(server.logText().contains("warning 1: " + inC1() + " postponed"));
        QVERIFY2(server.logText().contains("refused to postpone the shut-down (warning 1) for " + inC1() +
                                           ": its request before is still being checked"),
                 qPrintable(server.logText()));
        QCOMPARE(server.logText().count(" postponed the shut-down"), 1);
        QCOMPARE(server.scheduler.nextCheck(), start.addSecs(1200));
    }

    // Places are per session: eight accounts with four companions each keep two each, the newest, and another
    // session's companion still gets in.
    void eightAccountsCannotKeepAnotherSessionOut() {
        Server server({});
        std::vector<std::unique_ptr<QLocalSocket>> companions;
        for (int account = 1; account <= 8; ++account) {
            const QString id = QString("s%1").arg(account);
            QVERIFY(m_logind->addSession(
                {id, uint(2000 + account), QString("user%1").arg(account), QString("seat%1").arg(account)}));
            QVERIFY(m_logind->assign(ownPid(), id));
            for (int connection = 0; connection < 4; ++connection) {
                companions.push_back(server.connectAndWait());
                QVERIFY2(companions.back(), qPrintable(server.logText()));
            }
        }
        QTRY_COMPARE(server.companions.companionCount(), 16);
        for (std::size_t index = 0; index < companions.size(); ++index)
            QTRY_COMPARE(companions[index]->state(),
                         index % 4 < 2 ? QLocalSocket::UnconnectedState : QLocalSocket::ConnectedState);
        QCOMPARE(server.logText().count("closed: a newer companion of its session took its place"), 16);

        QVERIFY(m_logind->assign(ownPid(), "c1"));
        const auto another = server.connect();
        QVERIFY(another);
        QVERIFY(server.logText().contains("companion of " + inC1() + " connected"));
    }

    // The connections that wait for logind's answer are bounded too, and shared fairly: eight accounts that fill them
    // while logind is slow do not keep another user's companion out.
    void eightAccountsWaitingForLogindCannotKeepAnotherOut() {
        if (::geteuid() != 0)
            QSKIP("only root can connect as other users");
        Server server({});
        QVERIFY(QFile::setPermissions(server.directory.path(),
                                      QFile::permissions(server.directory.path()) | QFile::ExeOther | QFile::ExeGroup));
        server.sessions.setTimeout(20000);
        m_logind->freeze();
        std::vector<std::unique_ptr<QLocalSocket>> waiting;
        for (uint account = 1; account <= 8; ++account) {
            for (int connection = 0; connection < CompanionServer::maxCheckingPerUser; ++connection) {
                waiting.push_back(connectAs(60000 + account, server.companions.path()));
                QVERIFY(waiting.back());
            }
        }
        QTRY_COMPARE(server.companions.waitingForLogind(), CompanionServer::maxChecking);

        const auto own = std::make_unique<QLocalSocket>();
        own->connectToServer(server.companions.path());
        QTRY_VERIFY2(server.logText().contains("its place among the 32 companions being checked went to a user with "
                                               "fewer"),
                     qPrintable(server.logText()));
        QCOMPARE(server.companions.waitingForLogind(), CompanionServer::maxChecking);
        m_logind->thaw();
        // Every one of them is in c1, the test's session, which keeps its two newest: the own one came last.
        QTRY_COMPARE(server.companions.waitingForLogind(), 0);
        QTRY_VERIFY2(server.logText().contains("companion of " + inC1() + " connected"), qPrintable(server.logText()));
        QTRY_COMPARE(own->state(), QLocalSocket::ConnectedState);
        QVERIFY(!server.logText().contains("companion refused: " + user()));
    }

    // However many sessions there are, the companions kept stay bounded.
    void theCompanionsKeptAreBounded() {
        Server server({});
        std::vector<std::unique_ptr<QLocalSocket>> companions;
        const int sessions = CompanionServer::maxCompanions / CompanionServer::maxCompanionsPerSession;
        for (int session = 0; session <= sessions; ++session) {
            const QString id = QString("s%1").arg(session);
            QVERIFY(m_logind->addSession({id, uint(3000 + session), QString("user%1").arg(session), "seat0"}));
            QVERIFY(m_logind->assign(ownPid(), id));
            for (int connection = 0; connection < CompanionServer::maxCompanionsPerSession; ++connection) {
                companions.push_back(server.connectAndWait());
                QVERIFY(companions.back());
            }
        }
        QCOMPARE(server.companions.companionCount(), CompanionServer::maxCompanions);
        for (std::size_t index = 0; index < companions.size(); ++index)
            QTRY_COMPARE(companions[index]->state(), index < std::size_t(CompanionServer::maxCompanions)
                                                         ? QLocalSocket::ConnectedState
                                                         : QLocalSocket::UnconnectedState);
        QVERIFY(server.logText().contains("64 companions are connected already"));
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
        QTRY_VERIFY_WITH_TIMEOUT(server.logText().contains("companion of " + inC1() + " disconnected"), 60000);
        const QString log = server.logText();
        QCOMPARE(log.count("refused to cancel"), ServerLog::sourceLinesPerMinute);
        QVERIFY2(log.contains(QString("companion of %1: %2 more lines suppressed")
                                  .arg(inC1())
                                  .arg(requests - ServerLog::sourceLinesPerMinute)),
                 qPrintable(log));
    }

    // An action that comes after its warning ended is not the current one either.
    void anActionAfterItsWarningIsRefused() {
        Server server({true, true});
        const auto companion = server.connect();
        QVERIFY(companion);
        server.scheduleAndWarn();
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
        QTest::newRow("an endless line")
            << QByteArray(1000, 'x') << QString("it sent a line longer than %1 bytes").arg(Companion::maxCompanionLine);
    }
    void aCompanionThatSendsAnythingElseIsClosed() {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, why);
        Server server({true, true});
        const auto companion = server.connect();
        QVERIFY(companion);
        server.scheduleAndWarn();
        companion->write(bytes);
        QTRY_COMPARE(companion->state(), QLocalSocket::UnconnectedState);
        QVERIFY2(server.logText().contains(QString("companion of %1 closed: %2").arg(inC1(), why)),
                 qPrintable(server.logText()));
        QVERIFY(server.scheduler.isWarned());
        QTRY_COMPARE(server.companions.companionCount(), 0);
    }

    void answersAreLogged() {
        Server server({});
        const auto companion = server.connect();
        QVERIFY(companion);
        server.scheduleAndWarn();
        QVERIFY(nextLine(*companion).startsWith("warn 1 "));
        companion->write("shown 7\nshown 1\nshown 1\n"); // another warning's answer and a repeat say nothing
        QTRY_VERIFY(server.logText().contains("warning 1 was handed to the notification service of " + inC1()));
        QCOMPARE(server.logText().count(" was handed to the notification service of "), 1);
    }

    // A companion that hangs is logged, and the shut-down runs all the same.
    void aSilentCompanionIsLogged() {
        Server server({});
        server.companions.setAnswerTimeout(50);
        const auto companion = server.connect();
        QVERIFY(companion);
        server.scheduleAndWarn();
        QVERIFY(nextLine(*companion).startsWith("warn 1 "));
        QTRY_VERIFY(
            server.logText().contains("warning 1: the companion of " + inC1() + " did not say whether it showed it"));
        server.advance(60);
        QVERIFY(server.logText().contains("would shut down"));
    }

private:
    std::unique_ptr<LogindStandIn> m_logind;
};

QTEST_GUILESS_MAIN(TestCompanionServer)
#include "tst_companionserver.moc"
