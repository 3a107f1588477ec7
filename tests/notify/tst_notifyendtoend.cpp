#include "FakeNotifications.h"
#include "SessionBus.h"
#include "server/ServerProcess.h"
#include "support/LogindStandIn.h"

#include <QDBusConnection>
#include <QDBusError>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

#include <pwd.h>
#include <unistd.h>

// The server, a companion and a notification service of the test's own on a private session bus, as a desktop session
// has them, and a logind stand-in on a private system bus that places the companion in c1, the active local X11
// session on seat0. The server runs a dry run with a warning of warnSeconds; every case schedules a countdown of
// countdownSeconds and watches when the shut-down is logged.
namespace {

constexpr int warnSeconds = 2;
constexpr int countdownSeconds = 4;
// Bounds for what must happen: generous, since two busy cores may run late; nothing here waits for luck.
constexpr int generousMs = 20000;
const QString wouldShutDown = "scheduled shut-down is due, the countdown ended: dry run: would shut down";

// A client that sets the schedule and stays connected to hear what becomes of it.
class Client {
public:
    explicit Client(quint16 port) {
        m_socket.connectToHost(QHostAddress::LocalHost, port);
        m_connected = m_socket.waitForConnected(generousMs);
    }
    bool isConnected() const { return m_connected; }
    void send(const QByteArray& tokens) { m_socket.write(tokens); }
    // The reply lines so far.
    QStringList lines() {
        m_received += m_socket.readAll();
        QStringList complete = QString::fromLatin1(m_received).split("\r\n");
        complete.removeLast(); // what follows the last line end
        return complete;
    }

private:
    QTcpSocket m_socket;
    QByteArray m_received;
    bool m_connected = false;
};

} // namespace

class TestNotifyEndToEnd : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() {
        m_bus = std::make_unique<SessionBus>();
        if (m_bus->address().isEmpty())
            QSKIP(qPrintable(m_bus->why()));
        m_busAddress = m_bus->address();
        QDBusConnection bus = QDBusConnection::connectToBus(m_busAddress, "test");
        QVERIFY2(bus.isConnected(), qPrintable(bus.lastError().message()));
        m_logind = std::make_unique<LogindStandIn>();
        if (!m_logind->isReady())
            QSKIP(qPrintable(m_logind->why()));
        const uint uid = ::geteuid();
        const passwd* entry = ::getpwuid(uid);
        QVERIFY2(m_logind->addSession({"c1", uid, entry ? QString::fromLocal8Bit(entry->pw_name) : "person"}),
                 qPrintable(m_logind->lastError()));
    }
    void cleanupTestCase() {
        QDBusConnection::disconnectFromBus("test");
        m_logind.reset();
        m_bus.reset();
    }

    void init() {
        QVERIFY(m_dir.isValid());
        m_socketPath = m_dir.filePath("notify.sock");
        m_clock.start();
        m_notifications = std::make_unique<FakeNotifications>(QDBusConnection("test"), m_clock);
    }
    void cleanup() {
        if (m_companion) {
            m_companion->kill();
            m_companion->waitForFinished(generousMs);
        }
        m_companion.reset();
        m_server.reset();
        m_notifications.reset();
    }

    // The warning comes the warning time before the time the client was told, says that it was asked for on this
    // computer and offers no action; the shut-down runs at that time, not before.
    void warnedThenRunOnTime() {
        QVERIFY(startServer({}));
        QVERIFY(startCompanion());
        QVERIFY(m_notifications->registerService()); // as a desktop may start it, after the companion
        Client client(m_server->port());
        const qint64 sentMs = schedule(client);
        QVERIFY(sentMs >= 0);

        QTRY_COMPARE_WITH_TIMEOUT(m_notifications->shown().size(), 1, generousMs);
        const FakeNotifications::Shown& shown = m_notifications->shown().first();
        QVERIFY2(shown.atMs >= sentMs + (countdownSeconds - warnSeconds) * 1000,
                 qPrintable(QString::number(shown.atMs)));
        QVERIFY2(shown.summary.startsWith("This computer will shut down within a minute, at "),
                 qPrintable(shown.summary));
        QCOMPARE(shown.body, "Requested on this computer. Save your work now.");
        QCOMPARE(shown.actions, QStringList());
        QCOMPARE(shown.hints.value("urgency").toInt(), 2);
        QTRY_VERIFY_WITH_TIMEOUT(
            m_server->output().contains("warning 1 was handed to the notification service of " + companion()),
            generousMs);

        const qint64 ranMs = waitForShutDown();
        QVERIFY2(ranMs >= sentMs + countdownSeconds * 1000, qPrintable(QString::number(ranMs - sentMs)));
        QTRY_COMPARE_WITH_TIMEOUT(m_notifications->closed(), QList<uint>{shown.id}, generousMs);
        QCOMPARE(client.lines().size(), 1); // the reply to the schedule, and nothing more
    }

    // The notification service may come up after the companion: its action still reaches the server.
    void postponed() {
        QVERIFY(startServer({"--allow-postpone"}));
        QVERIFY(startCompanion());
        QVERIFY(m_notifications->registerService());
        Client client(m_server->port());
        const qint64 sentMs = schedule(client);
        QVERIFY(sentMs >= 0);

        QTRY_COMPARE_WITH_TIMEOUT(m_notifications->shown().size(), 1, generousMs);
        const FakeNotifications::Shown shown = m_notifications->shown().first();
        QCOMPARE(shown.actions, QStringList({"postpone", "Postpone 10 minutes"}));
        m_notifications->invoke(shown.id, "postpone");

        QTRY_COMPARE_WITH_TIMEOUT(client.lines().size(), 2, generousMs);
        QVERIFY2(client.lines().last().startsWith("Shut-down postponed by 10 min at the computer: now scheduled for "),
                 qPrintable(client.lines().last()));
        QVERIFY(m_server->output().contains("warning 1: " + companion() + " postponed the shut-down by 10 min"));
        QTRY_COMPARE_WITH_TIMEOUT(m_notifications->closed(), QList<uint>{shown.id}, generousMs);
        QVERIFY2(noShutDownUntil(sentMs + countdownSeconds * 1000 + 3000), qPrintable(m_server->output()));
    }

    void cancelled() {
        QVERIFY(m_notifications->registerService());
        QVERIFY(startServer({"--allow-cancel", "--allow-postpone"}));
        QVERIFY(startCompanion());
        Client client(m_server->port());
        const qint64 sentMs = schedule(client);
        QVERIFY(sentMs >= 0);

        QTRY_COMPARE_WITH_TIMEOUT(m_notifications->shown().size(), 1, generousMs);
        const FakeNotifications::Shown shown = m_notifications->shown().first();
        QCOMPARE(shown.actions, QStringList({"postpone", "Postpone 10 minutes", "cancel", "Cancel"}));
        m_notifications->invoke(shown.id, "cancel");

        QTRY_COMPARE_WITH_TIMEOUT(client.lines().size(), 2, generousMs);
        QCOMPARE(client.lines().last(), "Shut-down cancelled at the computer.");
        QVERIFY(m_server->output().contains("warning 1: " + companion() + " cancelled the shut-down"));
        QVERIFY2(noShutDownUntil(sentMs + countdownSeconds * 1000 + 3000), qPrintable(m_server->output()));
    }

    // A person picks what the administrator did not allow (a service may offer it anyway): the server refuses it,
    // logs it, and shuts down on time.
    void actionNotAllowed_data() {
        QTest::addColumn<QStringList>("options");
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("option");
        QTest::newRow("cancel, only postponing allowed") << QStringList{"--allow-postpone"} << "cancel"
                                                         << "--allow-cancel";
        QTest::newRow("postpone, nothing allowed") << QStringList{} << "postpone"
                                                   << "--allow-postpone";
    }
    void actionNotAllowed() {
        QFETCH(QStringList, options);
        QFETCH(QString, action);
        QFETCH(QString, option);
        QVERIFY(m_notifications->registerService());
        QVERIFY(startServer(options));
        QVERIFY(startCompanion());
        Client client(m_server->port());
        const qint64 sentMs = schedule(client);
        QVERIFY(sentMs >= 0);

        QTRY_COMPARE_WITH_TIMEOUT(m_notifications->shown().size(), 1, generousMs);
        QVERIFY(!m_notifications->shown().first().actions.contains(action));
        m_notifications->invoke(m_notifications->shown().first().id, action);
        QTRY_VERIFY_WITH_TIMEOUT(
            m_server->output().contains(QString("refused to %1 the shut-down (warning 1) for %2: the configuration "
                                                "does not allow it (%3)")
                                            .arg(action, companion(), option)),
            generousMs);
        const qint64 ranMs = waitForShutDown();
        QVERIFY2(ranMs >= sentMs + countdownSeconds * 1000, qPrintable(QString::number(ranMs - sentMs)));
        QCOMPARE(client.lines().size(), 1);
    }

    // The session has no notification service: the companion says so, and the shut-down runs on time.
    void noNotificationService() {
        QVERIFY(startServer({"--allow-cancel"}));
        QVERIFY(startCompanion());
        Client client(m_server->port());
        const qint64 sentMs = schedule(client);
        QVERIFY(sentMs >= 0);

        QTRY_VERIFY_WITH_TIMEOUT(m_server->output().contains("warning 1 could not be shown to " + companion()),
                                 generousMs);
        const qint64 ranMs = waitForShutDown();
        QVERIFY2(ranMs >= sentMs + countdownSeconds * 1000, qPrintable(QString::number(ranMs - sentMs)));
    }

    void noCompanion() {
        QVERIFY(m_notifications->registerService());
        QVERIFY(startServer({"--allow-cancel"}));
        Client client(m_server->port());
        const qint64 sentMs = schedule(client);
        QVERIFY(sentMs >= 0);

        const qint64 ranMs = waitForShutDown();
        QVERIFY2(ranMs >= sentMs + countdownSeconds * 1000, qPrintable(QString::number(ranMs - sentMs)));
        QVERIFY(m_server->output().contains("no companion is connected, so nobody at the computer is warned"));
        QVERIFY(m_notifications->shown().isEmpty());
    }

    // The companion outlives a restart of the server, however long the server is away: it connects again and shows the
    // new server's warnings.
    void theCompanionConnectsAgainAfterTheServerRestarts() {
        QVERIFY(m_notifications->registerService());
        QVERIFY(startServer({}));
        QVERIFY(startCompanion());
        m_server.reset();
        QTest::qWait(2500); // down for longer than the companion's first wait: it has to keep trying
        QVERIFY(startServer({}));
        QVERIFY(companionConnected());
        Client client(m_server->port());
        QVERIFY(schedule(client) >= 0);
        QTRY_COMPARE_WITH_TIMEOUT(m_notifications->shown().size(), 1, generousMs);
        QVERIFY(waitForShutDown() >= 0);
    }

    // The socket is open to every local user; the server asks logind about each companion and closes at once one that
    // is in no session at the computer, here a process of the user nobody that logind places in no session.
    void aCompanionOutsideASessionIsRefused() {
        if (::geteuid() != 0)
            QSKIP("only root can start a companion as another user");
        const QString setpriv = QStandardPaths::findExecutable("setpriv");
        const QStringList asNobody{"--reuid=65534", "--regid=65534", "--clear-groups", TARNVEIL_NOTIFY_BINARY};
        if (setpriv.isEmpty() || QProcess::execute(setpriv, asNobody + QStringList{"--help"}) != 0)
            QSKIP("the user nobody cannot run the built tarnveil-notify here");
        QVERIFY(QFile::setPermissions(m_dir.path(), QFile::permissions(m_dir.path()) | QFile::ReadOther |
                                                        QFile::ExeOther | QFile::ReadGroup | QFile::ExeGroup));
        QVERIFY(startServer({}));
        m_companion = std::make_unique<QProcess>();
        m_companion->start(setpriv, asNobody + QStringList{"--socket", m_socketPath});
        QVERIFY(m_companion->waitForStarted(generousMs));
        QTRY_VERIFY_WITH_TIMEOUT(m_server->output().contains(QString("companion refused: uid 65534 (nobody), pid %1: "
                                                                     "no login session")
                                                                 .arg(m_companion->processId())),
                                 generousMs);
        QVERIFY2(!m_server->output().contains("companion of uid 65534"), qPrintable(m_server->output()));
    }

private:
    bool startServer(const QStringList& options) {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("DBUS_SYSTEM_BUS_ADDRESS", m_logind->address());
        m_server = std::make_unique<ServerProcess>(
            QStringList{"--warn-seconds", QString::number(warnSeconds), "--notify-socket", m_socketPath} + options,
            environment);
        if (!m_server->isListening())
            qWarning("%s", qPrintable(m_server->output()));
        return m_server->isListening();
    }
    // Starts the companion in session c1 and waits until the server has it. A shell waits until logind places its
    // process in the session, then becomes the companion, keeping its process id.
    bool startCompanion() {
        m_companion = std::make_unique<QProcess>();
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("DBUS_SESSION_BUS_ADDRESS", m_busAddress);
        environment.remove("LANGUAGE");
        environment.insert("LC_ALL", "en_US.UTF-8"); // the texts checked here are English
        m_companion->setProcessEnvironment(environment);
        m_companion->setProcessChannelMode(QProcess::ForwardedChannels);
        m_companion->start("/bin/sh",
                           {"-c", "read placed && exec \"$0\" --socket \"$1\"", TARNVEIL_NOTIFY_BINARY, m_socketPath});
        if (!m_companion->waitForStarted(generousMs) || !m_logind->assign(m_companion->processId(), "c1"))
            return false;
        m_companion->write("placed\n");
        return companionConnected();
    }
    bool companionConnected() {
        return QTest::qWaitFor(
            [&] { return m_server->output().contains("companion of " + companion() + " connected"); }, generousMs);
    }
    // Sends the countdown; returns the test's time just before, which is no later than the server's reading of it,
    // or -1 when the server did not take it.
    qint64 schedule(Client& client) {
        if (!client.isConnected())
            return -1;
        const qint64 sentMs = m_clock.elapsed();
        client.send(QString("START_2 0 0 %1 STOP_2 ").arg(countdownSeconds).toLatin1());
        if (!QTest::qWaitFor([&] { return !client.lines().isEmpty(); }, generousMs) ||
            !client.lines().first().startsWith("Shut-down scheduled for ")) {
            qWarning("%s", qPrintable(client.lines().join('\n')));
            return -1;
        }
        return sentMs;
    }
    // The test's time when the server was seen to log the shut-down; -1 if it did not within the bound.
    qint64 waitForShutDown() {
        if (!QTest::qWaitFor([&] { return m_server->output().contains(wouldShutDown); }, generousMs)) {
            qWarning("no shut-down:\n%s", qPrintable(m_server->output()));
            return -1;
        }
        return m_clock.elapsed();
    }
    // Waits until the test's clock shows ms.
    bool noShutDownUntil(qint64 ms) {
        QTest::qWait(static_cast<int>(std::max<qint64>(ms - m_clock.elapsed(), 0)));
        return !m_server->output().contains(wouldShutDown);
    }
    // Who the server's log names for the companion.
    static QString companion() {
        const uint uid = ::geteuid();
        const passwd* entry = ::getpwuid(uid);
        return (entry ? QString("uid %1 (%2)").arg(uid).arg(QString::fromLocal8Bit(entry->pw_name))
                      : QString("uid %1").arg(uid)) +
               " in session c1";
    }

    std::unique_ptr<SessionBus> m_bus;
    std::unique_ptr<LogindStandIn> m_logind;
    QString m_busAddress;
    QTemporaryDir m_dir;
    QString m_socketPath;
    QElapsedTimer m_clock;
    std::unique_ptr<FakeNotifications> m_notifications;
    std::unique_ptr<ServerProcess> m_server;
    std::unique_ptr<QProcess> m_companion;
};

QTEST_GUILESS_MAIN(TestNotifyEndToEnd)
#include "tst_notifyendtoend.moc"
