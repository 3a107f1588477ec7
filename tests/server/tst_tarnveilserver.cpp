#include "platform/AnsiCodec.h"
#include "platform/SystemClock.h"
#include "protocol/CommandParser.h"
#include "server/ActionRunner.h"
#include "server/ClientSession.h"
#include "server/CommandHandler.h"
#include "server/Scheduler.h"
#include "server/ServerLog.h"
#include "server/TarnveilServer.h"

#include <QBuffer>
#include <QTcpSocket>
#include <QTest>
#include <QTimer>

#include <memory>

#include <sys/socket.h>

namespace {

// The whole server in this process, in a dry run on 127.0.0.1 and a port the system picks.
struct Server {
    SystemClock clock;
    QBuffer logBuffer;
    ServerLog log{logBuffer, clock};
    AnsiCodec codec{1250};
    Scheduler scheduler{clock, FormatSettings::fromLocale(QLocale(QLocale::Hungarian, QLocale::Hungary))};
    ActionRunner runner{std::nullopt, false, log};
    CommandHandler handler{scheduler, runner, log};
    TarnveilServer server{handler, codec, log};

    explicit Server(const QList<TarnveilServer::Subnet>& allowed = {},
                    std::chrono::milliseconds idleTimeout = ClientSession::defaultIdleTimeout) {
        logBuffer.open(QIODevice::WriteOnly);
        server.setAllowedPeers(allowed);
        server.setIdleTimeout(idleTimeout);
        server.listen(QHostAddress::LocalHost, 0);
    }
    QString logText() const { return QString::fromUtf8(logBuffer.data()); }
};

// A client connection, from the given loopback address.
struct Client {
    QTcpSocket socket;
    QByteArray received;

    explicit Client(quint16 port, const QString& from = "127.0.0.1") {
        QObject::connect(&socket, &QTcpSocket::readyRead, [this] { received += socket.readAll(); });
        socket.bind(QHostAddress(from), 0);
        socket.connectToHost(QHostAddress::LocalHost, port);
        socket.waitForConnected(5000);
    }
    void send(const QByteArray& bytes) {
        socket.write(bytes);
        socket.flush();
    }
    bool waitForLines(int count) {
        return QTest::qWaitFor([&] { return received.count("\r\n") >= count; }, 5000);
    }
    bool waitForClose(int timeoutMs = 5000) {
        return QTest::qWaitFor([&] { return socket.state() == QAbstractSocket::UnconnectedState; }, timeoutMs);
    }
    QStringList lines() const {
        QStringList text = QString::fromLatin1(received).split("\r\n");
        text.removeLast();
        return text;
    }
};

// Short enough to keep the tests quick, long enough for a loaded machine to connect in.
constexpr std::chrono::milliseconds idleTimeout(300);

} // namespace

class TestTarnveilServer : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void answersEveryMessageWithOneLine() {
        Server server;
        Client client(server.server.port());
        // A block split across two sends.
        client.send("0 CANCEL START_2 0 3");
        client.send("0 0 STOP_2 17 START_3  1 STOP_3 ");
        QVERIFY(client.waitForLines(5));
        const QStringList lines = client.lines();
        QCOMPARE(lines.size(), 5);
        QCOMPARE(lines[0], "dry run: would power off");
        QCOMPARE(lines[1], "Nothing to cancel.");
        QVERIFY2(lines[2].startsWith("Shut-down scheduled for ") && lines[2].endsWith(" (in 30 min)."),
                 qPrintable(lines[2]));
        QCOMPARE(lines[3], "dry run: would run the emergency action");
        QCOMPARE(lines[4], "Error: no file to watch was given; nothing scheduled, the pending shut-down stays.");
        QVERIFY(server.logText().contains("< START_2 0 30 0 STOP_2"));
        QVERIFY(server.logText().contains("> Nothing to cancel."));
    }

    // The client never sends an item that starts no message, so a stream holding one is not ours: a web page's
    // request, a port scanner, noise. It is answered once and closed, and no action code further on in it runs.
    void aStreamThatIsNotOursIsClosedAndNothingInItRuns_data() {
        QTest::addColumn<QByteArray>("stream");
        QTest::addColumn<QString>("error");
        QTest::newRow("a web form's post") << QByteArray("POST / HTTP/1.1\r\nHost: 127.0.0.1:38100\r\nContent-Type: "
                                                         "text/plain\r\nContent-Length: 3\r\n\r\n 0 ")
                                           << "Error: \"POST\" is not a command; the rest is not read.";
        QTest::newRow("a request line") << QByteArray("GET /0 HTTP/1.0\r\n\r\n 0 1 2 ")
                                        << "Error: \"GET\" is not a command; the rest is not read.";
        QTest::newRow("garbage after a message") << QByteArray("CANCEL bogus\r\nline 17 ")
                                                 << "Error: \"bogus??line\" is not a command; the rest is not read.";
        QTest::newRow("an empty item") << QByteArray(" 0 ") << "Error: \"\" is not a command; the rest is not read.";
        QByteArray noise(64 * 1024, 0);
        quint32 seed = 0x2545F491;
        for (char& byte : noise) {
            seed = seed * 1664525 + 1013904223;
            byte = static_cast<char>(seed >> 24);
        }
        noise.replace(" ", " 0 ").prepend("\x01x ");
        QTest::newRow("noise full of blanks and codes")
            << noise << "Error: \"?x\" is not a command; the rest is not read.";
    }
    void aStreamThatIsNotOursIsClosedAndNothingInItRuns() {
        QFETCH(QByteArray, stream);
        QFETCH(QString, error);
        Server server;
        Client client(server.server.port());
        client.send(stream);
        QVERIFY(client.waitForClose());
        QVERIFY2(client.lines().last() == error, qPrintable(client.lines().join(" | ")));
        QCOMPARE(client.lines().filter("Error:").size(), 1);
        QVERIFY2(!server.logText().contains("would"), qPrintable(server.logText()));
    }

    // A client that closes its sending side once its command is out still gets the answer.
    void aClientThatHalfClosesGetsItsReply() {
        Server server;
        Client client(server.server.port());
        client.send("START_2 1 0 0 STOP_2 CANCEL ");
        QCOMPARE(::shutdown(static_cast<int>(client.socket.socketDescriptor()), SHUT_WR), 0);
        QVERIFY(client.waitForLines(2));
        QVERIFY2(client.lines().value(1) == "Shut-down cancelled.", qPrintable(client.lines().join(" | ")));
    }

    // Inside a block nothing is a command; a block that does not fit is refused whole and reading goes on after it.
    void aBlockIsRefusedWholeAndNothingInsideItRuns() {
        Server server;
        Client client(server.server.port());
        client.send("START_2 1 2 3 4 STOP_2 CANCEL ");
        QVERIFY(client.waitForLines(2));
        QCOMPARE(client.lines(),
                 (QStringList{"Error: START_2 needs hours, minutes and seconds before STOP_2.", "Nothing to cancel."}));
        client.send("START_2 1 2 3 4 " + QByteArray("0 ").repeated(Commands::CommandParser::maxShortBlockItems));
        QVERIFY(client.waitForClose());
        QCOMPARE(client.lines().size(), 3);
        QCOMPARE(client.lines().last(),
                 "Error: START_2 was not closed by STOP_2 within 16 items; the rest is not read.");
        QVERIFY(!server.logText().contains("would suspend"));
    }

    void oneScheduleIsSharedByAllConnections() {
        Server server;
        Client first(server.server.port());
        Client second(server.server.port());
        first.send("START_2 1 0 0 STOP_2 ");
        QVERIFY(first.waitForLines(1));
        second.send("CANCEL ");
        QVERIFY(second.waitForLines(1));
        QCOMPARE(second.lines(), QStringList{"Shut-down cancelled."});
    }

    void anOverlongMessageCutsTheClientOff() {
        Server server;
        Client client(server.server.port());
        client.send("5 " + QByteArray(5000, 'x') + " 5 ");
        QVERIFY(client.waitForClose());
        QCOMPARE(client.lines(), (QStringList{"dry run: would hibernate",
                                              "Error: a message longer than 4096 bytes; the rest is not read."}));
    }

    void peersOutsideTheAllowListAreClosedAtOnce() {
        Server server({QHostAddress::parseSubnet("127.0.0.2/32")});
        Client stranger(server.server.port(), "127.0.0.1");
        stranger.send("0 ");
        QVERIFY(stranger.waitForClose());
        QCOMPARE(stranger.received, QByteArray());
        QVERIFY(server.logText().contains("127.0.0.1 refused: not on the allow-list"));

        Client friendly(server.server.port(), "127.0.0.2");
        friendly.send("0 ");
        QVERIFY(friendly.waitForLines(1));
        QCOMPARE(friendly.lines(), QStringList{"dry run: would power off"});
    }

    // Every account of this computer reaches every loopback address: they are one peer, not 16 million.
    void aPeerWithTooManyConnectionsIsRefused() {
        Server server;
        std::vector<std::unique_ptr<Client>> clients;
        for (int i = 0; i < TarnveilServer::maxConnectionsPerPeer; ++i) {
            clients.push_back(std::make_unique<Client>(server.server.port(), QString("127.0.0.%1").arg(2 + i)));
            clients.back()->send("CANCEL ");
            QVERIFY(clients.back()->waitForLines(1));
        }
        for (const char* from : {"127.0.0.1", "127.0.0.99", "127.255.0.1"}) {
            Client oneTooMany(server.server.port(), from);
            QVERIFY(oneTooMany.waitForClose());
            QCOMPARE(oneTooMany.lines(), QStringList{"Error: too many connections from this computer (at most 8)."});
        }

        // Once a connection has closed, its place is free again.
        clients.front()->socket.disconnectFromHost();
        QTRY_VERIFY(server.logText().count(" disconnected") == 1);
        Client again(server.server.port());
        again.send("CANCEL ");
        QVERIFY(again.waitForLines(1));
        QCOMPARE(again.lines(), QStringList{"Nothing to cancel."});
    }

    // Loopback addresses stand in for other computers here.
    void allPeersTogetherHaveALimitToo() {
        Server server;
        server.server.setPlaces({TarnveilServer::maxConnectionsPerPeer, TarnveilServer::maxConnections, false});
        std::vector<std::unique_ptr<Client>> clients;
        for (int i = 0; i < TarnveilServer::maxConnections; ++i) {
            const QString from = QString("127.0.1.%1").arg(1 + i / TarnveilServer::maxConnectionsPerPeer);
            clients.push_back(std::make_unique<Client>(server.server.port(), from));
            clients.back()->send("CANCEL ");
            QVERIFY(clients.back()->waitForLines(1));
        }
        Client oneTooMany(server.server.port(), "127.0.2.1");
        QVERIFY(oneTooMany.waitForClose());
        QCOMPARE(oneTooMany.lines(), QStringList{"Error: the server is busy (64 connections)."});
    }

    // A full server makes room by closing an idle connection of the peer that holds the most places, never one of
    // a peer that holds fewer than the one asking. Loopback addresses stand in for other computers.
    void roomIsTakenFromThePeerHoldingTheMost() {
        Server server({}, idleTimeout);
        server.server.setPlaces({5, 5, false});
        const auto connectFrom = [&](const char* from) {
            auto client = std::make_unique<Client>(server.server.port(), from);
            client->send("CANCEL ");
            return client;
        };
        const auto few = connectFrom("127.0.1.1"); // the oldest connection, of a peer holding one place
        QVERIFY(few->waitForLines(1));
        std::vector<std::unique_ptr<Client>> many; // a peer holding the other four
        for (int i = 0; i < 4; ++i) {
            many.push_back(connectFrom("127.0.1.2"));
            QVERIFY(many.back()->waitForLines(1));
        }
        QTest::qWait(3 * idleTimeout.count());

        const auto newcomer = connectFrom("127.0.1.3");
        QVERIFY(newcomer->waitForLines(1));
        QCOMPARE(newcomer->lines(), QStringList{"Nothing to cancel."});
        QVERIFY(many.front()->waitForClose());
        QCOMPARE(few->socket.state(), QAbstractSocket::ConnectedState);

        // Busy again, the peer of three asks for a fourth place: the only idle connection is of a peer holding one.
        for (std::size_t i = 1; i < many.size(); ++i) {
            many[i]->send("CANCEL ");
            QVERIFY(many[i]->waitForLines(2));
        }
        const auto refused = connectFrom("127.0.1.2");
        QVERIFY(refused->waitForClose());
        QCOMPARE(refused->lines(), QStringList{"Error: the server is busy (5 connections)."});
        QCOMPARE(few->socket.state(), QAbstractSocket::ConnectedState);
    }

    // Refused messages sent again and again are no use of a place: such a connection gives its place up as an idle
    // one does.
    void refusedMessagesDoNotKeepAPlace() {
        Server server({}, idleTimeout);
        std::vector<std::unique_ptr<Client>> clients;
        for (int i = 0; i < TarnveilServer::maxConnectionsPerPeer; ++i)
            clients.push_back(std::make_unique<Client>(server.server.port()));
        QTimer refusedEveryFewMs;
        QObject::connect(&refusedEveryFewMs, &QTimer::timeout, [&] {
            for (const auto& client : clients)
                client->send("START_3  1 STOP_3 ");
        });
        refusedEveryFewMs.start(idleTimeout / 4);
        QTest::qWait(3 * idleTimeout.count());

        Client later(server.server.port());
        later.send("CANCEL ");
        QVERIFY(later.waitForLines(1));
        QCOMPARE(later.lines(), QStringList{"Nothing to cancel."});
        QVERIFY(clients.front()->waitForClose());
        QVERIFY(clients.front()->lines().last().startsWith("Error: idle for over 300 ms"));
    }

    // An idle connection stays open (a window may wait long for its user), but gives its place to a new one, so
    // that a peer cannot hold its places (or everyone's) for ever.
    void idleConnectionsGiveTheirPlacesToNewOnes() {
        Server server({}, idleTimeout);
        std::vector<std::unique_ptr<Client>> idle;
        for (int i = 0; i < TarnveilServer::maxConnectionsPerPeer; ++i)
            idle.push_back(std::make_unique<Client>(server.server.port()));
        // Before the timeout they are not idle yet: a ninth is refused.
        Client tooEarly(server.server.port());
        QVERIFY(tooEarly.waitForClose(10000));
        QCOMPARE(tooEarly.lines(), QStringList{"Error: too many connections from this computer (at most 8)."});
        // Past it they stay open until a new connection needs the place, which the oldest gives up.
        QTest::qWait(3 * idleTimeout.count());
        for (const auto& client : idle)
            QCOMPARE(client->socket.state(), QAbstractSocket::ConnectedState);
        Client later(server.server.port());
        later.send("CANCEL ");
        QVERIFY(later.waitForLines(1));
        QCOMPARE(later.lines(), QStringList{"Nothing to cancel."});
        QVERIFY(idle.front()->waitForClose(10000));
        QCOMPARE(idle.front()->lines(), QStringList{"Error: idle for over 300 ms while another connection needed the "
                                                    "place; the connection is closed."});
        for (std::size_t i = 1; i < idle.size(); ++i)
            QCOMPARE(idle[i]->socket.state(), QAbstractSocket::ConnectedState);
    }

    // The time runs from the last complete message: a message dribbled slower than that is never finished.
    void aMessageDribbledSlowerThanTheTimeoutIsNotRead() {
        Server server({}, idleTimeout);
        Client client(server.server.port());
        const QByteArray message = "START_2 0 30 0 STOP_2 ";
        qsizetype sent = 0;
        QTimer dribble;
        QObject::connect(&dribble, &QTimer::timeout, [&] {
            if (sent < message.size())
                client.send(message.mid(sent++, 1));
        });
        dribble.start(idleTimeout / 6);
        QVERIFY(client.waitForClose(10000));
        QVERIFY2(sent < message.size(), qPrintable(QString::number(sent)));
        QCOMPARE(client.lines(), QStringList{"Error: no complete message within 300 ms; the connection is closed."});
        QVERIFY(!server.scheduler.isPending());
    }

    void aClientThatKeepsSendingMessagesStaysConnected() {
        const std::chrono::milliseconds timeout(1000);
        Server server({}, timeout);
        Client client(server.server.port());
        QTimer sender;
        QObject::connect(&sender, &QTimer::timeout, [&] { client.send("CANCEL "); });
        sender.start(timeout / 10);
        // Three times the timeout of messages.
        QVERIFY(QTest::qWaitFor([&] { return client.received.count("\r\n") >= 30; }, 20000));
        QCOMPARE(client.socket.state(), QAbstractSocket::ConnectedState);
        QVERIFY(!client.lines().contains("Error: no complete message within 1 s; the connection is closed."));
    }

    // The log grows with what happens, not with what a client sends: a repeated message is counted, and a long
    // one is cut.
    void aFloodOfMessagesLogsAFewShortLines() {
        Server server;
        Client client(server.server.port());
        const int repeats = 20'000;
        client.send(QByteArray("CANCEL ").repeated(repeats) + "START_3 /" + QByteArray(4000, 'x') + " 1 STOP_3 ");
        QVERIFY(QTest::qWaitFor([&] { return client.received.count("\r\n") > repeats; }, 60000));
        client.socket.disconnectFromHost();
        QTRY_VERIFY(server.logText().contains(" disconnected"));

        const QStringList lines = server.logText().split(u'\n', Qt::SkipEmptyParts);
        QVERIFY2(lines.size() <= 6, qPrintable(lines.join(u'\n')));
        QVERIFY(lines[1].endsWith(" < CANCEL > Nothing to cancel."));
        QVERIFY(lines[2].endsWith(QString("last message repeated %1 times").arg(repeats - 1)));
        for (const QString& line : lines)
            QVERIFY2(line.size() < 400, qPrintable(line));
        QVERIFY2(lines[3].contains("> Error: ") && lines[3].contains("\"/xxxx"), qPrintable(lines[3]));
    }

    // Messages that take turns are no repeats: past its budget a connection's exchanges are counted, and the count
    // is written when it closes.
    void aFloodOfDifferentMessagesLogsTheConnectionsBudget() {
        Server server;
        Client client(server.server.port());
        const int pairs = 10'000;
        client.send(QByteArray("0 CANCEL ").repeated(pairs));
        QVERIFY(QTest::qWaitFor([&] { return client.received.count("\r\n") >= 2 * pairs; }, 60000));
        client.socket.disconnectFromHost();
        QTRY_VERIFY(server.logText().contains(" disconnected"));

        const QStringList lines = server.logText().split(u'\n', Qt::SkipEmptyParts);
        QCOMPARE(lines.filter(" < ").size(), ServerLog::sourceLinesPerMinute);
        QCOMPARE(lines.size(), ServerLog::sourceLinesPerMinute + 3);
        QVERIFY2(lines[lines.size() - 2].endsWith(
                     QString(": %1 more lines suppressed").arg(2 * pairs - ServerLog::sourceLinesPerMinute)),
                 qPrintable(lines.join(u'\n')));
        QVERIFY(lines.last().endsWith(" disconnected"));
    }

    // A peer outside the allow-list that keeps connecting is a source as well.
    void strangersThatKeepConnectingAreLoggedWithinTheirBudgets() {
        Server server({QHostAddress::parseSubnet("127.0.0.2/32")});
        const int attempts = 30;
        for (int attempt = 0; attempt < attempts; ++attempt) {
            // Two addresses taking turns, so that no line repeats the one before.
            for (const QString from : {"127.0.0.1", "127.0.0.3"}) {
                Client stranger(server.server.port(), from);
                QVERIFY(stranger.waitForClose());
            }
        }
        const QString log = server.logText();
        QCOMPARE(log.count("127.0.0.1 refused: not on the allow-list"), ServerLog::sourceLinesPerMinute);
        QCOMPARE(log.count("127.0.0.3 refused: not on the allow-list"), ServerLog::sourceLinesPerMinute);
    }

    // A client that sends without reading its replies is no longer read: the replies do not pile up.
    void aClientThatDoesNotReadIsNotRead() {
        Server server;
        QTcpSocket client;
        client.setReadBufferSize(1); // the test's own side must not soak the replies up either
        client.connectToHost(QHostAddress::LocalHost, server.server.port());
        QVERIFY(client.waitForConnected(5000));
        // Far more replies than the system's socket buffers hold.
        const qsizetype sent = 2'000'000;
        client.write(QByteArray("0 ").repeated(sent));

        qsizetype scanned = 0;
        qsizetype answered = 0;
        qsizetype before = -1;
        QVERIFY(QTest::qWaitFor(
            [&] {
                const QByteArrayView log(server.logBuffer.data());
                answered += log.sliced(scanned).count("> dry run");
                scanned = log.size();
                const bool settled = answered == before && answered > 0;
                before = answered;
                return settled;
            },
            60000));
        QVERIFY2(answered < sent, qPrintable(QString::number(answered)));
    }
};

QTEST_GUILESS_MAIN(TestTarnveilServer)
#include "tst_tarnveilserver.moc"
