#include "ServerProcess.h"
#include "support/LoopbackPeer.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>

#include "support/TestFiles.h"

#include <memory>

namespace {

// Accepts every connection and closes it at once, without a byte.
class ClosingPeer {
public:
    ClosingPeer() {
        m_server.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&m_server, &QTcpServer::newConnection, &m_server, [this] {
            while (QTcpSocket* socket = m_server.nextPendingConnection()) {
                socket->close();
                socket->deleteLater();
            }
        });
    }
    quint16 port() const { return m_server.serverPort(); }

private:
    QTcpServer m_server;
};

QString at(quint16 port) {
    return "127.0.0.1:" + QString::number(port);
}

} // namespace

class TestSendFanOut : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() {
        m_server = std::make_unique<ServerProcess>(QStringList{"--locale", "en_US"});
        QVERIFY(m_server->isListening());
        QVERIFY(m_closing.port() != 0);
    }
    void cleanupTestCase() { m_server.reset(); }

    // The peers: the real server, a closed port, one that accepts and never answers, one that closes at once.
    void everyHostGetsItsLine_data() {
        QTest::addColumn<QStringList>("options");
        QTest::newRow("all at once") << QStringList{};
        QTest::newRow("one at a time") << QStringList{"--parallel", "1"};
    }
    void everyHostGetsItsLine() {
        QFETCH(QStringList, options);
        LoopbackPeer silent;
        const QString server = at(m_server->port()), refusing = at(LoopbackPeer::closedPort()),
                      quiet = at(silent.port()), closing = at(m_closing.port());
        run(options + QStringList{"--wait", "300", server, refusing, quiet, closing, "poweroff"});
        QCOMPARE(m_lines, QStringList({server + "\ttaken\tdry run: would power off",
                                       refusing + "\tunreachable\tconnection refused by 127.0.0.1 port " +
                                           refusing.section(':', 1),
                                       quiet + "\tno-answer\tsent; no answer within 300 ms",
                                       closing + "\tclosed\tclosed the connection without an answer",
                                       "4 hosts: 1 taken, 0 error, 1 no-answer, 1 closed, 1 unreachable; exit 3"}));
        QCOMPARE(m_exitCode, 3);
        QVERIFY(silent.received().startsWith("0 ")); // the quiet one got the command
    }

    // The exit code is the worst of the hosts'; a quiet host may have taken the command, as with one host.
    void theExitCodeIsTheWorst_data() {
        QTest::addColumn<QStringList>("peers");
        QTest::addColumn<QStringList>("command");
        QTest::addColumn<int>("exitCode");
        const QStringList past = {"at", "2001-01-01", "10:00"};
        const QStringList nothing = {"cancel"};
        QTest::newRow("taken and quiet") << QStringList{"server", "quiet"} << nothing << 0;
        QTest::newRow("an error and quiet") << QStringList{"quiet", "server"} << past << 1;
        QTest::newRow("an error and closed") << QStringList{"server", "closing"} << past << 3;
        QTest::newRow("the same server twice, an error") << QStringList{"server", "server"} << past << 1;
    }
    void theExitCodeIsTheWorst() {
        QFETCH(QStringList, peers);
        QFETCH(QStringList, command);
        QFETCH(int, exitCode);
        LoopbackPeer silent;
        QStringList hosts;
        for (const QString& peer : std::as_const(peers))
            hosts += at(peer == "server" ? m_server->port() : peer == "quiet" ? silent.port() : m_closing.port());
        run(QStringList{"--wait", "300", "--locale", "en_US"} + hosts + command);
        QCOMPARE(m_exitCode, exitCode);
        QCOMPARE(m_lines.size(), peers.size() + 1);
        QVERIFY2(m_lines.last().endsWith("exit " + QString::number(exitCode)), qPrintable(m_lines.last()));
    }

    // Hosts from a file, with comments and blank lines, after those on the command line; one JSON object a line.
    void aHostsFileAndJson() {
        LoopbackPeer silent;
        QTemporaryDir directory;
        const QString file = directory.filePath("hosts");
        const QString server = at(m_server->port()), quiet = at(silent.port()),
                      refusing = at(LoopbackPeer::closedPort());
        QVERIFY(writeFileBytes(
            file, QString("# the lab\n" + server + "   # the real one\n\n  \n#" + refusing + "\n\t" + quiet + "\n")
                      .toUtf8()));
        run({"--json", "--wait", "300", "--hosts", file, at(m_closing.port()), "monitor-on"});
        QCOMPARE(m_exitCode, 3);
        QList<QJsonObject> objects;
        for (const QString& line : std::as_const(m_lines)) {
            QJsonParseError error;
            const QJsonDocument document = QJsonDocument::fromJson(line.toUtf8(), &error);
            QVERIFY2(document.isObject(), qPrintable(line + ": " + error.errorString()));
            objects += document.object();
        }
        QCOMPARE(objects.size(), 4);
        const auto host = [](const QString& name, const QString& result, int exitCode, const QString& answer) {
            return QJsonObject{{"host", name}, {"result", result}, {"exit", exitCode}, {"answer", answer}};
        };
        QCOMPARE(objects[0], host(at(m_closing.port()), "closed", 3, "closed the connection without an answer"));
        QCOMPARE(objects[1], host(server, "taken", 0, "dry run: would switch the monitor on"));
        QCOMPARE(objects[2], host(quiet, "no-answer", 0, "sent; no answer within 300 ms"));
        QCOMPARE(objects[3], (QJsonObject{{"hosts", 3},
                                          {"taken", 1},
                                          {"error", 0},
                                          {"no-answer", 1},
                                          {"closed", 1},
                                          {"unreachable", 0},
                                          {"exit", 3}}));
    }

    // A --hosts file that gives no host to send to is a wrong argument.
    void wrongHostsFiles_data() {
        QTest::addColumn<QString>("content"); // empty: no file at all
        QTest::addColumn<QString>("message");
        QTest::newRow("missing") << QString() << "--hosts: ";
        QTest::newRow("only comments") << QString("# nobody\n\n") << "names no host";
        QTest::newRow("a bad port") << QString("127.0.0.1:99999\n") << "is not a port number";
    }
    void wrongHostsFiles() {
        QFETCH(QString, content);
        QFETCH(QString, message);
        QTemporaryDir directory;
        const QString file = directory.filePath("hosts");
        if (!content.isNull())
            QVERIFY(writeFileBytes(file, content.toUtf8()));
        run({"--hosts", file, "poweroff"});
        QCOMPARE(m_exitCode, 2);
        QVERIFY2(m_error.startsWith("tarnveil-send: ") && m_error.contains(message), qPrintable(m_error));
        QVERIFY(m_lines.isEmpty());
    }

private:
    // Runs tarnveil-send while this process's peers keep answering.
    void run(const QStringList& arguments) {
        QProcess process;
        QSignalSpy finished(&process, &QProcess::finished);
        process.start(sendBinary(), arguments);
        if (!finished.wait(30000))
            process.kill();
        process.waitForFinished(5000);
        m_exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
        m_lines = QString::fromUtf8(process.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
        m_error = QString::fromUtf8(process.readAllStandardError());
    }

    std::unique_ptr<ServerProcess> m_server;
    ClosingPeer m_closing;
    int m_exitCode = -1;
    QStringList m_lines;
    QString m_error;
};

QTEST_GUILESS_MAIN(TestSendFanOut)
#include "tst_sendfanout.moc"
