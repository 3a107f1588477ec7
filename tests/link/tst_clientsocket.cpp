#include "link/HostLookup.h"
#include "link/TClientSocket.h"
#include "platform/AnsiCodec.h"

#include "support/LoopbackPeer.h"
#include "support/RecordingPresenter.h"

#include <QHash>
#include <QTest>

#include <arpa/inet.h>
#include <netdb.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>

namespace {

struct ErrorRecord {
    TClientSocket::TErrorEvent kind;
    int code;
};

// A socket wired like the window wires it, recording its events.
struct Harness {
    RecordingPresenter presenter;
    TClientSocket socket{Guard(presenter), AnsiCodec::system()};
    QList<ErrorRecord> errors;
    int reads = 0;
    // The order the read and disconnect events came in: "read", "disconnect".
    QStringList events;
    bool clearCodes = false;

    explicit Harness(quint16 port) {
        socket.setPort(port);
        socket.setHost(QStringLiteral("127.0.0.1"));
        QObject::connect(&socket, &TClientSocket::OnRead, [this] {
            ++reads;
            events.append(QStringLiteral("read"));
        });
        QObject::connect(&socket, &TClientSocket::OnDisconnect,
                         [this] { events.append(QStringLiteral("disconnect")); });
        QObject::connect(&socket, &TClientSocket::OnError, [this](TClientSocket::TErrorEvent kind, int& code) {
            errors.append({kind, code});
            if (clearCodes)
                code = 0;
        });
    }
    bool waitForOpen() {
        return QTest::qWaitFor([this] { return socket.state() == TClientSocket::State::Open; });
    }
};

// Stands in for the system's resolver while it lives: a look-up of a name blocks until the test answers that name,
// with an error code or, for 0, the address 127.0.0.1, so that a socket can be closed, opened again or destroyed
// while its look-up is pending.
class HeldResolver {
public:
    HeldResolver()
        : m_gate(std::make_shared<Gate>()) {
        m_previous = HostLookup::replaceResolver([gate = m_gate](const QString& host) {
            std::unique_lock lock(gate->mutex);
            gate->asked.append(host);
            // Bounded, so that a test that fails before it answers leaves no thread behind for ever.
            gate->changed.wait_for(lock, std::chrono::seconds(60), [&] { return gate->answers.contains(host); });
            const int error = gate->answers.value(host, EAI_AGAIN);
            return HostLookup::Result{error == 0 ? quint32{INADDR_LOOPBACK} : 0, error};
        });
    }
    ~HeldResolver() {
        HostLookup::replaceResolver(m_previous);
        const std::lock_guard lock(m_gate->mutex);
        for (const QString& host : std::as_const(m_gate->asked))
            m_gate->answers.insert(host, EAI_AGAIN);
        m_gate->changed.notify_all();
    }
    void answer(const QString& host, int error) {
        const std::lock_guard lock(m_gate->mutex);
        m_gate->answers.insert(host, error);
        m_gate->changed.notify_all();
    }
    QStringList asked() const {
        const std::lock_guard lock(m_gate->mutex);
        return m_gate->asked;
    }
    // Waits until only count look-ups still run, without running the event loop: what they posted stays queued.
    bool waitUntilRunningHoldingEvents(long count) const {
        for (int round = 0; round < 10000; ++round) {
            if (m_gate.use_count() - 2 == count)
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return false;
    }
    // Waits until only count look-ups still run. Each look-up's thread holds this resolver (and so the gate) until
    // it ends, after it has posted its answer if it did: once it has ended, that answer waits in the event queue. The
    // gate is held twice more: by this object, and by the resolver installed.
    bool waitUntilRunning(long count) const {
        return QTest::qWaitFor([&] { return m_gate.use_count() - 2 == count; }, 10000);
    }

private:
    struct Gate {
        std::mutex mutex;
        std::condition_variable changed;
        QStringList asked;
        QHash<QString, int> answers;
    };
    std::shared_ptr<Gate> m_gate;
    HostLookup::Resolver m_previous;
};

} // namespace

class TestClientSocket : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void orderlyCloseIsNoFailureAndKeepsWhatArrived() {
        LoopbackPeer peer;
        Harness harness(peer.port());
        harness.socket.open();
        QVERIFY(peer.waitForConnection());
        QVERIFY(harness.waitForOpen());
        peer.send("last words");
        peer.closeOrderly();
        QTRY_COMPARE(harness.socket.state(), TClientSocket::State::Dropped);
        // What the server sent before it closed is reported before the close.
        QTRY_COMPARE(harness.events, (QStringList{"read", "disconnect"}));
        QCOMPARE(harness.socket.receiveText(), QStringLiteral("last words"));
        QVERIFY(harness.errors.isEmpty());
        QVERIFY(harness.presenter.boxes.isEmpty());
        // Nothing is open any more, so sending does nothing and reports nothing.
        harness.socket.sendText(QStringLiteral("0 "));
        QVERIFY(harness.presenter.boxes.isEmpty());
    }

    void closingFromTheProgramReportsNoDisconnect() {
        LoopbackPeer peer;
        Harness harness(peer.port());
        harness.socket.open();
        QVERIFY(peer.waitForConnection());
        QVERIFY(harness.waitForOpen());
        // The server's last words and its close usually arrive together, so the close is seen and its report
        // queued behind the read; the program closes while it handles the read: nothing more is reported.
        QObject::connect(&harness.socket, &TClientSocket::OnRead, &harness.socket, [&] { harness.socket.close(); });
        peer.send("last words");
        peer.closeOrderly();
        QTRY_COMPARE(harness.reads, 1);
        QVERIFY(peer.waitForDisconnect());
        QCoreApplication::processEvents(); // a report queued behind the read would come now
        QCOMPARE(harness.events, QStringList{"read"});
        QCOMPARE(harness.socket.state(), TClientSocket::State::Idle);
        QVERIFY(harness.errors.isEmpty());
    }

    void resetIsReportedWithTheSystemCode() {
        LoopbackPeer peer;
        Harness harness(peer.port());
        harness.socket.open();
        QVERIFY(peer.waitForConnection());
        QVERIFY(harness.waitForOpen());
        peer.reset();
        QVERIFY(harness.presenter.waitForBoxes(1));
        QCOMPARE(harness.errors.size(), 1);
        QCOMPARE(harness.errors[0].kind, TClientSocket::eeDisconnect);
        QCOMPARE(harness.errors[0].code, ECONNRESET);
        QCOMPARE(harness.presenter.errors(),
                 QStringList{QStringLiteral("Asynchronous socket error %1.").arg(ECONNRESET)});
        QVERIFY(!harness.socket.active());
    }

    void refusedConnectIsReportedAsynchronously() {
        Harness harness(LoopbackPeer::closedPort());
        harness.socket.open();
        QVERIFY(harness.socket.active());
        QVERIFY(harness.errors.isEmpty());
        QVERIFY(harness.presenter.waitForBoxes(1));
        QCOMPARE(harness.errors[0].kind, TClientSocket::eeConnect);
        QCOMPARE(harness.errors[0].code, ECONNREFUSED);
        QVERIFY(!harness.socket.active());
    }

    void aHandlerThatClearsTheCodeDropsTheFailure() {
        Harness harness(LoopbackPeer::closedPort());
        harness.clearCodes = true;
        harness.socket.open();
        QTRY_COMPARE(harness.errors.size(), 1);
        QVERIFY(!harness.socket.active());
        QVERIFY(harness.presenter.boxes.isEmpty());
    }

    void nothingTypedIsAnImmediateFailure() {
        Harness harness(LoopbackPeer::closedPort());
        harness.socket.setHost(QString());
        QVERIFY_THROWS_EXCEPTION(ESocketError, harness.socket.open());
        try {
            harness.socket.open();
        } catch (const ESocketError& error) {
            QCOMPARE(error.message(), QStringLiteral("No address specified"));
        }
        QCOMPARE(harness.errors.size(), 2);
        QCOMPARE(harness.errors[0].kind, TClientSocket::eeLookup);
        QVERIFY(!harness.socket.active());
    }

    // Names go to the C library's resolver; what it cannot turn into an IPv4 address is the window's lookup error.
    void namesAreLookedUpWithTheSystemsResolver_data() {
        QTest::addColumn<QString>("host");
        QTest::addColumn<int>("lookupError"); // 0: the connection opens
        QTest::newRow("a name of this computer") << "localhost" << 0;
        QTest::newRow("a dotted address, spaces around it") << " 127.0.0.1 " << 0;
        QTest::newRow("an address in short form") << "127.1" << 0;
        QTest::newRow("a name no one knows") << "no-such-host.invalid" << EAI_NONAME;
        QTest::newRow("an IPv6 address, nothing to connect to") << "::1" << EAI_NONAME;
        QTest::newRow("no name at all") << "  " << EAI_NONAME;
    }
    void namesAreLookedUpWithTheSystemsResolver() {
        QFETCH(QString, host);
        QFETCH(int, lookupError);
        LoopbackPeer peer;
        Harness harness(peer.port());
        harness.socket.setHost(host);
        harness.socket.open();
        QVERIFY(harness.socket.active());
        if (lookupError == 0) {
            QVERIFY(peer.waitForConnection());
            QVERIFY(harness.waitForOpen());
            QVERIFY(harness.errors.isEmpty());
            return;
        }
        // A resolver that asks a name server may take its time.
        QVERIFY(harness.presenter.waitForBoxes(1, 30000));
        QCOMPARE(harness.errors.size(), 1);
        QCOMPARE(harness.errors[0].kind, TClientSocket::eeLookup);
        QCOMPARE(harness.errors[0].code, lookupError);
        QCOMPARE(harness.presenter.errors(),
                 QStringList{QStringLiteral("Windows socket error: %1 (%2), on API 'ASync Lookup'")
                                 .arg(QString::fromLocal8Bit(gai_strerror(lookupError)))
                                 .arg(lookupError)});
        QVERIFY(!harness.socket.active());
        QVERIFY(!peer.isConnected());
    }

    // The C library's answers, as the window reports them: the first IPv4 address, or "not found" for a name that has
    // none (which the C library tells in several ways).
    void theSystemsResolverGivesAnIPv4AddressOrNotFound_data() {
        QTest::addColumn<QByteArray>("name");
        QTest::addColumn<int>("lookupError");
        QTest::addColumn<QString>("address");
        QTest::newRow("a name of this computer") << QByteArray("localhost") << 0 << "127.0.0.1";
        QTest::newRow("an address in short form") << QByteArray("127.1") << 0 << "127.0.0.1";
        QTest::newRow("a name no one knows") << QByteArray("no-such-host.invalid") << EAI_NONAME << QString();
        QTest::newRow("an IPv6 address: another family") << QByteArray("::1") << EAI_NONAME << QString();
    }
    void theSystemsResolverGivesAnIPv4AddressOrNotFound() {
        QFETCH(QByteArray, name);
        QFETCH(int, lookupError);
        QFETCH(QString, address);
        std::uint32_t ipv4 = 0;
        QCOMPARE(NativeSocket::lookUpIpv4(name, ipv4), lookupError);
        if (lookupError == 0) {
            in_addr found{htonl(ipv4)};
            QCOMPARE(QString::fromLatin1(inet_ntoa(found)), address);
        }
    }

    // A look-up cannot be interrupted: once its attempt is over, its answer must go nowhere. Each abandoned look-up
    // answers with a failure, which would show as a box if it got through.
    void anAbandonedLookUpIsNeverAnswered_data() {
        QTest::addColumn<QString>("abandonedBy");
        QTest::newRow("close") << "close";
        QTest::newRow("close, the answer already on its way") << "close when answered";
        QTest::newRow("a later open") << "open";
        // What a late answer to a socket that is gone would do, the sanitizer build reports.
        QTest::newRow("the socket's end") << "end";
    }
    void anAbandonedLookUpIsNeverAnswered() {
        QFETCH(QString, abandonedBy);
        HeldResolver resolver;
        LoopbackPeer peer;
        auto harness = std::make_unique<Harness>(peer.port());
        harness->socket.setHost(QStringLiteral("first.example"));
        harness->socket.open();
        QTRY_COMPARE(resolver.asked(), QStringList{QStringLiteral("first.example")});
        QCOMPARE(harness->socket.state(), TClientSocket::State::LookingUp);

        long stillRunning = 0;
        if (abandonedBy == QLatin1String("close when answered")) {
            resolver.answer(QStringLiteral("first.example"), EAI_FAIL);
            QVERIFY(resolver.waitUntilRunningHoldingEvents(0));
            harness->socket.close();
        } else if (abandonedBy == QLatin1String("close")) {
            harness->socket.close();
        } else if (abandonedBy == QLatin1String("open")) {
            harness->socket.setHost(QStringLiteral("second.example"));
            harness->socket.open();
            QTRY_COMPARE(resolver.asked().size(), 2);
            stillRunning = 1;
        } else {
            harness.reset();
        }
        resolver.answer(QStringLiteral("first.example"), EAI_FAIL);
        QVERIFY(resolver.waitUntilRunning(stillRunning));
        QCoreApplication::sendPostedEvents();
        if (!harness)
            return;
        QVERIFY(harness->errors.isEmpty());
        QVERIFY(harness->presenter.boxes.isEmpty());
        QVERIFY(!peer.isConnected());

        if (abandonedBy == QLatin1String("open")) {
            // The later attempt still waits for its own answer, and connects with it.
            QCOMPARE(harness->socket.state(), TClientSocket::State::LookingUp);
            resolver.answer(QStringLiteral("second.example"), 0);
            QVERIFY(peer.waitForConnection());
            QVERIFY(harness->waitForOpen());
            QVERIFY(harness->errors.isEmpty());
        } else {
            QVERIFY(!harness->socket.active());
        }
    }

    void textSentWhilePendingIsNeverSent() {
        LoopbackPeer peer;
        Harness harness(peer.port());
        harness.socket.open();
        harness.socket.sendText(QStringLiteral("early "));
        QVERIFY(harness.waitForOpen());
        harness.socket.sendText(QStringLiteral("late "));
        QVERIFY(peer.waitForBytes(5));
        QCOMPARE(peer.received(), QByteArray("late "));
    }

    void aFloodIsReadInBoundedPiecesInOrder() {
        LoopbackPeer peer;
        Harness harness(peer.port());
        harness.socket.open();
        QVERIFY(peer.waitForConnection());
        QVERIFY(harness.waitForOpen());
        QByteArray flood;
        for (int index = 0; flood.size() < 8 * TClientSocket::receiveLimit; ++index)
            flood.append(QByteArray::number(index)).append('\0').append("<b>&amp;</b>\r\n");
        peer.send(flood);
        // Unread text stops the reading: what waits in the socket never exceeds the limit.
        QTRY_VERIFY(harness.reads >= 1);
        QByteArray gathered;
        while (gathered.size() < flood.size()) {
            const QString piece = harness.socket.receiveText();
            const int readsSoFar = harness.reads;
            QVERIFY(piece.size() <= TClientSocket::receiveLimit);
            gathered.append(AnsiCodec::system().encode(piece));
            if (gathered.size() < flood.size())
                QVERIFY(QTest::qWaitFor([&] { return harness.reads > readsSoFar; }));
        }
        QCOMPARE(gathered, flood);
    }
};

QTEST_GUILESS_MAIN(TestClientSocket)
#include "tst_clientsocket.moc"
