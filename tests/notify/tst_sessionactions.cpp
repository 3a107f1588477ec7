#include "SessionBus.h"
#include "SessionMock.h"
#include "server/ServerProcess.h"
#include "support/LogindStandIn.h"

#include <QDBusConnection>
#include <QFile>
#include <QLocalSocket>
#include <QProcess>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

#include <pwd.h>
#include <unistd.h>

// The session actions end to end: tarnveil-send asks a server that runs with the packaged configuration, the server
// hands the action to the companion of the active local graphical session on the seat, and the companion carries it
// out through the desktop's interface, here stand-ins of python3-dbusmock that record each call: logind on a private
// system bus with two sessions of this user on seat0, c1 in front and c2 behind it, and the screen saver and session
// manager on a private session bus. Each session has a companion of its own; only c1's may ever be handed anything.
namespace {

// Upper bound in milliseconds for every wait on a process, socket or server output; each wait ends
// as soon as its condition holds, so this only costs time when something goes wrong.
constexpr int generousMs = 20000;

// Used both as the bus name and, through addMock, to build the object path, for example
// /org/freedesktop/ScreenSaver.
const QString screenSaver = "org.freedesktop.ScreenSaver";
const QString gnomeSession = "org.gnome.SessionManager";

// Expected replies embed this name; without a password entry it falls back to "uid" and the
// number, e.g. "uid 1000".
QString userName() {
    const passwd* entry = ::getpwuid(::geteuid());
    return entry ? QString::fromLocal8Bit(entry->pw_name) : QString("uid %1").arg(::geteuid());
}

} // namespace

class TestSessionActions : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() {
        m_bus = std::make_unique<SessionBus>();
        if (m_bus->address().isEmpty())
            QSKIP(qPrintable(m_bus->why()));
        m_logind = std::make_unique<LogindStandIn>();
        if (!m_logind->isReady())
            QSKIP(qPrintable(m_logind->why()));
        QVERIFY(m_dir.isValid());
        m_socketPath = m_dir.filePath("notify.sock");
    }
    void cleanupTestCase() {
        m_logind.reset();
        m_bus.reset();
    }

    // Rebuilds the two sessions for every test: c2 is added with its last flag false and c1 with
    // it true, which the tests treat as c1 in front; after reset, no session has recorded calls
    // left over from the previous test.
    void init() {
        QVERIFY2(m_logind->reset(), qPrintable(m_logind->lastError()));
        const uint uid = ::geteuid();
        QVERIFY2(m_logind->addSession({"c2", uid, userName(), "seat0", "x11", "user", false, false}),
                 qPrintable(m_logind->lastError()));
        QVERIFY2(m_logind->addSession({"c1", uid, userName(), "seat0", "x11", "user", false, true}),
                 qPrintable(m_logind->lastError()));
    }
    // Kills and reaps every companion so that the next test's companions are the only ones
    // connecting; m_companionOutput keeps its buffers, and startCompanion shrinks and clears it,
    // so index 0 starts empty again.
    void cleanup() {
        for (auto& companion : m_companions) {
            companion->kill();
            companion->waitForFinished(generousMs);
        }
        m_companions.clear();
        m_mocks.clear();
        m_server.reset();
    }

    // Each action reaches the desktop's interface in the session in front, and the reply names what happened there.
    void theActiveSessionCarriesItOut_data() {
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("service");    // of the session bus; empty: logind's session object
        QTest::addColumn<QStringList>("method"); // name, in, out, code
        QTest::addColumn<QString>("call");       // as the stand-in records it
        QTest::addColumn<QString>("reply");
        // The lock row has no service and an empty method list, so the test checks the Lock call
        // that logind recorded on c1 instead of a mock.
        QTest::newRow("lock") << "lock" << QString() << QStringList() << "Lock()"
                              << "started: lock the session (session of %1): locked through logind";
        QTest::newRow("screen saver") << "screensaver" << screenSaver
                                      << QStringList{"SetActive", "b", "b", "ret = True"} << "SetActive(true)"
                                      << "started: start the screen saver (session of %1): started through "
                                         "org.freedesktop.ScreenSaver";
        // Logout takes an unsigned and returns nothing, so its body is empty; the recorded
        // Logout(1) shows the argument the companion passes.
        QTest::newRow("log off") << "logoff" << gnomeSession << QStringList{"Logout", "u", "", ""} << "Logout(1)"
                                 << "started: log off (session of %1): asked GNOME's session manager to log off";
    }
    void theActiveSessionCarriesItOut() {
        QFETCH(QString, action);
        QFETCH(QString, service);
        QFETCH(QStringList, method);
        QFETCH(QString, call);
        QFETCH(QString, reply);
        // Only rows with a service get a mock, so method is indexed only when it holds four
        // entries.
        SessionMock* mock = service.isEmpty() ? nullptr : addMock(service);
        if (mock)
            QVERIFY(mock->addMethod(method[0], method[1], method[2], method[3]));
        // Without --execute the server only reports a dry run (see
        // aDryRunHandsNothingToAnyCompanion).
        QVERIFY(startServer({"--execute"}));
        QVERIFY(startCompanion("c1"));
        // c2's companion is connected as well, so the test shows that the server chooses, not that
        // it takes the only companion there is.
        QVERIFY(startCompanion("c2"));

        QCOMPARE(send(action), reply.arg(userName()));
        if (mock)
            QCOMPARE(mock->calls(), QStringList{call});
        else
            QCOMPARE(m_logind->sessionCalls("c1"), QStringList{"Lock"});
        // The session behind must record nothing, even though its companion is connected.
        QCOMPARE(m_logind->sessionCalls("c2"), QStringList());
        // The companion's log line can come after the reply, so this polls; index 0 is c1's
        // companion because it was started first.
        QTRY_VERIFY2_WITH_TIMEOUT(companionOutput(0).contains("run 1: " + action), qPrintable(companionOutput(0)),
                                  generousMs);
        QVERIFY2(!companionOutput(1).contains("run "), qPrintable(companionOutput(1)));
    }

    // Who is in front is asked anew for each action: after switching to c2, c2's companion locks c2.
    void switchingSessionsMovesTheActionAlong() {
        QVERIFY(startServer({"--execute"}));
        QVERIFY(startCompanion("c1"));
        QVERIFY(startCompanion("c2"));
        // Both flips must succeed; they come after both companions have connected, so the choice
        // can only rest on the state at the time of the send.
        QVERIFY(m_logind->setActive("c1", false) && m_logind->setActive("c2", true));
        QVERIFY(send("lock").startsWith("started: lock the session"));
        QCOMPARE(m_logind->sessionCalls("c2"), QStringList{"Lock"});
        QCOMPARE(m_logind->sessionCalls("c1"), QStringList());
    }

    // Each reason a session action cannot be carried out, in words a person understands.
    void errorReplies_data() {
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("setUp");
        QTest::addColumn<QString>("reply");
        QTest::newRow("nobody at the computer")
            << "lock"
            << "no sessions"
            << "Error: cannot lock the session: nobody is logged in at the computer.";
        // With c1 set behind, no session on the seat is in front, so the reply is the same as with
        // no sessions at all.
        QTest::newRow("only a session behind")
            << "lock"
            << "c1 behind"
            << "Error: cannot lock the session: nobody is logged in at the computer.";
        // Sessions exist, but errorReplies starts no companion for this row.
        QTest::newRow("no companion") << "lock"
                                      << "no companion"
                                      << "Error: cannot lock the session: the session of %1 at the computer has no "
                                         "companion (tarnveil-notify does not run in it).";
        // With no setUp, no mock is added, so nothing on the session bus owns the screen saver's
        // name.
        QTest::newRow("no screen saver interface")
            << "screensaver"
            << ""
            << "Error: cannot start the screen saver: not supported in the session of %1: the desktop offers no "
               "screen saver interface (org.freedesktop.ScreenSaver).";
        // The mock's method raises a D-Bus exception; the reply carries the service, the error
        // name and the message in that order.
        QTest::newRow("the screen saver refuses")
            << "screensaver"
            << "refusing screen saver"
            << "Error: cannot start the screen saver: the desktop in the session of %1 refused: "
               "org.freedesktop.ScreenSaver: org.freedesktop.DBus.Error.AccessDenied: not now.";
        QTest::newRow("no session manager")
            << "logoff"
            << ""
            << "Error: cannot log off: not supported in the session of %1: no session manager of GNOME, KDE Plasma or "
               "Xfce runs in this session.";
        QTest::newRow("logind refuses to lock")
            << "lock"
            << "logind refuses"
            << "Error: cannot lock the session: the desktop in the session of %1 refused: logind: "
               "org.freedesktop.DBus.Error.AccessDenied: not yours.";
    }
    void errorReplies() {
        QFETCH(QString, action);
        QFETCH(QString, setUp);
        QFETCH(QString, reply);
        // A reset with nothing added afterwards leaves logind with no sessions.
        if (setUp == "no sessions")
            QVERIFY(m_logind->reset());
        if (setUp == "c1 behind")
            QVERIFY(m_logind->setActive("c1", false));
        if (setUp == "refusing screen saver")
            QVERIFY(addMock(screenSaver)
                        ->addMethod("SetActive", "b", "b",
                                    "raise dbus.exceptions.DBusException('not now', "
                                    "name='org.freedesktop.DBus.Error.AccessDenied')"));
        if (setUp == "logind refuses")
            QVERIFY(m_logind->addSessionMethod("c1", "Lock",
                                               "raise dbus.exceptions.DBusException('not yours', "
                                               "name='org.freedesktop.DBus.Error.AccessDenied')"));
        QVERIFY(startServer({"--execute"}));
        // startCompanion needs a session to place its shell in, so neither of these rows starts
        // one.
        if (setUp != "no companion" && setUp != "no sessions")
            QVERIFY(startCompanion("c1"));
        // Rows without a placeholder are compared as they stand, since QString::arg on a string
        // without %1 warns and leaves the text unchanged.
        QCOMPARE(send(action), reply.contains("%1") ? reply.arg(userName()) : reply);
    }

    // Log off ends the session through logind where no session manager takes it, when the configuration says so.
    void logOffTerminatesAsLastResortOnlyWhenConfigured() {
        QFile config(m_dir.filePath("terminate.conf"));
        QVERIFY(config.open(QIODevice::WriteOnly));
        // No session manager mock is added here, so log off can only end through the fallback this
        // line enables.
        config.write("logoff = session, terminate-if-no-session-manager\n");
        config.close();
        QVERIFY(startServer({"--execute"}, config.fileName()));
        QVERIFY(startCompanion("c1"));
        QCOMPARE(send("logoff"), QString("started: log off (session of %1): no session manager took the log-off, so "
                                         "logind ended the session")
                                     .arg(userName()));
        // The fallback is logind's Terminate on the session in front, c1.
        QCOMPARE(m_logind->sessionCalls("c1"), QStringList{"Terminate"});
    }

    // A dry run runs nothing anywhere: the companions are connected, and get nothing.
    void aDryRunHandsNothingToAnyCompanion() {
        SessionMock* saver = addMock(screenSaver);
        QVERIFY(saver->addMethod("SetActive", "b", "b", "ret = True"));
        // No --execute: the server answers with dry runs.
        QVERIFY(startServer({}));
        QVERIFY(startCompanion("c1"));
        QCOMPARE(send("lock"), "dry run: would lock the session");
        QCOMPARE(send("screensaver"), "dry run: would start the screen saver");
        QCOMPARE(m_logind->sessionCalls("c1"), QStringList());
        QCOMPARE(saver->calls(), QStringList());
        QVERIFY2(!companionOutput(0).contains("run "), qPrintable(companionOutput(0)));
        // The dry run is still reported in the server's own output, naming where the action would
        // have gone.
        QVERIFY(m_server->output().contains("dry run: lock would be handed to the companion of the session at the "
                                            "computer"));
    }

    // A companion that takes the run and never answers: the client hears so after the time-out. Replies keep the
    // order of the messages on a connection, whatever order the results come in, and a result from another session's
    // companion does not count.
    void resultsInOrderFromTheCompanionHandedTheRunOnly() {
        // A three second time-out lets the unanswered third run fail well within generousMs; the
        // expected "3 s" in the reply comes from this value.
        QVERIFY(startServer({"--execute", "--session-timeout", "3"}));
        QLocalSocket front;
        QLocalSocket behind;
        // connectFake moves the test's own process into a session, so front must connect while the
        // process is in c1, before the second call moves it to c2.
        QVERIFY(connectFake(front, "c1"));
        QVERIFY(connectFake(behind, "c2"));
        QTcpSocket client;
        client.connectToHost(QHostAddress::LocalHost, m_server->port());
        QVERIFY(client.waitForConnected(generousMs));
        // Three messages on one connection, separated by spaces; the runs they become on c1's
        // socket are compared below.
        client.write("6 7 8 ");
        QByteArray runs;
        QVERIFY(QTest::qWaitFor(
            [&] {
                // readAll returns only what has arrived so far, so the lines are accumulated until
                // all three are there.
                runs += front.readAll();
                return runs.count('\n') == 3;
            },
            generousMs));
        QCOMPARE(runs, "run 1 lock -\nrun 2 screensaver -\nrun 3 alarm -\n");
        // A result for run 1 from c2's socket; waiting for the server to log that it ignored it
        // ensures it is handled before the genuine results come in.
        behind.write("result 1 ok forged\n");
        QTRY_VERIFY_WITH_TIMEOUT(m_server->output().contains("run 1: ignored a result from the companion of "),
                                 generousMs);
        // Results arrive in reverse order, 2 before 1, and run 3 never gets one; the replies must
        // still come back as 1, 2, 3.
        front.write("result 2 ok second\n");
        front.write("result 1 refused first\n");
        QByteArray replies;
        QVERIFY(QTest::qWaitFor(
            [&] {
                replies += client.readAll();
                return replies.count('\n') == 3;
            },
            generousMs));
        const QString user = userName();
        // Each reply ends in CRLF, so splitting leaves an empty last element.
        QCOMPARE(QString::fromLatin1(replies).split("\r\n"),
                 QStringList({QString("Error: cannot lock the session: the desktop in the session of %1 refused: "
                                      "first.")
                                  .arg(user),
                              QString("started: start the screen saver (session of %1): second").arg(user),
                              QString("Error: cannot raise the alarm: the companion in the session of %1 did not "
                                      "answer within 3 s.")
                                  .arg(user),
                              ""}));
    }

    // --check says for each action whether it would work now, and exits with 1 where a configured one cannot.
    void theCheckSaysWhatWouldWorkNow_data() {
        QTest::addColumn<QString>("setUp");
        QTest::addColumn<QString>("config"); // "" for the packaged one
        QTest::addColumn<QString>("lock");   // its line, after the name
        QTest::addColumn<int>("exitCode");
        // The row's expected line for lock, after the padded name; c1 and x11 are the values init
        // gave the session.
        const QString works = "works: the companion in the session of %1 (session c1, x11) carries it out";
        QTest::newRow("all configured work") << "companion"
                                             << "lock = session\n"
                                             << works << 0;
        QTest::newRow("no companion")
            << ""
            << "lock = session\n"
            << "cannot work: the session of %1 has no companion (tarnveil-notify does not run "
               "in it)"
            << 1;
        QTest::newRow("nobody at the computer")
            << "no sessions" << QString() << "cannot work: nobody is logged in at the computer" << 1;
        // -1 skips the exit code check: with the packaged configuration, other configured actions
        // depend on the machine, as the loop below allows for.
        QTest::newRow("the packaged configuration") << "companion" << QString() << works << -1;
    }
    void theCheckSaysWhatWouldWorkNow() {
        QFETCH(QString, setUp);
        QFETCH(QString, config);
        QFETCH(QString, lock);
        QFETCH(int, exitCode);
        if (setUp == "no sessions")
            QVERIFY(m_logind->reset());
        // The packaged configuration path is fixed at build time.
        QString configFile = TARNVEIL_PACKAGED_CONFIG;
        if (!config.isEmpty()) {
            QFile file(m_dir.filePath("check.conf"));
            // The file closes when this block ends, so its contents are on disk before the server
            // and the check read it; the size comparison holds because the text is ASCII.
            QVERIFY(file.open(QIODevice::WriteOnly) && file.write(config.toUtf8()) == config.size());
            configFile = file.fileName();
        }
        QVERIFY(startServer({"--execute"}, configFile)); // the companions' socket is the running server's
        if (setUp == "companion")
            QVERIFY(startCompanion("c1"));

        QProcess check;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("DBUS_SYSTEM_BUS_ADDRESS", m_logind->address());
        check.setProcessEnvironment(environment);
        check.start(ServerProcess::binary(), {"--check", "--config", configFile, "--notify-socket", m_socketPath});
        QVERIFY(check.waitForFinished(generousMs));
        // Empty lines are dropped, so only action lines count toward the expected total.
        const QStringList lines = QString::fromUtf8(check.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
        QCOMPARE(lines.size(), 18);
        // Names are padded to 18 columns, as leftJustified(18) does below: "lock" is followed by
        // 14 spaces.
        QVERIFY2(lines.contains("lock              " + (lock.contains("%1") ? lock.arg(userName()) : lock)),
                 qPrintable(lines.join('\n')));
        // None of these configurations sets up emergency, so its line reads the same in every row.
        QVERIFY(lines.contains("emergency         not configured"));
        if (exitCode >= 0)
            QCOMPARE(check.exitCode(), exitCode);
        // Only the packaged configuration configures these actions; the one-line configurations
        // leave them out.
        if (config.isEmpty()) {
            // Whether the machine has a disc drive or a sound player is its own; these never depend on it.
            for (const QString action : {"screensaver", "empty-recycle-bin", "delete-temp-files"})
                QVERIFY2(lines.contains(action.leftJustified(18) + (lock.contains("%1") ? lock.arg(userName()) : lock)),
                         qPrintable(lines.join('\n')));
            QVERIFY2(lines.contains("poweroff          works: runs systemctl poweroff") ||
                         lines.contains("poweroff          cannot work: the program systemctl is not there"),
                     qPrintable(lines.join('\n')));
        }
    }

private:
    // The object path is the name with dots turned into slashes, under a leading slash; a mock
    // that is not ready only warns, so the caller's addMethod check is what fails. The returned
    // pointer stays valid until cleanup clears m_mocks.
    SessionMock* addMock(const QString& name) {
        const QString path = "/" + QString(name).replace('.', '/');
        m_mocks.push_back(std::make_unique<SessionMock>(m_bus->address(), name, path, name));
        if (!m_mocks.back()->isReady())
            qWarning("%s", qPrintable(m_mocks.back()->why()));
        return m_mocks.back().get();
    }
    // Replacing m_server destroys any previous server process; on failure the server's output is
    // logged before false is returned.
    bool startServer(const QStringList& options, const QString& config = TARNVEIL_PACKAGED_CONFIG) {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("DBUS_SYSTEM_BUS_ADDRESS", m_logind->address());
        m_server = std::make_unique<ServerProcess>(
            QStringList{"--config", config, "--notify-socket", m_socketPath} + options, environment);
        if (!m_server->isListening())
            qWarning("%s", qPrintable(m_server->output()));
        return m_server->isListening();
    }
    // A companion in the session: a shell waits until logind places its process there, then becomes the companion.
    bool startCompanion(const QString& session) {
        auto companion = std::make_unique<QProcess>();
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("DBUS_SESSION_BUS_ADDRESS", m_bus->address());
        environment.insert("DBUS_SYSTEM_BUS_ADDRESS", m_logind->address());
        companion->setProcessEnvironment(environment);
        companion->setProcessChannelMode(QProcess::MergedChannels);
        companion->start("/bin/sh",
                         {"-c", "read placed && exec \"$0\" --socket \"$1\"", TARNVEIL_NOTIFY_BINARY, m_socketPath});
        if (!companion->waitForStarted(generousMs) || !m_logind->assign(companion->processId(), session))
            return false;
        companion->write("placed\n");
        m_companions.push_back(std::move(companion));
        m_companionOutput.resize(m_companions.size());
        m_companionOutput.back().clear();
        // Succeeds only once the server logs the connection from that session, so the test can
        // send right away.
        return QTest::qWaitFor(
            [&] { return m_server->output().contains(QString("in session %1 connected").arg(session)); }, generousMs);
    }
    // The test itself as a companion of the session, on a socket of its own.
    bool connectFake(QLocalSocket& socket, const QString& session) {
        if (!m_logind->assign(QCoreApplication::applicationPid(), session))
            return false;
        socket.connectToServer(m_socketPath);
        return socket.waitForConnected(generousMs) &&
               QTest::qWaitFor(
                   [&] { return m_server->output().contains(QString("in session %1 connected").arg(session)); },
                   generousMs);
    }
    QString companionOutput(std::size_t index) {
        // readAll drains the channel, so output is kept across calls; the index follows the order
        // of the startCompanion calls.
        m_companionOutput[index] += m_companions[index]->readAll();
        return QString::fromUtf8(m_companionOutput[index]);
    }
    // The server's one-line reply to the action.
    QString send(const QString& action) {
        const SendResult result =
            runSend({"--port", QString::number(m_server->port()), "--timeout", "30", "127.0.0.1", action});
        return result.out.trimmed();
    }

    std::unique_ptr<SessionBus> m_bus;
    std::unique_ptr<LogindStandIn> m_logind;
    QTemporaryDir m_dir;
    QString m_socketPath;
    std::unique_ptr<ServerProcess> m_server;
    std::vector<std::unique_ptr<QProcess>> m_companions;
    // One buffer for each entry of m_companions, at the same index.
    std::vector<QByteArray> m_companionOutput;
    // Owns the mocks whose raw pointers addMock hands out.
    std::vector<std::unique_ptr<SessionMock>> m_mocks;
};

// No GUI is needed, but qWaitFor and QTRY still run the event loop that the sockets and processes
// rely on.
QTEST_GUILESS_MAIN(TestSessionActions)
#include "tst_sessionactions.moc"
