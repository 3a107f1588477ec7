#include "link/TClientSocket.h"
#include "platform/AnsiCodec.h"

#include "support/LoopbackPeer.h"
#include "support/RecordingPresenter.h"

#include <QTest>

#include <cerrno>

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
