#include <QProcess>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

#include <memory>

#include <sys/resource.h>

// What a server that floods tarnveil-send costs it: 50 MiB without a line end, sent a MiB whenever the last one has
// gone out, for as long as the connection is open. Printed per row: the time until tarnveil-send has ended, how much
// of the flood went out, and the peak memory of the tarnveil-send processes so far, against that of one that got
// a one-line answer (target: the same within a few MB, since at most 64 KiB of an answer is read).
namespace {

constexpr qsizetype floodBytes = qsizetype{50} * 1024 * 1024;

// Floods every connection it accepts; with answer set, sends that once instead.
class FloodingPeer {
public:
    explicit FloodingPeer(const QByteArray& answer = {}) {
        m_server.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&m_server, &QTcpServer::newConnection, &m_server, [this, answer] {
            while (QTcpSocket* socket = m_server.nextPendingConnection()) {
                QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
                if (!answer.isEmpty()) {
                    socket->write(answer);
                    continue;
                }
                const QByteArray piece(qsizetype{1024} * 1024, 'A');
                auto sent = std::make_shared<qsizetype>(0);
                const auto more = [this, socket, piece, sent] {
                    if (*sent < floodBytes && socket->state() == QAbstractSocket::ConnectedState &&
                        socket->bytesToWrite() == 0) {
                        socket->write(piece);
                        *sent += piece.size();
                        m_sent += piece.size();
                    }
                };
                QObject::connect(socket, &QTcpSocket::bytesWritten, socket, more);
                more();
            }
        });
    }
    QString host() const { return QStringLiteral("127.0.0.1:%1").arg(m_server.serverPort()); }
    // What all the connections were given to send, in bytes.
    qsizetype sent() const { return m_sent; }

private:
    QTcpServer m_server;
    qsizetype m_sent = 0;
};

// The largest peak resident memory of the child processes that have ended so far.
double childrenPeakMegabytes() {
    rusage usage{};
    getrusage(RUSAGE_CHILDREN, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024;
}

// Runs tarnveil-send to its end while the peer goes on in this event loop; its standard output, empty on failure.
QByteArray runSend(const QStringList& arguments) {
    QProcess process;
    QSignalSpy finished(&process, &QProcess::finished);
    process.start(QStringLiteral(TARNVEIL_SEND_BINARY), arguments);
    if (!finished.wait(120000)) {
        process.kill();
        process.waitForFinished();
        return {};
    }
    return process.readAllStandardOutput();
}

} // namespace

class BenchSendFlood : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // The memory a tarnveil-send takes anyway: one that gets a one-line answer, before any flood.
    void initTestCase() {
        FloodingPeer peer("ok\n");
        QCOMPARE(runSend({peer.host(), QStringLiteral("lock")}), "ok\n");
        m_baselineMegabytes = childrenPeakMegabytes();
        qInfo("peak memory of tarnveil-send given a one-line answer: %.1f MB", m_baselineMegabytes);
    }

    void flood_data() {
        QTest::addColumn<QStringList>("options");
        QTest::addColumn<int>("hosts");
        QTest::addColumn<QByteArray>("cut"); // what the output says of each host's answer
        QTest::newRow("one host") << QStringList{} << 1 << QByteArray(" (answer cut at 64 KiB)\n");
        QTest::newRow("two hosts") << QStringList{} << 2 << QByteArray(" (answer cut at 64 KiB)\n");
        QTest::newRow("one host in JSON") << QStringList{QStringLiteral("--json")} << 1 << QByteArray("\"cut\":true");
    }
    void flood() {
        QFETCH(QStringList, options);
        QFETCH(int, hosts);
        QFETCH(QByteArray, cut);
        FloodingPeer peer;
        // The time-out is far, so that only the bound on the answer ends the reading.
        QStringList arguments = options + QStringList{QStringLiteral("--timeout"), QStringLiteral("600")};
        for (int host = 0; host < hosts; ++host)
            arguments += peer.host();
        arguments += QStringLiteral("lock");
        QByteArray output;
        QBENCHMARK_ONCE {
            output = runSend(arguments);
        }
        QCOMPARE(output.count(cut), hosts);
        QVERIFY2(output.size() < qsizetype{hosts} * 65 * 1024, qPrintable(QString::number(output.size())));
        qInfo("%.1f MiB of the flood sent; peak memory of tarnveil-send %.1f MB (%.1f MB given a one-line answer)",
              static_cast<double>(peer.sent()) / (1024 * 1024), childrenPeakMegabytes(), m_baselineMegabytes);
    }

private:
    double m_baselineMegabytes = 0;
};

QTEST_GUILESS_MAIN(BenchSendFlood)
#include "bench_sendflood.moc"
