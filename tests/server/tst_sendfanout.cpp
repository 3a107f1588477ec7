#include "ServerProcess.h"
#include "support/LoopbackPeer.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include "support/TestFiles.h"

#include <memory>
#include <optional>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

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

// Misbehaves the same way on every connection it accepts, until the client closes it.
class MisbehavingPeer {
public:
    enum class Way {
        Flood,        // an answer without end and without a line end, as fast as the client takes it
        Dribble,      // the same, a byte every 300 ms
        Silent,       // nothing at all
        Once,         // the given bytes, then nothing
        OnceAndClose, // the given bytes, then an orderly close
    };
    explicit MisbehavingPeer(Way way, const QByteArray& bytes = {})
        : m_way(way)
        , m_bytes(bytes) {
        m_server.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&m_server, &QTcpServer::newConnection, &m_server, [this] {
            while (QTcpSocket* socket = m_server.nextPendingConnection())
                misbehave(socket);
        });
    }
    quint16 port() const { return m_server.serverPort(); }

private:
    void misbehave(QTcpSocket* socket) {
        QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        switch (m_way) {
        case Way::Flood: {
            // Another piece whenever the last has gone out, so that this peer holds no more than one.
            const QByteArray piece(qsizetype{64} * 1024, 'A');
            const auto more = [socket, piece] {
                if (socket->state() == QAbstractSocket::ConnectedState && socket->bytesToWrite() == 0)
                    socket->write(piece);
            };
            QObject::connect(socket, &QTcpSocket::bytesWritten, socket, more);
            more();
            break;
        }
        case Way::Dribble: {
            auto* timer = new QTimer(socket);
            QObject::connect(timer, &QTimer::timeout, socket, [socket] { socket->write("x"); });
            timer->start(300);
            break;
        }
        case Way::Silent:
            break;
        case Way::Once:
            socket->write(m_bytes);
            break;
        case Way::OnceAndClose:
            socket->write(m_bytes);
            socket->disconnectFromHost();
            break;
        }
    }

    Way m_way;
    QByteArray m_bytes;
    QTcpServer m_server;
};

// A loopback port whose queue of connections waiting to be accepted is full: the kernel drops every further
// connection request, so a client's connect neither succeeds nor fails until it gives up.
class FullQueuePeer {
public:
    FullQueuePeer() {
        m_socket = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (m_socket < 0 || ::bind(m_socket, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
            ::listen(m_socket, 0) != 0 || ::getsockname(m_socket, reinterpret_cast<sockaddr*>(&address), &length) != 0)
            return;
        m_port = ntohs(address.sin_port);
        // A queue of 0 still holds one connection: this one, never accepted, fills it.
        m_filler.connectToHost(QHostAddress::LocalHost, m_port);
        if (!m_filler.waitForConnected(10000))
            m_port = 0;
    }
    ~FullQueuePeer() {
        if (m_socket >= 0)
            ::close(m_socket);
    }
    FullQueuePeer(const FullQueuePeer&) = delete;
    FullQueuePeer& operator=(const FullQueuePeer&) = delete;
    quint16 port() const { return m_port; } // 0 when it could not be set up

private:
    int m_socket = -1;
    quint16 m_port = 0;
    QTcpSocket m_filler;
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
            return QJsonObject{
                {"host", name}, {"result", result}, {"exit", exitCode}, {"answer", answer}, {"cut", false}};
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

    // Each misbehaving peer is tried with one host (printed as is), two hosts (the table) and one host in JSON.
    void aLongAnswerIsCutAt64KiB_data() { outputs(); }
    void aLongAnswerIsCutAt64KiB() {
        QFETCH(QString, output);
        MisbehavingPeer peer(MisbehavingPeer::Way::Flood);
        // The flood never ends, and the time-out is far: only the bound ends the reading.
        const QString problem = runReadingAnswers(output, peer.port(), {"--timeout", "600"}, " (answer cut at 64 KiB)");
        QVERIFY2(problem.isEmpty(), qPrintable(problem));
        QCOMPARE(m_answers, QStringList(m_answers.size(), QString(qsizetype{64} * 1024, 'A')));
        QCOMPARE(m_exitCode, 0);
    }

    // --wait starts again at every byte; --timeout ends the exchange however the server goes on.
    void aSlowAnswerEndsAtTheTimeOut_data() { outputs(); }
    void aSlowAnswerEndsAtTheTimeOut() {
        QFETCH(QString, output);
        MisbehavingPeer peer(MisbehavingPeer::Way::Dribble);
        const QString problem =
            runReadingAnswers(output, peer.port(), {"--timeout", "2"}, " (answer cut at the 2 s time-out)");
        QVERIFY2(problem.isEmpty(), qPrintable(problem));
        for (const QString& answer : std::as_const(m_answers))
            QVERIFY2(!answer.isEmpty() && answer.count('x') == answer.size(), qPrintable(answer));
        QCOMPARE(m_exitCode, 0);
    }

    // A server that keeps quiet past the time-out has not answered, as one that keeps quiet past --wait.
    void aSilentServerEndsAtTheTimeOut_data() {
        QTest::addColumn<bool>("json");
        QTest::newRow("one host") << false;
        QTest::newRow("one host in JSON") << true;
    }
    void aSilentServerEndsAtTheTimeOut() {
        QFETCH(bool, json);
        MisbehavingPeer peer(MisbehavingPeer::Way::Silent);
        const QString host = at(peer.port());
        const QStringList options = {"--wait", "600000", "--timeout", "1"};
        run((json ? QStringList{"--json"} : QStringList{}) + options + QStringList{host, "lock"});
        QCOMPARE(m_exitCode, 0);
        const QString message = "sent; no answer within the 1 s time-out";
        if (json) {
            QCOMPARE(QJsonDocument::fromJson(m_lines.value(0).toUtf8()).object(),
                     (QJsonObject{
                         {"host", host}, {"result", "no-answer"}, {"exit", 0}, {"answer", message}, {"cut", false}}));
        } else {
            QCOMPARE(m_error, "tarnveil-send: " + message + '\n');
            QCOMPARE(m_out, QString());
        }
    }

    // Every control character of the answer reaches the output as \xHH, line ends apart.
    void controlCharactersAreShownAsEscapes_data() { outputs(); }
    void controlCharactersAreShownAsEscapes() {
        QFETCH(QString, output);
        // ESC starting a colour, NUL, BEL, DEL, a byte that code page 1250 leaves undefined (the C1 control
        // U+0081), a tab, a backslash before an "x" and one before another letter, a letter beyond ASCII, a CR
        // alone; lines end in CR LF and LF.
        const char bytes[] = "A\x1b[31m\0B\x07\x7f\x81\tC\\xD\\E\xe9\r\nsecond\rline\n";
        QString shown = "A\\x1b[31m\\x00B\\x07\\x7f\\x81\\x09C\\x5cxD\\E" + QString(QChar(0xe9)) + "\nsecond\\x0dline";
        if (output == "table")
            shown.replace("\n", " / ");
        const std::optional<QByteArray> codePageBefore =
            qEnvironmentVariableIsSet("TARNVEIL_CODEPAGE") ? std::optional(qgetenv("TARNVEIL_CODEPAGE")) : std::nullopt;
        qputenv("TARNVEIL_CODEPAGE", "1250"); // for tarnveil-send, whatever this machine's locale
        const auto restore = qScopeGuard([&] {
            if (codePageBefore)
                qputenv("TARNVEIL_CODEPAGE", *codePageBefore);
            else
                qunsetenv("TARNVEIL_CODEPAGE");
        });
        MisbehavingPeer peer(MisbehavingPeer::Way::Once, QByteArray(bytes, sizeof bytes - 1));
        const QString problem = runReadingAnswers(output, peer.port(), {}, {});
        QVERIFY2(problem.isEmpty(), qPrintable(problem));
        QCOMPARE(m_answers, QStringList(m_answers.size(), shown));
        QCOMPARE(m_exitCode, 0);
    }

    // One host is a fan-out of one, printed as tarnveil-send has always printed it: the answer as it came on the
    // standard output, or why there is none, in one line on the error output. "%1" in a row stands for the port.
    void oneHostIsPrintedAsBefore_data() {
        QTest::addColumn<QString>("peer");
        QTest::addColumn<QByteArray>("answer"); // what the peer sends
        QTest::addColumn<QStringList>("options");
        QTest::addColumn<QString>("out");
        QTest::addColumn<QString>("err");
        QTest::addColumn<int>("exitCode");
        const auto row = [](const char* tag, const QString& peer, const QByteArray& answer, const QStringList& options,
                            const QString& out, const QString& err, int exitCode) {
            QTest::newRow(tag) << peer << answer << options << out << err << exitCode;
        };
        row("refused", "closed port", {}, {}, "",
            "tarnveil-send: connection refused by 127.0.0.1 port %1 (is tarnveil-server running?)\n", 3);
        row("no connection within the time-out", "full queue", {}, {"--timeout", "1"}, "",
            "tarnveil-send: no connection to 127.0.0.1 port %1 within 1 s\n", 3);
        row("quiet past --wait", "silent", {}, {"--wait", "300"}, "", "tarnveil-send: sent; no answer within 300 ms\n",
            0);
        row("closed without an answer", "closing", {}, {}, "",
            "tarnveil-send: 127.0.0.1 closed the connection without an answer\n", 3);
        row("the close ends a partial answer", "once and close", "half an answ", {"--wait", "60000"}, "half an answ\n",
            "", 0);
        row("a refusal in the second line", "once", "fine\nError: but no\n", {}, "fine\nError: but no\n", "", 1);
        row("a refusal ending in CR LF", "once", "Error: no\r\n", {}, "Error: no\n", "", 1);
        row("a carriage return alone ends no line", "once", "fine\rError: not a line\n", {},
            "fine\\x0dError: not a line\n", "", 0);
        row("empty lines after the answer stay", "once", "took it\n\n\n", {}, "took it\n\n\n", "", 0);
    }
    void oneHostIsPrintedAsBefore() {
        QFETCH(QString, peer);
        QFETCH(QByteArray, answer);
        QFETCH(QStringList, options);
        QFETCH(QString, out);
        QFETCH(QString, err);
        QFETCH(int, exitCode);
        std::optional<MisbehavingPeer> misbehaving;
        std::optional<FullQueuePeer> fullQueue;
        quint16 port = 0;
        if (peer == "closed port") {
            port = LoopbackPeer::closedPort();
        } else if (peer == "full queue") {
            port = fullQueue.emplace().port();
        } else if (peer == "closing") {
            port = m_closing.port();
        } else {
            const MisbehavingPeer::Way way = peer == "silent"           ? MisbehavingPeer::Way::Silent
                                             : peer == "once and close" ? MisbehavingPeer::Way::OnceAndClose
                                                                        : MisbehavingPeer::Way::Once;
            port = misbehaving.emplace(way, answer).port();
        }
        QVERIFY(port != 0);
        run(options + QStringList{"--port", QString::number(port), "127.0.0.1", "lock"});
        QCOMPARE(m_out, out);
        QCOMPARE(m_error, err.arg(port));
        QCOMPARE(m_exitCode, exitCode);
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
    // The ways to print an answer, for the output column.
    static void outputs() {
        QTest::addColumn<QString>("output");
        QTest::newRow("one host") << "one host";
        QTest::newRow("two hosts in the table") << "table";
        QTest::newRow("one host in JSON") << "json";
    }

    // Runs tarnveil-send against the peer in the way the output column names, and reads the answers into
    // m_answers as printed: lines as one host prints them, joined by " / " in the table, the "answer" string in
    // JSON. Every host must have its answer taken, followed by the note (in JSON, "cut" says whether there is
    // one); what differs is returned.
    QString runReadingAnswers(const QString& output, quint16 port, const QStringList& options, const QString& note) {
        const QString host = at(port);
        const QStringList command = {"lock"};
        m_answers.clear();
        if (output == "one host") {
            run(options + QStringList{host} + command);
            if (!m_out.endsWith(note + '\n'))
                return "the output ends otherwise: " + m_out.right(200);
            m_answers += m_out.chopped(note.size() + 1);
        } else if (output == "table") {
            run(options + QStringList{host, host} + command);
            const QString summary = "2 hosts: 2 taken, 0 error, 0 no-answer, 0 closed, 0 unreachable; exit 0";
            if (m_lines.size() != 3 || m_lines[2] != summary)
                return "not a line per host and the summary: " + m_lines.join('\n').right(400);
            const QString start = host + "\ttaken\t";
            for (const QString& line : m_lines.first(2)) {
                if (!line.startsWith(start) || !line.endsWith(note))
                    return "a host's line: " + line.left(200) + " ... " + line.right(100);
                m_answers += line.sliced(start.size()).chopped(note.size());
            }
        } else {
            run(QStringList{"--json"} + options + QStringList{host} + command);
            const QJsonObject object = QJsonDocument::fromJson(m_lines.value(0).toUtf8()).object();
            if (m_lines.size() != 2 || object.keys() != QStringList{"answer", "cut", "exit", "host", "result"} ||
                object["host"] != host || object["result"] != "taken" || object["cut"] != !note.isEmpty())
                return "the host's object: " + m_lines.value(0).left(300);
            m_answers += object["answer"].toString();
        }
        return {};
    }

    // Runs tarnveil-send while this process's peers keep answering.
    void run(const QStringList& arguments) {
        QProcess process;
        QSignalSpy finished(&process, &QProcess::finished);
        process.start(sendBinary(), arguments);
        if (!finished.wait(30000))
            process.kill();
        process.waitForFinished(5000);
        m_exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
        m_out = QString::fromUtf8(process.readAllStandardOutput());
        m_lines = m_out.split('\n', Qt::SkipEmptyParts);
        m_error = QString::fromUtf8(process.readAllStandardError());
    }

    std::unique_ptr<ServerProcess> m_server;
    ClosingPeer m_closing;
    int m_exitCode = -1;
    QString m_out;
    QStringList m_lines;
    QStringList m_answers;
    QString m_error;
};

QTEST_GUILESS_MAIN(TestSendFanOut)
#include "tst_sendfanout.moc"
