#include <QHostInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkDatagram>
#include <QProcess>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QUdpSocket>

#include "support/TestFiles.h"

#include <memory>
#include <vector>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// A TCP port of one address that is bound but never listens: connections to it are refused at once, and no other
// program can listen there (without SO_REUSEADDR, the bind excludes every other). So a test knows that nobody
// else's server answers on the addresses it scans.
class HeldPort {
public:
    HeldPort(const QHostAddress& address, quint16 port)
        : m_fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
        sockaddr_in where{};
        where.sin_family = AF_INET;
        where.sin_port = htons(port);
        where.sin_addr.s_addr = htonl(address.toIPv4Address());
        m_held = m_fd >= 0 && ::bind(m_fd, reinterpret_cast<const sockaddr*>(&where), sizeof where) == 0;
    }
    ~HeldPort() {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    HeldPort(const HeldPort&) = delete;
    HeldPort& operator=(const HeldPort&) = delete;
    bool isHeld() const { return m_held; }

private:
    int m_fd;
    bool m_held = false;
};

// The addresses 127.0.0.1 to 127.0.0.14 (127.0.0.0/28 without its network and broadcast address) on one port:
// servers on those given, every other one held, so that exactly the given ones accept.
class LoopbackRoom {
public:
    explicit LoopbackRoom(const QStringList& serving) {
        for (int attempt = 0; attempt < 20 && m_port == 0; ++attempt)
            tryAPort(serving);
    }
    quint16 port() const { return m_port; }

private:
    void tryAPort(const QStringList& serving) {
        m_servers.clear();
        m_held.clear();
        quint16 port = 0;
        for (const QString& address : serving) {
            auto server = std::make_unique<QTcpServer>();
            if (!server->listen(QHostAddress(address), port))
                return;
            port = server->serverPort();
            m_servers.push_back(std::move(server));
        }
        for (int last = 1; last <= 14; ++last) {
            const QString address = QStringLiteral("127.0.0.%1").arg(last);
            if (serving.contains(address))
                continue;
            m_held.push_back(std::make_unique<HeldPort>(QHostAddress(address), port));
            if (!m_held.back()->isHeld())
                return;
        }
        m_port = port;
    }

    std::vector<std::unique_ptr<QTcpServer>> m_servers;
    std::vector<std::unique_ptr<HeldPort>> m_held;
    quint16 m_port = 0;
};

// A free loopback port held for a test: reachable() tells where nothing accepts until listen() is called.
class LaterServer {
public:
    LaterServer() {
        QTcpServer probe;
        for (int attempt = 0; attempt < 20 && !m_held; ++attempt) {
            if (!probe.listen(QHostAddress::LocalHost, 0))
                continue;
            m_port = probe.serverPort();
            probe.close();
            m_held = std::make_unique<HeldPort>(QHostAddress::LocalHost, m_port);
            if (!m_held->isHeld())
                m_held.reset();
        }
    }
    quint16 port() const { return m_held || m_server.isListening() ? m_port : 0; }
    // Gives the port up to a server of its own; false when that failed.
    bool listen() {
        m_held.reset();
        return m_server.listen(QHostAddress::LocalHost, m_port);
    }
    QTcpServer* server() { return &m_server; }

private:
    QTcpServer m_server;
    std::unique_ptr<HeldPort> m_held;
    quint16 m_port = 0;
};

// The magic packet as the cards look for it, written out here rather than asked of the code under test.
QByteArray magicPacket(const char* macHex, const char* passwordHex = "") {
    QByteArray packet = QByteArray::fromHex("ffffffffffff");
    for (int i = 0; i < 16; ++i)
        packet += QByteArray::fromHex(macHex);
    return packet + QByteArray::fromHex(passwordHex);
}

struct Run {
    int exitCode = -1;
    QStringList lines; // of the standard output
    QString err;
};

Run runSend(const QStringList& arguments, const QProcessEnvironment& environment = {}) {
    QProcess process;
    if (!environment.isEmpty())
        process.setProcessEnvironment(environment);
    QSignalSpy finished(&process, &QProcess::finished);
    process.start(QStringLiteral(TARNVEIL_SEND_BINARY), arguments);
    // A busy machine is slow to start a process; this test process keeps serving its servers meanwhile.
    if (!finished.wait(60000))
        process.kill();
    process.waitForFinished(5000);
    Run run;
    run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    run.lines = QString::fromUtf8(process.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
    run.err = QString::fromUtf8(process.readAllStandardError());
    return run;
}

// The datagrams that have come so far, kept in received: each call adds those that came since.
const QList<QByteArray>& datagramsOf(QUdpSocket& socket, QList<QByteArray>& received) {
    while (socket.hasPendingDatagrams())
        received += socket.receiveDatagram().data();
    return received;
}

// The name a scan should show for an address: what the resolver gives, or "-".
QString nameOf(const QString& address) {
    const QHostInfo info = QHostInfo::fromName(address);
    return info.error() == QHostInfo::NoError && info.hostName() != address ? info.hostName() : QStringLiteral("-");
}

} // namespace

class TestSendWake : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init() { QVERIFY(m_dir.isValid()); }

    // The packets leave as the cards expect them: each three times, to the address and port given, for MAC
    // addresses of the command line and the lines of a hosts file that have one.
    void wakeSendsTheMagicPackets_data() {
        QTest::addColumn<QStringList>("arguments"); // after the broadcast options; "FILE" is the hosts file
        QTest::addColumn<QString>("hostsFile");
        QTest::addColumn<QList<QByteArray>>("packets"); // each is expected three times, in this order
        QTest::addColumn<QStringList>("lines");         // "PORT" stands for the port the packets go to
        const QString summary = "%1 hosts: %2 sent, 0 up, 0 no-answer, 0 failed, %3 skipped; exit 0";
        QTest::newRow("MAC addresses on the command line")
            << QStringList{"wake", "3C-52-82-AA-BB-CC", "00:1a:2b:3c:4d:5e"} << QString()
            << QList<QByteArray>{magicPacket("3c5282aabbcc"), magicPacket("001a2b3c4d5e")}
            << QStringList{"3C-52-82-AA-BB-CC\tsent\tsent to 127.0.0.1 port PORT",
                           "00:1a:2b:3c:4d:5e\tsent\tsent to 127.0.0.1 port PORT", summary.arg(2).arg(2).arg(0)};
        QTest::newRow("hosts file, a line without a MAC address skipped")
            << QStringList{"--hosts", "FILE", "wake"}
            << "# room 3\nlab-07 3c:52:82:aa:bb:cc\nlab-08   # the teacher's, always on\nlab-09 3C-52-82-AA-BB-CE\n"
            << QList<QByteArray>{magicPacket("3c5282aabbcc"), magicPacket("3c5282aabbce")}
            << QStringList{"lab-07\tsent\tsent to 127.0.0.1 port PORT",
                           "lab-08\tskipped\tno MAC address in FILE line 3",
                           "lab-09\tsent\tsent to 127.0.0.1 port PORT", summary.arg(3).arg(2).arg(1)};
        QTest::newRow("SecureOn password, MAC addresses before those of the file")
            << QStringList{"--secureon", "01:02:03:04:05:06", "--hosts", "FILE", "wake", "00-1A-2B-3C-4D-5E"}
            << "lab-07 3c:52:82:aa:bb:cc\n"
            << QList<QByteArray>{magicPacket("001a2b3c4d5e", "010203040506"),
                                 magicPacket("3c5282aabbcc", "010203040506")}
            << QStringList{"00-1A-2B-3C-4D-5E\tsent\tsent to 127.0.0.1 port PORT",
                           "lab-07\tsent\tsent to 127.0.0.1 port PORT", summary.arg(2).arg(2).arg(0)};
    }
    void wakeSendsTheMagicPackets() {
        QFETCH(QStringList, arguments);
        QFETCH(QString, hostsFile);
        QFETCH(QList<QByteArray>, packets);
        QFETCH(QStringList, lines);
        QUdpSocket lan;
        QVERIFY(lan.bind(QHostAddress::LocalHost, 0));
        QList<QByteArray> received;
        const QString port = QString::number(lan.localPort());
        const QString file = m_dir.filePath("lab.txt");
        QVERIFY(writeFileBytes(file, hostsFile.toUtf8()));
        arguments.replaceInStrings(QStringLiteral("FILE"), file);
        lines.replaceInStrings(QStringLiteral("FILE"), file).replaceInStrings(QStringLiteral("PORT"), port);

        const Run run = runSend(QStringList{"--broadcast", "127.0.0.1", "--wol-port", port} + arguments);
        QCOMPARE(run.err, QString());
        QCOMPARE(run.lines, lines);
        QCOMPARE(run.exitCode, 0);
        QList<QByteArray> expected;
        for (const QByteArray& packet : std::as_const(packets))
            expected += QList<QByteArray>(3, packet);
        QTRY_COMPARE_WITH_TIMEOUT(datagramsOf(lan, received), expected, 5000);
    }

    // With --wait, each host's server is tried until it accepts: one that starts listening after 2 s is up, one
    // that never does has no answer once the wait is over, an ssh: entry is waited for on its SSH port, and a MAC
    // address without a host is only sent to. The exit status is the worst.
    void wakeWaitsForTheServers_data() {
        QTest::addColumn<bool>("json");
        QTest::newRow("lines") << false;
        QTest::newRow("JSON") << true;
    }
    void wakeWaitsForTheServers() {
        QFETCH(bool, json);
        QUdpSocket lan;
        QVERIFY(lan.bind(QHostAddress::LocalHost, 0));
        QList<QByteArray> received;
        LaterServer later;
        LaterServer never;
        QTcpServer ssh;
        QVERIFY(later.port() != 0 && never.port() != 0);
        QVERIFY(ssh.listen(QHostAddress::LocalHost, 0));
        bool listening = false;
        QTimer::singleShot(2000, later.server(), [&later, &listening] { listening = later.listen(); });
        const QString file = m_dir.filePath("lab.txt");
        QVERIFY(writeFileBytes(file, QStringLiteral("127.0.0.1:%1 02:00:00:00:00:01\n"
                                                    "127.0.0.1:%2 02:00:00:00:00:02\n"
                                                    "ssh:root@127.0.0.1:%3 02:00:00:00:00:03\n")
                                         .arg(later.port())
                                         .arg(never.port())
                                         .arg(ssh.serverPort())
                                         .toUtf8()));
        const QString laterHost = QStringLiteral("127.0.0.1:%1").arg(later.port());
        const QString neverHost = QStringLiteral("127.0.0.1:%1").arg(never.port());
        const QString sshHost = QStringLiteral("ssh:root@127.0.0.1:%1").arg(ssh.serverPort());

        const Run run =
            runSend(QStringList{"--broadcast", "127.0.0.1", "--wol-port", QString::number(lan.localPort()), "--wait",
                                "6", "--hosts", file} +
                    (json ? QStringList{"--json"} : QStringList{}) + QStringList{"wake", "02:00:00:00:00:04"});
        QVERIFY(listening);
        QCOMPARE(run.err, QString());
        QCOMPARE(run.exitCode, 3);
        QCOMPARE(run.lines.size(), 5);
        // Up after the 2 s it took, or one retry later on a busy machine; the rest is exact.
        if (json) {
            QJsonObject up = QJsonDocument::fromJson(run.lines[1].toUtf8()).object();
            QVERIFY2(up.take("detail").toString().startsWith("up after "), qPrintable(run.lines[1]));
            const auto object = [](const QString& host, const QString& mac, const QString& result, int exitCode,
                                   const QString& detail) {
                QJsonObject line{{"host", host}, {"mac", mac}, {"result", result}, {"exit", exitCode}};
                if (!detail.isNull())
                    line.insert("detail", detail);
                return line;
            };
            QCOMPARE(QJsonDocument::fromJson(run.lines[0].toUtf8()).object(),
                     object("02:00:00:00:00:04", "02:00:00:00:00:04", "sent", 0, "no host to wait for"));
            QCOMPARE(up, object(laterHost, "02:00:00:00:00:01", "up", 0, QString()));
            QCOMPARE(QJsonDocument::fromJson(run.lines[2].toUtf8()).object(),
                     object(neverHost, "02:00:00:00:00:02", "no-answer", 3, "no answer within 6 s"));
            QJsonObject sshUp = QJsonDocument::fromJson(run.lines[3].toUtf8()).object();
            QVERIFY2(sshUp.take("detail").toString().startsWith("up after "), qPrintable(run.lines[3]));
            QCOMPARE(sshUp, object(sshHost, "02:00:00:00:00:03", "up", 0, QString()));
            QCOMPARE(QJsonDocument::fromJson(run.lines[4].toUtf8()).object(), (QJsonObject{{"hosts", 4},
                                                                                           {"sent", 1},
                                                                                           {"up", 2},
                                                                                           {"no-answer", 1},
                                                                                           {"failed", 0},
                                                                                           {"skipped", 0},
                                                                                           {"exit", 3}}));
        } else {
            QVERIFY2(run.lines[1].startsWith(laterHost + "\tup\tup after "), qPrintable(run.lines[1]));
            QCOMPARE(run.lines[0], "02:00:00:00:00:04\tsent\tno host to wait for");
            QCOMPARE(run.lines[2], neverHost + "\tno-answer\tno answer within 6 s");
            QVERIFY2(run.lines[3].startsWith(sshHost + "\tup\tup after "), qPrintable(run.lines[3]));
            QCOMPARE(run.lines[4], "4 hosts: 1 sent, 2 up, 1 no-answer, 0 failed, 0 skipped; exit 3");
        }
        QTRY_COMPARE_WITH_TIMEOUT(datagramsOf(lan, received).size(), 4 * 3, 5000);
    }

    // A MAC address that is none is a wrong argument, named with where it stands; nothing is sent.
    void malformedMacAddressesAreRefused_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("hostsFile");
        QTest::addColumn<QString>("message");
        QTest::newRow("on the command line")
            << QStringList{"wake", "3c:52:82:aa:bb:cc", "3c:52:82:aa:bb"} << QString()
            << "wake: \"3c:52:82:aa:bb\" is not a MAC address (such as 3c:52:82:aa:bb:cc)";
        QTest::newRow("in the hosts file")
            << QStringList{"--hosts", "FILE", "wake"} << "lab-07 3c:52:82:aa:bb:cc\n\nlab-08 3c:52:82:aa:bb:zz\n"
            << "FILE:3: \"3c:52:82:aa:bb:zz\" is not a MAC address (such as 3c:52:82:aa:bb:cc)";
    }
    void malformedMacAddressesAreRefused() {
        QFETCH(QStringList, arguments);
        QFETCH(QString, hostsFile);
        QFETCH(QString, message);
        QUdpSocket lan;
        QVERIFY(lan.bind(QHostAddress::LocalHost, 0));
        const QString file = m_dir.filePath("lab.txt");
        QVERIFY(writeFileBytes(file, hostsFile.toUtf8()));
        arguments.replaceInStrings(QStringLiteral("FILE"), file);
        const Run run = runSend(
            QStringList{"--broadcast", "127.0.0.1", "--wol-port", QString::number(lan.localPort())} + arguments);
        QCOMPARE(run.exitCode, 2);
        QCOMPARE(run.lines, QStringList());
        QCOMPARE(run.err, "tarnveil-send: " + message.replace("FILE", file) + " (see tarnveil-send --help)\n");
        QVERIFY(!lan.hasPendingDatagrams());
    }

    // Servers on three addresses of 127.0.0.0/28: the scan lists exactly those, in order, with their names and
    // the MAC addresses of the neighbour table; the hosts file it writes is one that wake reads back.
    void scanListsTheServersOfASubnet_data() {
        QTest::addColumn<bool>("json");
        QTest::newRow("lines and a hosts file") << false;
        QTest::newRow("JSON") << true;
    }
    void scanListsTheServersOfASubnet() {
        QFETCH(bool, json);
        const LoopbackRoom room({"127.0.0.1", "127.0.0.9", "127.0.0.14"});
        QVERIFY(room.port() != 0);
        const QString port = QString::number(room.port());
        const QString table = m_dir.filePath("arp");
        QVERIFY(writeFileBytes(table, "IP address       HW type     Flags       HW address            Mask     Device\n"
                                      "127.0.0.9        0x1         0x2         3C:52:82:AA:BB:09     *        lo\n"
                                      "127.0.0.5        0x1         0x2         3c:52:82:aa:bb:05     *        lo\n"));
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("TARNVEIL_NEIGHBOUR_TABLE", table);
        const QString hostsFile = m_dir.filePath("found.txt");

        const Run run = runSend(QStringList{"--port", port, "--scan", "127.0.0.0/28"} +
                                    (json ? QStringList{"--json"} : QStringList{"--write-hosts", hostsFile}),
                                environment);
        QVERIFY2(run.exitCode == 0, qPrintable(QStringLiteral("exit %1: %2").arg(run.exitCode).arg(run.err)));
        const QList<QStringList> found = {{"127.0.0.1", nameOf("127.0.0.1"), "-"},
                                          {"127.0.0.9", nameOf("127.0.0.9"), "3c:52:82:aa:bb:09"},
                                          {"127.0.0.14", nameOf("127.0.0.14"), "-"}};
        if (json) {
            QCOMPARE(run.err, QString());
            QCOMPARE(run.lines.size(), 4);
            for (int i = 0; i < 3; ++i) {
                const auto known = [](const QString& field) { return field == u"-" ? QString() : field; };
                QCOMPARE(
                    QJsonDocument::fromJson(run.lines[i].toUtf8()).object(),
                    (QJsonObject{{"address", found[i][0]}, {"name", known(found[i][1])}, {"mac", known(found[i][2])}}));
            }
            QCOMPARE(QJsonDocument::fromJson(run.lines[3].toUtf8()).object(),
                     (QJsonObject{{"addresses", 14}, {"found", 3}, {"port", room.port()}, {"exit", 0}}));
            return;
        }
        QStringList lines;
        for (const QStringList& one : found)
            lines += one.join(u'\t');
        QCOMPARE(run.lines, lines);
        QCOMPARE(run.err, QStringLiteral("tarnveil-send: 3 of 14 addresses accept connections on port %1; wrote %2\n")
                              .arg(port, hostsFile));

        // The file: comments, then a host a line with its port (not the default) and MAC address where known.
        QStringList hosts;
        for (const QString& line : QString::fromUtf8(fileBytes(hostsFile)).split(u'\n', Qt::SkipEmptyParts)) {
            if (!line.startsWith(u'#'))
                hosts += line.section(u'#', 0, 0).trimmed();
        }
        QCOMPARE(hosts,
                 QStringList({"127.0.0.1:" + port, "127.0.0.9:" + port + " 3c:52:82:aa:bb:09", "127.0.0.14:" + port}));
        QUdpSocket lan;
        QVERIFY(lan.bind(QHostAddress::LocalHost, 0));
        QList<QByteArray> received;
        const Run wake = runSend(
            {"--broadcast", "127.0.0.1", "--wol-port", QString::number(lan.localPort()), "--hosts", hostsFile, "wake"});
        QCOMPARE(wake.exitCode, 0);
        QCOMPARE(wake.lines.size(), 4);
        QVERIFY2(wake.lines[0].startsWith("127.0.0.1:" + port + "\tskipped\tno MAC address in " + hostsFile),
                 qPrintable(wake.lines[0]));
        QCOMPARE(wake.lines[1],
                 "127.0.0.9:" + port + "\tsent\tsent to 127.0.0.1 port " + QString::number(lan.localPort()));
        QTRY_COMPARE_WITH_TIMEOUT(datagramsOf(lan, received), QList<QByteArray>(3, magicPacket("3c5282aabb09")), 5000);
    }

    // A scan that finds nothing says so with exit status 3, and leaves the hosts file of an earlier scan as it was.
    void aScanThatFindsNothingKeepsTheHostsFile() {
        const LoopbackRoom room({"127.0.0.1"});
        QVERIFY(room.port() != 0);
        const QString hostsFile = m_dir.filePath("found.txt");
        QVERIFY(writeFileBytes(hostsFile, "lab-07 3c:52:82:aa:bb:cc\n"));
        const Run run =
            runSend({"--port", QString::number(room.port()), "--scan", "127.0.0.2-8", "--write-hosts", hostsFile});
        QCOMPARE(run.exitCode, 3);
        QCOMPARE(run.lines, QStringList());
        QCOMPARE(run.err, QStringLiteral("tarnveil-send: 0 of 7 addresses accept connections on port %1; %2 left as "
                                         "it was\n")
                              .arg(room.port())
                              .arg(hostsFile));
        QCOMPARE(fileBytes(hostsFile), QByteArray("lab-07 3c:52:82:aa:bb:cc\n"));
    }

    // A hosts file that cannot be written is reported, after the computers found, with exit status 2.
    void aHostsFileThatCannotBeWrittenIsReported() {
        const LoopbackRoom room({"127.0.0.1"});
        QVERIFY(room.port() != 0);
        const QString hostsFile = m_dir.filePath("no-such-folder/found.txt");
        const Run run =
            runSend({"--port", QString::number(room.port()), "--scan", "127.0.0.1", "--write-hosts", hostsFile});
        QCOMPARE(run.exitCode, 2);
        QCOMPARE(run.lines.size(), 1);
        QVERIFY2(run.lines[0].startsWith("127.0.0.1\t"), qPrintable(run.lines[0]));
        QCOMPARE(run.err, QStringLiteral("tarnveil-send: --write-hosts: cannot write %1\n"
                                         "tarnveil-send: 1 of 1 addresses accept connections on port %2\n")
                              .arg(hostsFile)
                              .arg(room.port()));
    }

    // More than a /22 is refused before a packet leaves, unless --force says it is meant.
    void aLargeScanNeedsForce() {
        const Run run = runSend({"--scan", "10.0.0.0/21"});
        QCOMPARE(run.exitCode, 2);
        QCOMPARE(run.lines, QStringList());
        QCOMPARE(run.err, "tarnveil-send: --scan: 10.0.0.0/21 holds 2046 addresses; scanning more than 1024 (a /22) "
                          "needs --force (see tarnveil-send --help)\n");
    }

private:
    QTemporaryDir m_dir;
};

QTEST_GUILESS_MAIN(TestSendWake)
#include "tst_sendwake.moc"
