#include "ServerProcess.h"
#include "SshServer.h"
#include "support/LoopbackPeer.h"
#include "support/TestFiles.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace {

struct Sent {
    int exitCode = -1;
    QString out;
    QString err;
    qint64 ms = 0;
};

// The processes whose command line names the folder: an ssh started through the fixture's wrapper names its
// configuration there.
QStringList processesNaming(const QString& folder) {
    QStringList found;
    const QStringList pids = QDir(QStringLiteral("/proc")).entryList({QStringLiteral("[0-9]*")}, QDir::Dirs);
    for (const QString& pid : pids) {
        QFile file(QStringLiteral("/proc/%1/cmdline").arg(pid));
        if (!file.open(QIODevice::ReadOnly))
            continue;
        const QByteArray commandLine = file.readAll().replace('\0', ' ');
        if (commandLine.contains(folder.toUtf8()))
            found += pid + u' ' + QString::fromUtf8(commandLine);
    }
    return found;
}

} // namespace

// tarnveil-send through a real sshd on loopback to the built tarnveil-server on the same loopback, which stands in
// for the far computer's.
class SendSshTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() {
        if (!m_sshd.problem().isEmpty())
            QSKIP(qPrintable(m_sshd.problem()));
        m_server = std::make_unique<ServerProcess>(QStringList{"--locale", "en_US"});
        QVERIFY(m_server->isListening());
    }
    void cleanupTestCase() { m_server.reset(); }

    // --ssh and an "ssh:" host word both reach the server on the far loopback; one host prints the bare answer.
    void theServerAnswersThroughSsh_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::newRow("--ssh") << QStringList{"--ssh", sshHost(), "lock"};
        QTest::newRow("ssh: as the host") << QStringList{"ssh:" + sshHost(), "lock"};
    }
    void theServerAnswersThroughSsh() {
        QFETCH(QStringList, arguments);
        const Sent sent = send(QStringList{"--port", QString::number(m_server->port())} + arguments);
        QCOMPARE(sent.err, QString());
        QCOMPARE(sent.out, "dry run: would lock the session\n");
        QCOMPARE(sent.exitCode, 0);
        QVERIFY2(processesNaming(sshFolder()).isEmpty(), qPrintable(processesNaming(sshFolder()).join('\n')));
    }

    // Hosts on the command line, from --ssh and from a file (an "ssh:" line with a MAC address) side by side.
    void sshAndPlainHostsFanOut() {
        QTemporaryDir directory;
        const QString file = directory.filePath("hosts");
        QVERIFY(
            writeFileBytes(file, QString("# the lab\nssh:" + sshHost() + " 3c:52:82:aa:bb:cc\n127.0.0.1\n").toUtf8()));
        const Sent sent =
            send({"--port", QString::number(m_server->port()), "--hosts", file, "--ssh", sshHost(), "monitor-on"});
        const QString answer = "\ttaken\tdry run: would switch the monitor on";
        QCOMPARE(sent.out.split('\n', Qt::SkipEmptyParts),
                 QStringList({"ssh:" + sshHost() + answer, "ssh:" + sshHost() + answer, "127.0.0.1" + answer,
                              "3 hosts: 3 taken, 0 error, 0 no-answer, 0 closed, 0 unreachable; exit 0"}));
        QCOMPARE(sent.exitCode, 0);
    }

    // Another host key than the known one ends ssh before it logs in: nothing reaches the far server, and no
    // question waits for an answer on a terminal or the closed standard input, however long --timeout is.
    void aChangedHostKeyIsRefused() {
        LoopbackPeer far;
        const Sent sent =
            send({"--timeout", "600", "--port", QString::number(far.port()), "--ssh", sshHost(), "lock"}, false);
        QCOMPARE(sent.err, "tarnveil-send: the host key of 127.0.0.1 does not match the one known for it (or none is "
                           "known); nothing was sent (ssh: Host key verification failed)\n");
        QCOMPARE(sent.out, QString());
        QCOMPARE(sent.exitCode, 3);
        QVERIFY2(sent.ms < 60000, qPrintable(QString::number(sent.ms)));
        QVERIFY(!far.isConnected());
        QCOMPARE(far.received(), QByteArray());
    }

    // ssh logs in, but nothing listens on the far loopback port: that is no connection, however short --wait is.
    void theFarServerIsNotListening_data() {
        QTest::addColumn<QStringList>("options");
        QTest::newRow("one host") << QStringList{};
        QTest::newRow("one host, --wait 0") << QStringList{"--wait", "0"};
        QTest::newRow("in JSON") << QStringList{"--json"};
    }
    void theFarServerIsNotListening() {
        QFETCH(QStringList, options);
        const quint16 closed = LoopbackPeer::closedPort();
        const Sent sent = send(options + QStringList{"--port", QString::number(closed), "--ssh", sshHost(), "lock"});
        const QString message = QString("ssh reached 127.0.0.1, but no server listens on port %1 of its loopback (is "
                                        "tarnveil-server running there?)")
                                    .arg(closed);
        if (options.contains("--json"))
            QVERIFY2(sent.out.startsWith("{\"answer\":\"" + message + "\",\"cut\":false,\"exit\":3,\"host\":\"ssh:"),
                     qPrintable(sent.out));
        else
            QCOMPARE(sent.err, "tarnveil-send: " + message + '\n');
        QCOMPARE(sent.exitCode, 3);
    }

    // ssh is killed as soon as the exchange ends, by --wait or by --timeout, after the command got through.
    void sshEndsWithTheExchange_data() {
        QTest::addColumn<QStringList>("options");
        QTest::addColumn<QString>("err");
        QTest::newRow("quiet past --wait")
            << QStringList{"--wait", "2000"} << "tarnveil-send: sent; no answer within 2000 ms\n";
        QTest::newRow("quiet past --timeout") << QStringList{"--wait", "600000", "--timeout", "3"}
                                              << "tarnveil-send: sent; no answer within the 3 s time-out\n";
    }
    void sshEndsWithTheExchange() {
        QFETCH(QStringList, options);
        QFETCH(QString, err);
        LoopbackPeer far;
        const Sent sent =
            send(options + QStringList{"--port", QString::number(far.port()), "--ssh", sshHost(), "lock"});
        QCOMPARE(sent.err, err);
        QCOMPARE(sent.exitCode, 0);
        QCOMPARE(far.received(), QByteArray("6 "));
        QVERIFY2(processesNaming(sshFolder()).isEmpty(), qPrintable(processesNaming(sshFolder()).join('\n')));
        QVERIFY(far.waitForDisconnect(20000)); // the far end of the closed channel
    }

    // More than 64 KiB of answer is cut there, through ssh as over TCP.
    void aLongAnswerIsCut() {
        QTcpServer far; // sends more than the bound on every connection, with no line end
        QVERIFY(far.listen(QHostAddress::LocalHost, 0));
        connect(&far, &QTcpServer::newConnection, &far, [&far] {
            while (QTcpSocket* socket = far.nextPendingConnection())
                socket->write(QByteArray(qsizetype{200} * 1024, 'A'));
        });
        const Sent sent =
            send({"--timeout", "600", "--port", QString::number(far.serverPort()), "--ssh", sshHost(), "lock"});
        QCOMPARE(sent.out, QString(qsizetype{64} * 1024, 'A') + " (answer cut at 64 KiB)\n");
        QCOMPARE(sent.exitCode, 0);
    }

    // Nothing of a target becomes an option of ssh: such a target is a wrong argument, and no ssh is started.
    void optionLikeTargetsStartNothing_data() {
        QTest::addColumn<QStringList>("arguments"); // %1: a file that a command run by ssh would make
        QTest::addColumn<QString>("hostsLine");     // for --hosts, when not empty
        QTest::newRow("--ssh -o...") << QStringList{"--ssh", "-oProxyCommand=touch %1", "lock"} << QString();
        QTest::newRow("--ssh=-o...") << QStringList{"--ssh=-oProxyCommand=touch %1", "lock"} << QString();
        QTest::newRow("a user named -o...") << QStringList{"--ssh", "-oProxyCommand=x@host", "lock"} << QString();
        QTest::newRow("ssh:-o... as the host") << QStringList{"ssh:-oProxyCommand=touch %1", "lock"} << QString();
        QTest::newRow("ssh:-o... after a host") << QStringList{"127.0.0.1", "ssh:-F%1", "lock"} << QString();
        QTest::newRow("ssh:-o... in a file") << QStringList{"lock"} << "ssh:-oProxyCommand=/bin/false";
    }
    void optionLikeTargetsStartNothing() {
        QFETCH(QStringList, arguments);
        QFETCH(QString, hostsLine);
        QTemporaryDir directory;
        const QString made = directory.filePath("made");
        // An "ssh" first in PATH that tells when it runs.
        QVERIFY(QDir().mkpath(directory.filePath("bin")));
        const QString recorder = directory.filePath("bin/ssh");
        QVERIFY(writeFileBytes(recorder, QString("#!/bin/sh\ntouch '" + directory.filePath("ran") + "'\n").toUtf8()));
        QVERIFY(QFile::setPermissions(recorder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("PATH", directory.filePath("bin") + ':' + environment.value("PATH"));
        for (QString& argument : arguments)
            argument.replace("%1", made);
        if (!hostsLine.isEmpty()) {
            QVERIFY(writeFileBytes(directory.filePath("hosts"), (hostsLine + '\n').toUtf8()));
            arguments.prepend(directory.filePath("hosts"));
            arguments.prepend("--hosts");
        }
        const Sent sent = send(arguments, environment);
        QCOMPARE(sent.exitCode, 2);
        QVERIFY2(sent.err.startsWith("tarnveil-send: ") && sent.err.contains("[USER@]HOST[:PORT]"),
                 qPrintable(sent.err));
        QVERIFY(!QFile::exists(directory.filePath("ran")));
        QVERIFY(!QFile::exists(made));
    }

    // Without ssh in PATH the host is out of reach, and the output says why.
    void sshMissingFromPath() {
        QTemporaryDir empty;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("PATH", empty.path());
        const Sent sent = send({"--port", QString::number(m_server->port()), "--ssh", sshHost(), "lock"}, environment);
        QCOMPARE(sent.err,
                 "tarnveil-send: ssh is not in PATH: install OpenSSH's client (Debian's package openssh-client)\n");
        QCOMPARE(sent.exitCode, 3);
    }

private:
    QString sshHost() const { return "root@127.0.0.1:" + QString::number(m_sshd.port()); }
    // The folder of the wrapper "ssh" and its configuration.
    QString sshFolder(bool trustHostKey = true) const { return QFileInfo(m_sshd.sshProgram(trustHostKey)).path(); }

    Sent send(const QStringList& arguments, bool trustHostKey = true) {
        return send(arguments, m_sshd.clientEnvironment(trustHostKey));
    }
    // Runs tarnveil-send to its end, with its standard input closed, while this process's peers keep answering.
    Sent send(const QStringList& arguments, const QProcessEnvironment& environment) {
        QProcess process;
        process.setProcessEnvironment(environment);
        QElapsedTimer clock;
        clock.start();
        process.start(sendBinary(), arguments);
        process.closeWriteChannel();
        if (!QTest::qWaitFor([&process] { return process.state() == QProcess::NotRunning; }, 90000)) {
            process.kill();
            process.waitForFinished(5000);
        }
        Sent sent;
        sent.ms = clock.elapsed();
        sent.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
        sent.out = QString::fromUtf8(process.readAllStandardOutput());
        sent.err = QString::fromUtf8(process.readAllStandardError());
        return sent;
    }

    SshServer m_sshd;
    std::unique_ptr<ServerProcess> m_server;
};

QTEST_GUILESS_MAIN(SendSshTest)
#include "tst_sendssh.moc"
