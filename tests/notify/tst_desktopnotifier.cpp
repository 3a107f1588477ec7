#include "FakeNotifications.h"
#include "SessionBus.h"
#include "notify/DesktopNotifier.h"

#include <QDBusConnection>
#include <QDBusError>
#include <QSignalSpy>
#include <QTest>

#include <memory>

// DesktopNotifier against a notification service of the test's own, on a private session bus. The service and the
// notifier use connections of their own, as two programs do.
class TestDesktopNotifier : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() {
        m_bus = std::make_unique<SessionBus>();
        if (m_bus->address().isEmpty())
            QSKIP(qPrintable(m_bus->why()));
        for (const char* name : {"service", "notifier"})
            QVERIFY(QDBusConnection::connectToBus(m_bus->address(), name).isConnected());
        m_clock.start();
    }
    void cleanupTestCase() {
        QDBusConnection::disconnectFromBus("service");
        QDBusConnection::disconnectFromBus("notifier");
        m_bus.reset();
    }

    void showsAndReportsTheActionsOfItsOwnNotifications() {
        FakeNotifications service(QDBusConnection("service"), m_clock);
        QVERIFY(service.registerService());
        DesktopNotifier notifier(QDBusConnection("notifier"));
        QSignalSpy shown(&notifier, &DesktopNotifier::shown);
        QSignalSpy invoked(&notifier, &DesktopNotifier::actionInvoked);
        notifier.show(41, {"summary", "body", {"cancel", "Cancel"}});
        QTRY_COMPARE(shown.count(), 1);
        QCOMPARE(shown.first().first().toULongLong(), 41u);
        QCOMPARE(service.shown().size(), 1);
        QCOMPARE(service.shown().first().summary, "summary");
        QCOMPARE(service.shown().first().body, "body");
        QCOMPARE(service.shown().first().actions, QStringList({"cancel", "Cancel"}));

        service.invoke(99, "cancel"); // another program's notification
        service.invoke(service.shown().first().id, "cancel");
        QTRY_COMPARE(invoked.count(), 1);
        QCOMPARE(invoked.first().at(0).toULongLong(), 41u);
        QCOMPARE(invoked.first().at(1).toString(), "cancel");

        notifier.close(41);
        QTRY_COMPARE(service.closed(), QList<uint>{service.shown().first().id});
    }

    // The warning may end before the service has answered: the notification is closed once it is known.
    void closedWhileTheServiceIsShowingIt() {
        FakeNotifications service(QDBusConnection("service"), m_clock);
        QVERIFY(service.registerService());
        DesktopNotifier notifier(QDBusConnection("notifier"));
        QSignalSpy shown(&notifier, &DesktopNotifier::shown);
        notifier.show(7, {"summary", "body", {}});
        notifier.close(7);
        QTRY_COMPARE(service.closed().size(), 1);
        QCOMPARE(service.closed().first(), service.shown().first().id);
        QCOMPARE(shown.count(), 0);
    }

    void withoutAServiceItSaysSo_data() {
        QTest::addColumn<bool>("busThere");
        QTest::newRow("no notification service") << true;
        QTest::newRow("no session bus") << false;
    }
    void withoutAServiceItSaysSo() {
        QFETCH(bool, busThere);
        DesktopNotifier notifier(busThere ? QDBusConnection("notifier") : QDBusConnection("never connected"));
        QSignalSpy failed(&notifier, &DesktopNotifier::failed);
        notifier.show(5, {"summary", "body", {}});
        QTRY_COMPARE(failed.count(), 1);
        QCOMPARE(failed.first().first().toULongLong(), 5u);
        QVERIFY(!failed.first().at(1).toString().isEmpty());
    }

private:
    std::unique_ptr<SessionBus> m_bus;
    QElapsedTimer m_clock;
};

QTEST_GUILESS_MAIN(TestDesktopNotifier)
#include "tst_desktopnotifier.moc"
