#include "server/LocalAccounts.h"
#include "server/SocketOwner.h"

#include "ServerProcess.h"

#include <QFile>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>

#include <grp.h>
#include <pwd.h>
#include <unistd.h>

namespace {

// Runs a command of the system to its end; its exit code, or -1.
int runCommand(const QString& program, const QStringList& arguments) {
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(30000))
        return -1;
    return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
}

// A group and a member account made for the test, removed again when it ends. Only root can make them.
struct TestAccounts {
    QString group = QString("tvtest%1").arg(::getpid());
    QString member = QString("tvtestm%1").arg(::getpid());
    bool made = false;

    TestAccounts() {
        made = runCommand("groupadd", {group}) == 0 &&
               runCommand("useradd", {"--no-create-home", "--no-user-group", "--gid", "nogroup", "--groups", group,
                                      "--shell", "/usr/sbin/nologin", member}) == 0;
    }
    ~TestAccounts() {
        runCommand("userdel", {member});
        runCommand("groupdel", {group});
    }
    uint memberUid() const {
        const passwd* entry = ::getpwnam(member.toLocal8Bit().constData());
        return entry ? entry->pw_uid : 0;
    }
};

// setpriv's arguments that run a command as the account, with its groups or none.
QStringList asAccount(const QString& name, bool withGroups) {
    const passwd* entry = ::getpwnam(name.toLocal8Bit().constData());
    if (!entry)
        return {};
    return {"--reuid=" + QString::number(entry->pw_uid), "--regid=" + QString::number(entry->pw_gid),
            withGroups ? "--init-groups" : "--clear-groups"};
}

} // namespace

class TestLocalAccounts : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // The kernel names the account of the peer's end of a connection on this computer, whichever family the
    // server listens on and the peer connects from.
    void theKernelNamesThePeersAccount_data() {
        QTest::addColumn<QHostAddress>("listen");
        QTest::addColumn<QHostAddress>("connectTo");
        QTest::newRow("IPv4") << QHostAddress(QHostAddress::LocalHost) << QHostAddress(QHostAddress::LocalHost);
        QTest::newRow("IPv6") << QHostAddress(QHostAddress::LocalHostIPv6) << QHostAddress(QHostAddress::LocalHostIPv6);
        QTest::newRow("IPv4 to a server on both")
            << QHostAddress(QHostAddress::Any) << QHostAddress(QHostAddress::LocalHost);
        QTest::newRow("IPv4 from another loopback address")
            << QHostAddress(QHostAddress::AnyIPv4) << QHostAddress("127.0.0.9");
    }
    void theKernelNamesThePeersAccount() {
        QFETCH(QHostAddress, listen);
        QFETCH(QHostAddress, connectTo);
        QTcpServer server;
        if (!server.listen(listen, 0))
            QSKIP(qPrintable("cannot listen on " + listen.toString() + ": " + server.errorString()));
        QTcpSocket client;
        client.connectToHost(connectTo, server.serverPort());
        QVERIFY(client.waitForConnected(5000));
        QVERIFY(server.waitForNewConnection(5000));
        QTcpSocket* accepted = server.nextPendingConnection();
        QVERIFY(accepted);

        QCOMPARE(
            socketOwner(accepted->peerAddress(), accepted->peerPort(), accepted->localAddress(), accepted->localPort()),
            std::optional<uint>(::geteuid()));
        QVERIFY(LocalAccounts::isOnThisComputer(accepted->peerAddress()));
        // A connection that is not there has no owner: never a guess.
        QCOMPARE(socketOwner(accepted->peerAddress(), accepted->peerPort() ^ 1, accepted->localAddress(),
                             accepted->localPort()),
                 std::nullopt);
        client.abort();
        QTRY_COMPARE(
            socketOwner(accepted->peerAddress(), accepted->peerPort(), accepted->localAddress(), accepted->localPort()),
            std::nullopt);
    }

    void addressesElsewhereAreNotLocal() {
        QVERIFY(!LocalAccounts::isOnThisComputer(QHostAddress("192.0.2.7")));
        QVERIFY(!LocalAccounts::isOnThisComputer(QHostAddress("2001:db8::7")));
        QVERIFY(LocalAccounts::isOnThisComputer(QHostAddress("::ffff:127.0.0.1")));
    }

    void rootAndTheServersOwnAccountAreServed() {
        const LocalAccounts accounts("no-such-group-here");
        QVERIFY(accounts.judge(0).allowed);
        QVERIFY(accounts.judge(::geteuid()).allowed);
        const passwd* nobody = ::getpwnam("nobody");
        if (!nobody || nobody->pw_uid == ::geteuid())
            QSKIP("no account nobody other than the test's own");
        const LocalAccounts::Verdict refused = accounts.judge(nobody->pw_uid);
        QVERIFY(!refused.allowed);
        QCOMPARE(refused.who, QString("account nobody (uid %1)").arg(nobody->pw_uid));
        QVERIFY(refused.why.contains("\"no-such-group-here\""));
    }

    // The real server and tarnveil-send, run as other accounts of this computer: only root and the members of
    // the group may command it, on a server on IPv4 loopback and on one on every address, which sees an IPv4 peer as
    // ::ffff:127.0.0.1.
    void onlyRootAndTheGroupCommandThisComputer_data() {
        QTest::addColumn<QStringList>("listen");
        QTest::newRow("IPv4 loopback") << QStringList{};
        QTest::newRow("every address, IPv4 and IPv6") << QStringList{"--listen", "::", "--allow", "127.0.0.1"};
    }
    void onlyRootAndTheGroupCommandThisComputer() {
        QFETCH(QStringList, listen);
        if (::geteuid() != 0)
            QSKIP("making accounts and running as them needs root");
        if (runCommand("setpriv", {"--version"}) != 0)
            QSKIP("setpriv (util-linux) is missing");
        const TestAccounts accounts;
        QVERIFY2(accounts.made, "groupadd or useradd failed");
        QVERIFY(::getpwnam("nobody"));

        // A copy of the sender that every account may run, whatever the build folder's permissions.
        QTemporaryDir folder;
        QVERIFY(QFile::setPermissions(folder.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                                         QFile::ReadOther | QFile::ExeOther | QFile::ReadGroup |
                                                         QFile::ExeGroup));
        const QString send = folder.filePath("tarnveil-send");
        QVERIFY(QFile::copy(sendBinary(), send));

        ServerProcess server(QStringList{"--local-group", accounts.group} + listen);
        QVERIFY(server.isListening());
        const auto sendAs = [&](const QStringList& account, const QStringList& arguments) {
            QProcess process;
            process.setProcessChannelMode(QProcess::MergedChannels);
            process.setWorkingDirectory(folder.path());
            process.start("setpriv", account + QStringList{send} + arguments);
            if (!process.waitForFinished(30000))
                return QPair<int, QString>(-1, QString());
            return QPair<int, QString>(process.exitCode(), QString::fromLocal8Bit(process.readAll()).trimmed());
        };
        const QString v4 = QString("127.0.0.1:%1").arg(server.port());

        struct Case {
            QStringList account;
            QString host;
            QStringList command;
            int exitCode;
            QString answerStart;
        };
        const QString refused = "Error: account nobody (uid " + QString::number(::getpwnam("nobody")->pw_uid) +
                                ") is refused: only root, the server's own account and members of the group \"" +
                                accounts.group + "\" may command this computer.";
        const QList<Case> cases = {
            {asAccount("nobody", false), v4, {"poweroff"}, 1, refused},
            {asAccount("nobody", false), v4, {"cancel"}, 1, refused},
            {asAccount("nobody", false), v4, {"in", "0", "30", "0"}, 1, refused},
            {asAccount(accounts.member, true), v4, {"poweroff"}, 0, "dry run: would power off"},
            {asAccount(accounts.member, true), v4, {"cancel"}, 0, "Nothing to cancel."},
            // The same account without its groups is somebody else: the membership is the account's, not the
            // process's.
            {asAccount(accounts.member, false), v4, {"lock"}, 0, "dry run: would lock the session"},
            {{"--reuid=0", "--regid=0", "--keep-groups"}, v4, {"poweroff"}, 0, "dry run: would power off"},
        };
        for (const Case& row : cases) {
            const auto [exitCode, answer] = sendAs(row.account, QStringList{row.host} + row.command);
            QVERIFY2(exitCode == row.exitCode && answer.startsWith(row.answerStart),
                     qPrintable(row.account.join(' ') + ' ' + row.command.join(' ') + ": " + QString::number(exitCode) +
                                ' ' + answer));
        }

        // The refused ones never became sessions: only the served ones connected and disconnected.
        QTRY_VERIFY2(server.output().count(" disconnected") == cases.size() - 3, qPrintable(server.output()));
        const QString log = server.output();
        QVERIFY2(log.contains("127.0.0.1 refused: Error: account nobody"), qPrintable(log));
        QVERIFY2(!log.contains("Shut-down scheduled"), qPrintable(log));
        QCOMPARE(log.count("would power off"), 2);
    }
};

QTEST_GUILESS_MAIN(TestLocalAccounts)
#include "tst_localaccounts.moc"
