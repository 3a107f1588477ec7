/*
 * Tests the command-line parsing behind the scanning and ssh tools, plus the port scan itself.
 * Data-driven tests check that `AddressRange::parse` gives the first and last address and the
 * count, or an exact error message, and that `SshRoute` gives ssh's argument list or a message.
 * `NeighbourTable` is checked both on text and on a file. `PortScan` runs against real servers on
 * loopback addresses and is checked for what it finds, their order and a single `finished` signal.
 */
#include "platform/Errors.h"
#include "tools/AddressRange.h"
#include "tools/NeighbourTable.h"
#include "tools/PortScan.h"
#include "tools/SshRoute.h"

#include <QSignalSpy>
#include <QTcpServer>
#include <QTemporaryFile>
#include <QTest>

#include <memory>

using namespace std::chrono_literals;

class ScanTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void addressRanges_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("force");
        QTest::addColumn<QString>("expected"); // "first last count", or the message
        // 256 addresses minus network .0 and broadcast .255 leaves 254, from .1 to .254.
        QTest::newRow("/24 without network and broadcast")
            << "192.168.1.77/24" << false << "192.168.1.1 192.168.1.254 254";
        // 1024 - 2 = 1022 addresses, the largest count accepted without force.
        QTest::newRow("/22 is the most without --force") << "10.0.4.0/22" << false << "10.0.4.1 10.0.7.254 1022";
        // In a /31 both addresses are kept: the row expects 2 with no network or broadcast
        // removed.
        QTest::newRow("/31 keeps both") << "10.0.0.0/31" << false << "10.0.0.0 10.0.0.1 2";
        QTest::newRow("/32") << "10.0.0.9/32" << false << "10.0.0.9 10.0.0.9 1";
        // From .1.10 to .1.255 is 246 addresses, plus .2.0 to .2.5 is 6, so 252, both ends
        // included.
        QTest::newRow("range") << "192.168.1.10-192.168.2.5" << false << "192.168.1.10 192.168.2.5 252";
        // A short range replaces the last byte only: 10 through 50 inclusive is 41.
        QTest::newRow("range of the last byte") << "192.168.1.10-50" << false << "192.168.1.10 192.168.1.50 41";
        QTest::newRow("one address") << "127.0.0.1" << false << "127.0.0.1 127.0.0.1 1";
        // 2048 - 2 = 2046, over the 1024 limit, so without force the row expects the message
        // instead of addresses.
        QTest::newRow("/21 needs --force") << "10.0.0.0/21" << false
                                           << "10.0.0.0/21 holds 2046 addresses; scanning more than 1024 (a /22) "
                                              "needs --force";
        QTest::newRow("/21 with --force") << "10.0.0.0/21" << true << "10.0.0.1 10.0.7.254 2046";
        const QString bad =
            QStringLiteral(" is not an IPv4 subnet (192.168.1.0/24), range (192.168.1.10-50) or address");
        // A range whose end is below its start is rejected like any unreadable text, quoted in the
        // message.
        QTest::newRow("backwards") << "10.0.0.9-10.0.0.1" << false << "\"10.0.0.9-10.0.0.1\"" + bad;
        QTest::newRow("prefix 33") << "10.0.0.0/33" << false << "\"10.0.0.0/33\"" + bad;
        QTest::newRow("byte 256") << "10.0.0.256" << false << "\"10.0.0.256\"" + bad;
        QTest::newRow("name") << "lab/24" << false << "\"lab/24\"" + bad;
        QTest::newRow("IPv6") << "::1" << false << "\"::1\"" + bad;
        // A "+" before the prefix length is not accepted as a number here.
        QTest::newRow("signed prefix") << "10.0.0.0/+8" << false << "\"10.0.0.0/+8\"" + bad;
    }
    // Either branch fills `seen`, so one expected column holds both the "first last count" form
    // and an exception's message.
    void addressRanges() {
        QFETCH(QString, text);
        QFETCH(bool, force);
        QFETCH(QString, expected);
        QString seen;
        try {
            const AddressRange range = AddressRange::parse(text, force);
            const QList<QHostAddress> addresses = range.addresses();
            seen = QStringLiteral("%1 %2 %3")
                       .arg(addresses.first().toString(), addresses.last().toString())
                       .arg(addresses.size());
        } catch (const Exception& error) {
            seen = error.message();
        }
        QCOMPARE(seen, expected);
    }

    // What --ssh accepts, and what it makes of it; nothing given may reach ssh as an option.
    void sshRoutes_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>(
            "expected"); // ssh's arguments after "-W 127.0.0.1:38100 -o ... -o ...", or the message
        // "--" ends ssh's options, so the host can never be read as one.
        QTest::newRow("host") << "lab-07"
                              << "-- lab-07";
        QTest::newRow("user, host, port") << "anna@lab-07.example:2222"
                                          << "-l anna -p 2222 -- lab-07.example";
        // The brackets around an IPv6 address are removed, and the user and port become -l and -p.
        QTest::newRow("IPv6 with port") << "root@[::1]:2200"
                                        << "-l root -p 2200 -- ::1";
        QTest::newRow("IPv4") << "192.168.1.20"
                              << "-- 192.168.1.20";
        const QString bad = QStringLiteral(" is not [USER@]HOST[:PORT]");
        // Text starting with "-" is rejected whether it would be the host or, through "@", the
        // user.
        QTest::newRow("option as host") << "-oProxyCommand=x"
                                        << "--ssh: \"-oProxyCommand=x\"" + bad;
        QTest::newRow("option as user") << "-F@lab"
                                        << "--ssh: \"-F@lab\"" + bad;
        QTest::newRow("blank") << "lab 07"
                               << "--ssh: \"lab 07\"" + bad;
        // Ports must fall in 1..65535: 0 and 65536 are both rejected.
        QTest::newRow("port 0") << "lab:0"
                                << "--ssh: \"lab:0\"" + bad;
        QTest::newRow("port too big") << "lab:65536"
                                      << "--ssh: \"lab:65536\"" + bad;
        QTest::newRow("empty") << ""
                               << "--ssh: \"\"" + bad;
    }
    void sshRoutes() {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        QString seen;
        try {
            const QStringList arguments = SshRoute::parse(text).arguments(38100, 10);
            QCOMPARE(arguments.first(6),
                     QStringList({"-W", "127.0.0.1:38100", "-o", "BatchMode=yes", "-o", "ConnectTimeout=10"}));
            seen = arguments.sliced(6).join(u' ');
        } catch (const Exception& error) {
            seen = error.message();
        }
        QCOMPARE(seen, expected);
    }

    // A text in the column layout of Linux's ARP table.
    void neighbourTable() {
        const QString table =
            QStringLiteral("IP address       HW type     Flags       HW address            Mask     Device\n"
                           "192.168.1.1      0x1         0x2         aa:bb:cc:dd:ee:ff     *        eth0\n"
                           "192.168.1.20     0x1         0x2         3c:52:82:aa:bb:cc     *        eth0\n"
                           "192.168.1.30     0x1         0x0         00:00:00:00:00:00     *        eth0\n"
                           "192.168.1.31     0x1         0x2         00:00:00:00:00:00     *        eth0\n"
                           "garbage\n");
        const QHash<QString, MacAddress> parsed = NeighbourTable::parse(table);
        // Only the .1 and .20 rows are expected. The header, the "garbage" line, the row with
        // flags 0x0 and the row with an all-zero hardware address all yield nothing.
        QCOMPARE(parsed.size(), 2);
        QCOMPARE(parsed.value(QStringLiteral("192.168.1.20")).toString(), QStringLiteral("3c:52:82:aa:bb:cc"));
        QVERIFY(parsed.contains(QStringLiteral("192.168.1.1")));

        QTemporaryFile file;
        QVERIFY(file.open());
        file.write(table.toLatin1());
        file.close();
        // Reading the same table from a file must give exactly what parsing the text gave.
        QCOMPARE(NeighbourTable::read(file.fileName()), parsed);
        // A file that does not exist gives an empty table rather than an exception.
        QVERIFY(NeighbourTable::read(file.fileName() + QStringLiteral(".missing")).isEmpty());
    }

    // Servers on some addresses of 127.0.0.0/28, the same port: the scan finds exactly those, in order, and
    // ends although the others never answer.
    void scanFindsTheServersOfALoopbackSubnet() {
        std::vector<std::unique_ptr<QTcpServer>> servers;
        quint16 port = 0;
        // The first listen gets a free port and the other two reuse it on other loopback
        // addresses, so one port number reaches all three.
        for (const char* address : {"127.0.0.9", "127.0.0.2", "127.0.0.14"}) {
            auto server = std::make_unique<QTcpServer>();
            QVERIFY2(server->listen(QHostAddress(QString::fromLatin1(address)), port),
                     qPrintable(server->errorString()));
            port = server->serverPort();
            servers.push_back(std::move(server));
        }
        // A /28 gives the 14 addresses .1 to .14, and the 11 without a server must still end the
        // scan.
        PortScan scan(AddressRange::parse(u"127.0.0.0/28", false).addresses(), port, 4, 2s);
        QSignalSpy finished(&scan, &PortScan::finished);
        scan.start();
        QVERIFY(finished.wait(20000));
        QStringList found;
        for (const PortScan::Found& one : scan.found())
            found += one.address.toString();
        // Results are expected in address order, not in listen order (.9, .2, .14), and
        // numerically: text order would put .14 before .2.
        QCOMPARE(found, QStringList({"127.0.0.2", "127.0.0.9", "127.0.0.14"}));
        // Exactly one `finished`, even though connections succeed and fail in parallel.
        QCOMPARE(finished.size(), 1);
    }

    void scanOfNothingFinishes() {
        // An empty address list must still emit `finished`, and find nothing.
        PortScan scan({}, 1, 4, 1s);
        QSignalSpy finished(&scan, &PortScan::finished);
        scan.start();
        QVERIFY(finished.wait(5000));
        QVERIFY(scan.found().isEmpty());
    }
};

// A QCoreApplication with no GUI, whose event loop the signal spies wait in.
QTEST_GUILESS_MAIN(ScanTest)
#include "tst_scan.moc"
