#include "FakeNotifications.h"
#include "SessionBus.h"
#include "notify/DesktopNotifier.h"

#include <QDBusConnection>
#include <QDBusError>
#include <QSignalSpy>
#include <QTest>

#include <memory>

namespace {

// The same text whatever the service can do.
DesktopNotifier::Compose fixed(const DesktopNotifier::Notice& notice) {
    return [notice](const QStringList&) { return notice; };
}

} // namespace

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
        notifier.show(41, fixed({"summary", "body", {"cancel", "Cancel"}}));
        QTRY_COMPARE(shown.count(), 1);
        QCOMPARE(shown.first().first().toULongLong(), 41u);
        QCOMPARE(service.shown().size(), 1);
        QCOMPARE(service.shown().first().summary, "summary");
        QCOMPARE(service.shown().first().body, "body");
        QCOMPARE(service.shown().first().actions, QStringList({"cancel", "Cancel"}));
        QCOMPARE(service.shown().first().replacesId, 0u);

        service.invoke(99, "cancel"); // another program's notification
        service.invoke(service.shown().first().id, "cancel");
        QTRY_COMPARE(invoked.count(), 1);
        QCOMPARE(invoked.first().at(0).toULongLong(), 41u);
        QCOMPARE(invoked.first().at(1).toString(), "cancel");

        notifier.close(41);
        QTRY_COMPARE(service.closed(), QList<uint>{service.shown().first().id});
    }

    // Shown again, a notification on screen is replaced in place; one the person closed comes back as a new one.
    void showingAgainReplacesInPlace_data() {
        QTest::addColumn<bool>("dismissed");
        QTest::newRow("still on screen") << false;
        QTest::newRow("closed by the person") << true;
    }
    void showingAgainReplacesInPlace() {
        QFETCH(bool, dismissed);
        FakeNotifications service(QDBusConnection("service"), m_clock);
        QVERIFY(service.registerService());
        DesktopNotifier notifier(QDBusConnection("notifier"));
        QSignalSpy shown(&notifier, &DesktopNotifier::shown);
        notifier.show(3, fixed({"in 5 minutes", "body", {}}));
        QTRY_COMPARE(shown.count(), 1);
        const uint first = service.shown().first().id;
        if (dismissed) {
            service.dismiss(first);
            QTest::qWait(50); // NotificationClosed is a signal: nothing to wait for when it is (wrongly) ignored
        }
        notifier.show(3, fixed({"in 4 minutes", "body", {}}));
        QTRY_COMPARE(shown.count(), 2);
        const FakeNotifications::Shown& second = service.shown().at(1);
        QCOMPARE(second.summary, "in 4 minutes");
        QCOMPARE(second.replacesId, dismissed ? 0u : first);
        QCOMPARE(service.onScreen().size(), 1);
        notifier.close(3);
        QTRY_COMPARE(service.closed(), QList<uint>{second.id});
    }

    // The text is made for what the service can do, and a service that reads markup in the body gets it escaped.
    void theTextIsComposedForTheServicesCapabilities_data() {
        QTest::addColumn<QStringList>("capabilities");
        QTest::addColumn<QString>("body");
        QTest::newRow("buttons, plain text") << QStringList{"actions", "body"} << "buttons; Tom & Jerry <pc>";
        QTest::newRow("no buttons, markup")
            << QStringList{"body", "body-markup"} << "no buttons; Tom &amp; Jerry &lt;pc&gt;";
    }
    void theTextIsComposedForTheServicesCapabilities() {
        QFETCH(QStringList, capabilities);
        QFETCH(QString, body);
        FakeNotifications service(QDBusConnection("service"), m_clock);
        QVERIFY(service.registerService());
        service.setCapabilities(capabilities);
        DesktopNotifier notifier(QDBusConnection("notifier"));
        QSignalSpy shown(&notifier, &DesktopNotifier::shown);
        notifier.show(1, [](const QStringList& offered) {
            const QString buttons = offered.contains("actions") ? "buttons" : "no buttons";
            return DesktopNotifier::Notice{"summary", buttons + "; Tom & Jerry <pc>", {}};
        });
        QTRY_COMPARE(shown.count(), 1);
        QCOMPARE(service.shown().first().body, body);
    }

    // Texts asked for while a call is on its way wait for it, and only the newest is shown: a slow service gets no
    // queue of stale texts.
    void onlyTheNewestTextWaits() {
        FakeNotifications service(QDBusConnection("service"), m_clock);
        QVERIFY(service.registerService());
        DesktopNotifier notifier(QDBusConnection("notifier"));
        QSignalSpy shown(&notifier, &DesktopNotifier::shown);
        for (const char* summary : {"first", "stale", "newest"})
            notifier.show(8, fixed({summary, "body", {}}));
        QTRY_COMPARE(shown.count(), 2);
        QTest::qWait(100);
        QCOMPARE(service.shown().size(), 2);
        QCOMPARE(service.shown().at(0).summary, "first");
        QCOMPARE(service.shown().at(1).summary, "newest");
        QCOMPARE(service.shown().at(1).replacesId, service.shown().at(0).id);
    }

    // The warning may end before the service has answered: asking its capabilities (nothing is shown then), or
    // showing it (closed once its id is known). Either way nothing stays on screen.
    void closedWhileTheServiceIsShowingIt_data() {
        QTest::addColumn<bool>("duringNotify");
        QTest::newRow("while asking the capabilities") << false;
        QTest::newRow("while showing it") << true;
    }
    void closedWhileTheServiceIsShowingIt() {
        QFETCH(bool, duringNotify);
        FakeNotifications service(QDBusConnection("service"), m_clock);
        QVERIFY(service.registerService());
        DesktopNotifier notifier(QDBusConnection("notifier"));
        QSignalSpy shown(&notifier, &DesktopNotifier::shown);
        QSignalSpy idle(&notifier, &DesktopNotifier::becameIdle);
        if (duringNotify)
            connect(&service, &FakeNotifications::notifyCalled, &notifier, [&] { notifier.close(7); });
        notifier.show(7, fixed({"summary", "body", {}}));
        if (!duringNotify)
            notifier.close(7);
        QTRY_VERIFY(notifier.isIdle());
        QCOMPARE(service.shown().size(), duringNotify ? 1 : 0);
        QCOMPARE(service.closed().size(), duringNotify ? 1 : 0);
        QCOMPARE(service.onScreen(), QList<uint>());
        QCOMPARE(shown.count(), 0);
        QVERIFY(idle.count() >= 1);
    }

    // What an ending program does: every notification goes, those on screen and the one still being shown, and the
    // notifier says when the service has answered for all.
    void closeAllLeavesNothingOnScreen() {
        FakeNotifications service(QDBusConnection("service"), m_clock);
        QVERIFY(service.registerService());
        DesktopNotifier notifier(QDBusConnection("notifier"));
        QSignalSpy shown(&notifier, &DesktopNotifier::shown);
        QSignalSpy idle(&notifier, &DesktopNotifier::becameIdle);
        notifier.show(1, fixed({"one", "body", {}}));
        notifier.show(2, fixed({"two", "body", {}}));
        QTRY_COMPARE(shown.count(), 2);
        connect(&service, &FakeNotifications::notifyCalled, &notifier, [&] { notifier.closeAll(); });
        notifier.show(3, fixed({"three", "body", {}}));
        QTRY_VERIFY(idle.count() >= 1 && notifier.isIdle());
        QCOMPARE(service.shown().size(), 3);
        QCOMPARE(service.onScreen(), QList<uint>());
        QCOMPARE(service.closed().size(), 3);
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
        notifier.show(5, fixed({"summary", "body", {}}));
        QTRY_COMPARE(failed.count(), 1);
        QCOMPARE(failed.first().first().toULongLong(), 5u);
        QVERIFY(!failed.first().at(1).toString().isEmpty());
        QVERIFY(notifier.isIdle());
    }

private:
    std::unique_ptr<SessionBus> m_bus;
    QElapsedTimer m_clock;
};

QTEST_GUILESS_MAIN(TestDesktopNotifier)
#include "tst_desktopnotifier.moc"
