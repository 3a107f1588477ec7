#include "notify/ServerLink.h"
#include "protocol/CompanionProtocol.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <memory>

namespace {

// A server that takes each connection and ends it as told: at once, after a while without a word, or after one
// message (a server that works, then restarts). It counts the companion's tries.
class EndingServer : public QObject {
public:
    enum class Ending { AtOnce, SilentlyLater, AfterAMessage };

    EndingServer(const QString& path, Ending ending)
        : m_ending(ending) {
        m_listening = m_server.listen(path);
        connect(&m_server, &QLocalServer::newConnection, this, [this] {
            while (QLocalSocket* peer = m_server.nextPendingConnection()) {
                ++m_tries;
                peer->setParent(this);
                if (m_ending == Ending::AfterAMessage)
                    peer->write("end 1\n");
                if (m_ending == Ending::SilentlyLater)
                    QTimer::singleShot(300, peer, [peer] { peer->disconnectFromServer(); });
                else
                    peer->disconnectFromServer();
            }
        });
    }
    bool isListening() const { return m_listening; }
    int tries() const { return m_tries; }

private:
    QLocalServer m_server;
    Ending m_ending;
    bool m_listening = false;
    int m_tries = 0;
};

} // namespace

Q_DECLARE_METATYPE(EndingServer::Ending)

// The companion's side of the local socket, against a server of the test's own.
class TestServerLink : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init() {
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dir->isValid());
        m_path = m_dir->filePath("notify.sock");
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

    // A server that ends each connection without a message (it refuses this user, or breaks at once) is tried again
    // after 1 s, 2 s, 4 s, ...: in 4.5 s at 0, 1 and 3 s, where a loop of 1 s would try 5 times. A connection that
    // brought a message worked, so the next try comes after 1 s again.
    void aRefusedCompanionBacksOff_data() {
        QTest::addColumn<EndingServer::Ending>("ending");
        QTest::addColumn<int>("fewest");
        QTest::addColumn<int>("most");
        QTest::newRow("closed at once") << EndingServer::Ending::AtOnce << 3 << 3;
        QTest::newRow("closed without a message") << EndingServer::Ending::SilentlyLater << 3 << 3;
        QTest::newRow("closed after a message") << EndingServer::Ending::AfterAMessage << 4 << 5;
    }
    void aRefusedCompanionBacksOff() {
        QFETCH(EndingServer::Ending, ending);
        QFETCH(int, fewest);
        QFETCH(int, most);
        EndingServer server(m_path, ending);
        QVERIFY(server.isListening());
        ServerLink link(m_path);
        link.start();
        QTest::qWait(4500); // a count over a bounded time: nothing to wait for but the time itself
        QVERIFY2(server.tries() >= fewest && server.tries() <= most, qPrintable(QString::number(server.tries())));
    }

    // A server that (re)starts makes its socket: the companion connects at once, not at its next try, here due at 7 s.
    // Its folder may itself appear (systemd makes the service's runtime folder as it starts it). Another file in the
    // folder is no news: a server that refuses the companion is not tried again before its time.
    void aSocketThatAppearsIsTriedAtOnce_data() {
        QTest::addColumn<QString>("subfolder");
        QTest::newRow("in its folder") << QString();
        QTest::newRow("in a folder that appears") << "run/tarnveil";
    }
    void aSocketThatAppearsIsTriedAtOnce() {
        QFETCH(QString, subfolder);
        const QString path = subfolder.isEmpty() ? m_path : m_dir->filePath(subfolder + "/notify.sock");
        ServerLink link(path);
        QSignalSpy connected(&link, &ServerLink::connected);
        link.start();
        QTest::qWait(3500); // tried at 0, 1 and 3 s; the next try is due at 7 s
        QVERIFY(subfolder.isEmpty() || QDir(m_dir->path()).mkpath(subfolder));
        QLocalServer server;
        QElapsedTimer sinceListening;
        sinceListening.start();
        QVERIFY(server.listen(path));
        QVERIFY(accept(server));
        QVERIFY2(sinceListening.elapsed() < 1500, qPrintable(QString::number(sinceListening.elapsed())));
        QTRY_COMPARE(connected.count(), 1);
    }
    void anotherFileInTheFolderIsNoNews() {
        EndingServer server(m_path, EndingServer::Ending::AtOnce);
        QVERIFY(server.isListening());
        ServerLink link(m_path);
        link.start();
        QTest::qWait(3500); // tried at 0, 1 and 3 s; the next try is due at 7 s
        QCOMPARE(server.tries(), 3);
        QFile other(m_dir->filePath("other"));
        QVERIFY(other.open(QIODevice::WriteOnly));
        other.close();
        QTest::qWait(1500);
        QCOMPARE(server.tries(), 3);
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

    std::unique_ptr<QTemporaryDir> m_dir; // a folder of its own for each case: no watcher sees another case's files
    QString m_path;
};

QTEST_GUILESS_MAIN(TestServerLink)
#include "tst_serverlink.moc"
