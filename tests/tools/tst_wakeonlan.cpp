/*
 * Exercises the Wake-on-LAN helpers: MAC address parsing, magic-packet building with an optional
 * password, refusal of malformed passwords, hosts-file parsing and UDP sending. Each *_data slot
 * fills a table that QTest runs through the slot of the same name, one row at a time, with QFETCH
 * pulling the columns. Hosts-file parsing either returns entries or throws an Exception, so one
 * column holds either kind of result. The send test binds a loopback receiver first and then sends
 * to its port, so the datagrams have somewhere to arrive.
 */
#include "platform/Errors.h"
#include "tools/HostsFile.h"
#include "tools/MacAddress.h"
#include "tools/WakeOnLan.h"

#include <QNetworkDatagram>
#include <QTest>
#include <QUdpSocket>

class WakeOnLanTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Each row pairs input text with the lower-case, colon-separated form that MacAddress::parse
    // must give back. An empty expected value means parse must return nothing. The accepted inputs
    // use one separator kind throughout, exactly two hex digits per byte, six bytes, and no blanks
    // or signs around them.
    void macAddressForms_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected"); // empty: not an address
        QTest::newRow("colons") << "3c:52:82:aa:bb:cc"
                                << "3c:52:82:aa:bb:cc";
        QTest::newRow("dashes, upper case") << "3C-52-82-AA-BB-CC"
                                            << "3c:52:82:aa:bb:cc";
        QTest::newRow("mixed case") << "3c:52:82:Aa:bB:cc"
                                    << "3c:52:82:aa:bb:cc";
        QTest::newRow("separators mixed") << "3c:52-82:aa:bb:cc"
                                          << "";
        QTest::newRow("five bytes") << "3c:52:82:aa:bb"
                                    << "";
        QTest::newRow("seven bytes") << "3c:52:82:aa:bb:cc:dd"
                                     << "";
        QTest::newRow("one digit a byte") << "3c:52:82:a:bb:ccc"
                                          << "";
        QTest::newRow("not hexadecimal") << "3c:52:82:ag:bb:cc"
                                         << "";
        QTest::newRow("no separators") << "3c5282aabbcc"
                                       << "";
        QTest::newRow("dots") << "3c.52.82.aa.bb.cc"
                              << "";
        QTest::newRow("blank around") << " 3c:52:82:aa:bb:cc"
                                      << "";
        QTest::newRow("sign") << "+3:52:82:aa:bb:cc"
                              << "";
        QTest::newRow("empty") << ""
                               << "";
    }
    void macAddressForms() {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        const std::optional<MacAddress> address = MacAddress::parse(text);
        // A missing result maps to an empty string, so accepted and refused inputs compare in one
        // column. For example, "3C-52-82-AA-BB-CC" must print as "3c:52:82:aa:bb:cc".
        QCOMPARE(address ? address->toString() : QString(), expected);
    }

    void magicPacketBytes_data() {
        QTest::addColumn<QString>("password");
        QTest::addColumn<QByteArray>("tail");
        QTest::newRow("without password") << QString() << QByteArray();
        QTest::newRow("six-byte password") << "01:02:03:04:05:06" << QByteArray::fromHex("010203040506");
        QTest::newRow("four-byte password") << "192.168.0.255" << QByteArray::fromHex("c0a800ff");
    }
    void magicPacketBytes() {
        QFETCH(QString, password);
        QFETCH(QByteArray, tail);
        // The no-password row passes an empty secret without calling parsePassword, so the plain
        // packet is covered as well.
        const QByteArray secret = password.isEmpty() ? QByteArray() : WakeOnLan::parsePassword(password).value();
        const QByteArray packet = WakeOnLan::magicPacket(*MacAddress::parse(u"3c:52:82:aa:bb:cc"), secret);
        // The expected packet is six 0xff bytes followed by the MAC sixteen times, which is 6 + 16
        // × 6 = 102 bytes before any tail.
        QByteArray expected = QByteArray::fromHex("ffffffffffff");
        for (int i = 0; i < 16; ++i)
            expected += QByteArray::fromHex("3c5282aabbcc");
        QCOMPARE(packet, expected + tail);
        // The four-byte password row must therefore give 106 bytes, and the six-byte row 108.
        QCOMPARE(packet.size(), 102 + tail.size());
    }

    // Each text must make parsePassword return nothing: three parts, a part over 255, an empty
    // part, a sign, a five-byte MAC or a plain word.
    void passwordsThatAreNone_data() {
        QTest::addColumn<QString>("text");
        QTest::newRow("three parts") << "1.2.3";
        QTest::newRow("part too big") << "1.2.3.256";
        QTest::newRow("empty part") << "1..3.4";
        QTest::newRow("sign") << "1.+2.3.4";
        QTest::newRow("short MAC") << "01:02:03:04:05";
        QTest::newRow("word") << "secret";
    }
    void passwordsThatAreNone() {
        QFETCH(QString, text);
        QVERIFY(!WakeOnLan::parsePassword(text));
    }

    // Hosts files as people write them: comments, any line end, MACs with ':' or '-', and the lines that are wrong.
    void hostsFileLines_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("entries"); // "line host mac", or the message expected
        QTest::newRow("hosts and MACs")
            << "# room 3\nlab-07 3c:52:82:aa:bb:cc\n\n  lab-08\t3C-52-82-AA-BB-CD # new card\n"
            << QStringList{"2 lab-07 3c:52:82:aa:bb:cc", "4 lab-08 3c:52:82:aa:bb:cd"};
        // A host may keep a port, or be a bracketed IPv6 address with a port. Each CRLF ends
        // exactly one line.
        QTest::newRow("host without MAC, port, IPv6")
            << "a\r\nb:4000\r\n[::1]:38200 00:11:22:33:44:55\r\n"
            << QStringList{"1 a -", "2 b:4000 -", "3 [::1]:38200 00:11:22:33:44:55"};
        QTest::newRow("CR only") << "a\rb 00:11:22:33:44:55\r" << QStringList{"1 a -", "2 b 00:11:22:33:44:55"};
        QTest::newRow("comment only, blanks") << "#x\n \t \n" << QStringList{};
        // parse throws before it returns, so the loop never runs and the good first line never
        // reaches seen; the message is the only item. The message carries the file name and the
        // line number, as "lab.txt:2:".
        QTest::newRow("bad MAC") << "a\nlab-07 3c:52:82:aa:bb\n"
                                 << QStringList{"lab.txt:2: \"3c:52:82:aa:bb\" is not a MAC address (such as "
                                                "3c:52:82:aa:bb:cc)"};
        QTest::newRow("three words") << "lab-07 3c:52:82:aa:bb:cc extra\n"
                                     << QStringList{"lab.txt:1: \"lab-07 3c:52:82:aa:bb:cc extra\" is more than a host "
                                                    "and its MAC address"};
    }
    void hostsFileLines() {
        QFETCH(QString, text);
        QFETCH(QStringList, entries);
        QStringList seen;
        try {
            // The file name passed here is what heads each error message.
            for (const HostsFile::Entry& entry : HostsFile::parse(text, QStringLiteral("lab.txt")))
                seen += QStringLiteral("%1 %2 %3")
                            .arg(entry.line)
                            .arg(entry.host, entry.mac ? entry.mac->toString() : QStringLiteral("-"));
        } catch (const Exception& error) {
            seen += error.message();
        }
        QCOMPARE(seen, entries);
    }

    // The packet leaves as a datagram, three times, to the address and port asked for.
    void sendsThePacketThreeTimes() {
        // Binding to port 0 lets the system pick a free port, which localPort() then reports.
        QUdpSocket receiver;
        QVERIFY(receiver.bind(QHostAddress::LocalHost, 0));
        const QByteArray packet = WakeOnLan::magicPacket(*MacAddress::parse(u"00-11-22-33-44-55"));
        // send returns an empty string on success; any text it returns would show up in the
        // comparison.
        QCOMPARE(WakeOnLan::send(packet, QHostAddress::LocalHost, receiver.localPort()), QString());
        QList<QByteArray> received;
        // The macro re-evaluates the lambda and processes events between tries. Each try drains
        // whatever datagrams are pending, until at least sendCount have arrived or 5000 ms pass.
        QTRY_VERIFY_WITH_TIMEOUT(
            [&] {
                while (receiver.hasPendingDatagrams())
                    received += receiver.receiveDatagram().data();
                return received.size() >= WakeOnLan::sendCount;
            }(),
            5000);
        // Exact equality requires every datagram to be the unchanged packet. It also fails if
        // extra datagrams were drained in the same pass.
        QCOMPARE(received, QList<QByteArray>(WakeOnLan::sendCount, packet));
    }
};

QTEST_GUILESS_MAIN(WakeOnLanTest)
#include "tst_wakeonlan.moc"
