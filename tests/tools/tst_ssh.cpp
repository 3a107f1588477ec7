#include "SshServer.h"
#include "tools/SshRoute.h"

#include <QProcess>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

// The way through OpenSSH against a real sshd on loopback, with keys made for the test.
class SshTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() {
        if (!m_sshd.problem().isEmpty())
            QSKIP(qPrintable(m_sshd.problem()));
    }

    // ssh as SshRoute starts it carries bytes both ways to a server on the far computer's loopback.
    void routeCarriesBytesToTheFarLoopback() {
        QTcpServer server;
        QVERIFY(server.listen(QHostAddress::LocalHost, 0));
        QProcess ssh;
        ssh.start(
            m_sshd.sshProgram(),
            SshRoute::parse(QStringLiteral("root@127.0.0.1:%1").arg(m_sshd.port())).arguments(server.serverPort(), 10));
        QVERIFY(server.waitForNewConnection(20000));
        QTcpSocket* far = server.nextPendingConnection();
        ssh.write("6 ");
        QByteArray atServer;
        QTRY_COMPARE_WITH_TIMEOUT(atServer += far->readAll(), QByteArray("6 "), 10000);
        far->write("started: lock\n");
        QByteArray atClient;
        QTRY_COMPARE_WITH_TIMEOUT(atClient += ssh.readAllStandardOutput(), QByteArray("started: lock\n"), 10000);
        ssh.closeWriteChannel();
        far->close();
        QVERIFY(ssh.waitForFinished(10000));
    }

    // A host key other than the known one ends ssh at once, with no question asked, and says why.
    void unknownHostKeyIsRefused() {
        QProcess ssh;
        ssh.start(m_sshd.sshProgram(false),
                  SshRoute::parse(QStringLiteral("127.0.0.1:%1").arg(m_sshd.port())).arguments(38100, 10));
        ssh.closeWriteChannel();
        QVERIFY(ssh.waitForFinished(20000));
        QCOMPARE(ssh.exitCode(), 255);
        QVERIFY2(
            SshRoute::failure(QString::fromLocal8Bit(ssh.readAllStandardError())).contains(u"host key does not match"),
            "the failure names the host key");
    }

private:
    SshServer m_sshd;
};

QTEST_GUILESS_MAIN(SshTest)
#include "tst_ssh.moc"
