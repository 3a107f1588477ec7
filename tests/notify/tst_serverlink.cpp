#include "link/CompanionProtocol.h"
#include "notify/ServerLink.h"

#include <QLocalServer>
#include <QLocalSocket>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

// The companion's side of the local socket, against a server of the test's own.
class TestServerLink : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init() {
        QVERIFY(m_dir.isValid());
        m_path = m_dir.filePath("notify.sock");
    }

    void warningsAndTheirEndArrive() {
        QLocalServer server;
        QVERIFY(server.listen(m_path));
        ServerLink link(m_path);
        QSignalSpy warned(&link, &ServerLink::warned);
        QSignalSpy ended(&link, &ServerLink::ended);
        link.start();
        QLocalSocket* peer = accept(server);
        QVERIFY(peer);
        // Split anywhere: a line is only read whole.
        peer->write("warn 3 2026-12-17T09:30:05Z shutdown cancel 0 192.16");
        peer->flush();
        QTest::qWait(50);
        peer->write("8.1.10\nend 3\n");
        QTRY_COMPARE(ended.count(), 1);
        QCOMPARE(warned.count(), 1);
        const auto warning = warned.first().first().value<Companion::Warning>();
        QCOMPARE(warning.id, 3u);
        QCOMPARE(warning.requester, "192.168.1.10");
        QVERIFY(warning.canCancel && !warning.canPostpone);
        QCOMPARE(ended.first().first().toULongLong(), 3u);

        link.send({Companion::CompanionMessage::Kind::Cancel, 3});
        QTRY_VERIFY(peer->canReadLine());
        QCOMPARE(peer->readLine(), "cancel 3\n");
    }

    // A server that sends anything but messages is dropped, and the link connects again later.
    void aServerThatSendsAnythingElseIsDropped_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("a command") << QByteArray("poweroff\n");
        QTest::newRow("an endless line") << QByteArray(Companion::maxServerLine, 'x');
    }
    void aServerThatSendsAnythingElseIsDropped() {
        QFETCH(QByteArray, bytes);
        QLocalServer server;
        QVERIFY(server.listen(m_path));
        ServerLink link(m_path);
        QSignalSpy warned(&link, &ServerLink::warned);
        QSignalSpy lost(&link, &ServerLink::lost);
        link.start();
        QLocalSocket* first = accept(server);
        QVERIFY(first);
        first->write(bytes + "warn 1 2026-12-17T09:30:05Z shutdown none 0 -\n");
        QTRY_COMPARE(lost.count(), 1);
        QCOMPARE(warned.count(), 0);
        QVERIFY(accept(server)); // after the first wait of 1 s
    }

    // Started before the server, or when it has gone: it keeps trying.
    void itConnectsOnceTheServerIsThere() {
        ServerLink link(m_path);
        QSignalSpy connected(&link, &ServerLink::connected);
        link.start();
        QTest::qWait(100);
        QLocalServer server;
        QVERIFY(server.listen(m_path));
        QVERIFY(accept(server));
        QTRY_COMPARE_WITH_TIMEOUT(connected.count(), 1, 20000);
    }

private:
    // The next connection to the server, waiting generously (the link retries after 1 s, then 2 s, ...).
    static QLocalSocket* accept(QLocalServer& server) {
        return QTest::qWaitFor([&] { return server.hasPendingConnections(); }, 20000) ? server.nextPendingConnection()
                                                                                      : nullptr;
    }

    QTemporaryDir m_dir;
    QString m_path;
};

QTEST_GUILESS_MAIN(TestServerLink)
#include "tst_serverlink.moc"
