#include "FakeNotifications.h"
#include "SessionBus.h"

#include <QDBusConnection>
#include <QLocalServer>
#include <QLocalSocket>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

#include <csignal>

// tarnveil-notify as a session starts it, against a server and a notification service of the test's own: the
// server's lines are the test's, so that every time and answer is known.
namespace {

constexpr int generousMs = 20000;

// The whole second the wire can carry, at least seconds from now.
QDateTime wholeSecondsFromNow(int seconds) {
    const QDateTime now = QDateTime::currentDateTimeUtc();
    return now.addMSecs(1000 - now.time().msec()).addSecs(seconds);
}

QByteArray warnLine(const QDateTime& runAt, const QByteArray& actions, int postpones) {
    return "warn 1 " + runAt.toString("yyyy-MM-ddTHH:mm:ssZ").toLatin1() + " shutdown " + actions + ' ' +
           QByteArray::number(postpones) + " 127.0.0.1\n";
}

} // namespace

class TestNotifyCompanion : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() {
        m_bus = std::make_unique<SessionBus>();
        if (m_bus->address().isEmpty())
            QSKIP(qPrintable(m_bus->why()));
        QVERIFY(QDBusConnection::connectToBus(m_bus->address(), "service").isConnected());
        m_clock.start();
    }
    void cleanupTestCase() {
        QDBusConnection::disconnectFromBus("service");
        m_bus.reset();
    }
    void init() {
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dir->isValid());
        m_server = std::make_unique<QLocalServer>();
        QVERIFY(m_server->listen(m_dir->filePath("notify.sock")));
        m_notifications = std::make_unique<FakeNotifications>(QDBusConnection("service"), m_clock);
        QVERIFY(m_notifications->registerService());
    }
    void cleanup() {
        if (m_companion && m_companion->state() != QProcess::NotRunning) {
            m_companion->kill();
            m_companion->waitForFinished(generousMs);
        }
        m_companion.reset();
        m_peer = nullptr;
        m_server.reset();
        m_notifications.reset();
        m_dir.reset();
    }

    // The words are the session's language, the time is in its format, and the text says what can be done where the
    // service shows buttons, and what to do where it cannot.
    void inTheSessionsLanguageAndForItsDesktop_data() {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QStringList>("capabilities");
        QTest::addColumn<QString>("summary");
        QTest::addColumn<QString>("body");
        QTest::addColumn<QStringList>("actions");
        const QStringList withButtons{"actions", "body"};
        QTest::newRow("en_US") << "en_US.UTF-8" << withButtons << "This computer will shut down in 5 minutes, at %1"
                               << "Requested on this computer. Save your work now. You can postpone it 2 more times "
                                  "or cancel it."
                               << QStringList{"postpone", "Postpone 10 minutes", "cancel", "Cancel"};
        QTest::newRow("de_DE") << "de_DE.UTF-8" << withButtons
                               << "Dieser Computer wird in 5 Minuten heruntergefahren, um %1"
                               << "Veranlasst an diesem Computer. Speichern Sie jetzt Ihre Arbeit. Sie können es noch "
                                  "2-mal verschieben oder abbrechen."
                               << QStringList{"postpone", "Um 10 Minuten verschieben", "cancel", "Abbrechen"};
        QTest::newRow("hu_HU, no buttons")
            << "hu_HU.UTF-8" << QStringList{"body"} << "A számítógép 5 perc múlva leáll, %1-kor"
            << "A kérés erről a számítógépről érkezett. Most mentse a munkáját. Az asztali környezet ebben az "
               "értesítésben nem tud gombokat megjeleníteni, ezért innen nem halasztható el és nem vonható vissza. Ha "
               "nem szabad megtörténnie, forduljon a számítógép rendszergazdájához."
            << QStringList{"postpone", "Elhalasztás 10 perccel", "cancel", "Visszavonás"};
    }
    void inTheSessionsLanguageAndForItsDesktop() {
        QFETCH(QString, locale);
        QFETCH(QStringList, capabilities);
        QFETCH(QString, summary);
        QFETCH(QString, body);
        QFETCH(QStringList, actions);
        m_notifications->setCapabilities(capabilities);
        QVERIFY(startCompanion(locale));
        // 5 minutes and a part of a second: "in 5 minutes" for the next 59 s.
        const QDateTime runAt = wholeSecondsFromNow(299);
        m_peer->write(warnLine(runAt, "postpone,cancel", 2));
        QTRY_COMPARE_WITH_TIMEOUT(m_notifications->shown().size(), 1, generousMs);
        const FakeNotifications::Shown& shown = m_notifications->shown().first();
        // The children run with TZ=UTC.
        QCOMPARE(shown.summary, summary.arg(QLocale(locale).toString(runAt.time(), QLocale::ShortFormat)));
        QCOMPARE(shown.body, body);
        QCOMPARE(shown.actions, actions);
        QCOMPARE(shown.hints.value("urgency").toInt(), 2);
        QTRY_COMPARE(m_received, QByteArray("shown 1\n"));
    }

    // The notification keeps telling the truth: as the time left reaches the next whole minute, it is shown again in
    // place (the same id); one the person closed comes back. The server hears "shown" once.
    void replacedAsTimePasses_data() {
        QTest::addColumn<bool>("dismissed");
        QTest::newRow("on screen") << false;
        QTest::newRow("closed by the person") << true;
    }
    void replacedAsTimePasses() {
        QFETCH(bool, dismissed);
        QVERIFY(startCompanion("en_US.UTF-8"));
        // 62 to 63 s: "in 2 minutes" until 60 s are left, then "within a minute".
        m_peer->write(warnLine(wholeSecondsFromNow(62), "postpone", 1));
        QTRY_COMPARE_WITH_TIMEOUT(m_notifications->shown().size(), 1, generousMs);
        const FakeNotifications::Shown first = m_notifications->shown().first();
        QVERIFY2(first.summary.startsWith("This computer will shut down in 2 minutes, at "), qPrintable(first.summary));
        if (dismissed)
            m_notifications->dismiss(first.id);
        QTRY_COMPARE_WITH_TIMEOUT(m_notifications->shown().size(), 2, 5000);
        const FakeNotifications::Shown second = m_notifications->shown().at(1);
        QVERIFY2(second.summary.startsWith("This computer will shut down within a minute, at "),
                 qPrintable(second.summary));
        QCOMPARE(second.replacesId, dismissed ? 0u : first.id);
        QCOMPARE(second.actions, first.actions);
        QCOMPARE(m_notifications->onScreen().size(), 1);
        QTest::qWait(200); // a second "shown" would follow the second showing at once
        QCOMPARE(m_received, QByteArray("shown 1\n"));
    }

    // A companion that ends takes its notification along (left behind, its buttons would reach nobody), and so does
    // a warning that the server ends or that goes with the server.
    void itsNotificationGoesWithIt_data() {
        QTest::addColumn<QString>("how");
        for (const char* how : {"SIGTERM", "SIGINT", "SIGHUP", "the server's end", "the server gone"})
            QTest::newRow(how) << how;
    }
    void itsNotificationGoesWithIt() {
        QFETCH(QString, how);
        QVERIFY(startCompanion("en_US.UTF-8"));
        m_peer->write(warnLine(wholeSecondsFromNow(300), "cancel", 0));
        QTRY_COMPARE_WITH_TIMEOUT(m_notifications->onScreen().size(), 1, generousMs);
        const uint id = m_notifications->onScreen().first();
        const QHash<QString, int> signalNumbers{{"SIGTERM", SIGTERM}, {"SIGINT", SIGINT}, {"SIGHUP", SIGHUP}};
        if (signalNumbers.contains(how)) {
            ::kill(static_cast<pid_t>(m_companion->processId()), signalNumbers.value(how));
            QVERIFY(m_companion->waitForFinished(generousMs));
            QCOMPARE(m_companion->exitStatus(), QProcess::NormalExit);
            QCOMPARE(m_companion->exitCode(), 0);
        } else if (how == "the server's end") {
            m_peer->write("end 1\n");
        } else {
            m_peer->abort();
        }
        QTRY_COMPARE_WITH_TIMEOUT(m_notifications->closed(), QList<uint>{id}, generousMs);
        QCOMPARE(m_notifications->onScreen(), QList<uint>());
    }

private:
    // Starts tarnveil-notify in a session of the locale, and takes its connection.
    bool startCompanion(const QString& locale) {
        m_companion = std::make_unique<QProcess>();
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        for (const char* name : {"LANGUAGE", "LANG", "LC_MESSAGES", "LC_TIME"})
            environment.remove(name);
        environment.insert("LC_ALL", locale);
        environment.insert("TZ", "UTC");
        environment.insert("DBUS_SESSION_BUS_ADDRESS", m_bus->address());
        m_companion->setProcessEnvironment(environment);
        m_companion->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_companion->start(TARNVEIL_NOTIFY_BINARY, {"--socket", m_server->fullServerName()});
        if (!m_server->waitForNewConnection(generousMs))
            return false;
        m_peer = m_server->nextPendingConnection();
        m_received.clear();
        connect(m_peer, &QLocalSocket::readyRead, m_peer, [this] { m_received += m_peer->readAll(); });
        return true;
    }

    std::unique_ptr<SessionBus> m_bus;
    QElapsedTimer m_clock;
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<QLocalServer> m_server;
    std::unique_ptr<FakeNotifications> m_notifications;
    std::unique_ptr<QProcess> m_companion;
    QLocalSocket* m_peer = nullptr; // the server's end of the companion's connection, owned by m_server
    QByteArray m_received;
};

QTEST_GUILESS_MAIN(TestNotifyCompanion)
#include "tst_notifycompanion.moc"
