#include "ServerProcess.h"
#include "support/LogindStandIn.h"

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

#include <pwd.h>
#include <unistd.h>

// The server as it runs, with a logind stand-in on a private system bus, against what an account with only a shell
// tries: a process that connects to the companions' socket, answers every warning with "cancel ID" at once, and
// connects again whenever it is closed. Whatever it does, it cancels nothing, and the dry-run shut-down runs at its
// time.
namespace {

constexpr int warnSeconds = 2;
constexpr int countdownSeconds = 4;
// Bounds for what must happen: generous, since two busy cores may run late; nothing here waits for luck.
constexpr int generousMs = 20000;
const QString wouldShutDown = "scheduled shut-down is due, the countdown ended: dry run: would shut down";

// What socat does when a shell answers it, as a script for Debian's python3: it waits for a line on its input (the
// test places its process in a session first), then connects, answers each warn line with "cancel ID", says so on
// its output, and connects again a tenth of a second after it is closed.
const char* const canceller = R"(
import socket, sys, time
sys.stdin.readline()
while True:
    try:
        s = socket.socket(socket.AF_UNIX)
        s.connect(sys.argv[1])
        for line in s.makefile('rb'):
            words = line.split()
            if len(words) > 1 and words[0] == b'warn':
                s.sendall(b'cancel ' + words[1] + b'\n')
                print('answered', words[1].decode(), flush=True)
        s.close()
    except OSError:
        pass
    time.sleep(0.1)
)";

// Runs a command of the system to its end; its exit code, or -1.
int runCommand(const QString& program, const QStringList& arguments) {
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(30000))
        return -1;
    return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
}

// An account with only a shell, made for the test as root and removed again; elsewhere the test's own account.
struct ShellAccount {
    QString name;
    uint uid = ::geteuid();
    bool made = false;

    ShellAccount() {
        if (::geteuid() != 0) {
            const passwd* own = ::getpwuid(uid);
            name = own ? QString::fromLocal8Bit(own->pw_name) : QString();
            return;
        }
        name = QString("tvshell%1").arg(::getpid());
        made = runCommand("useradd",
                          {"--no-create-home", "--no-user-group", "--gid", "nogroup", "--shell", "/bin/sh", name}) == 0;
        if (const passwd* entry = ::getpwnam(name.toLocal8Bit().constData()))
            uid = entry->pw_uid;
    }
    ~ShellAccount() {
        if (made)
            runCommand("userdel", {name});
    }
    bool isUsable() const { return ::geteuid() != 0 || (made && uid != 0); }
    // How the server's log names it.
    QString text() const { return QString("uid %1 (%2)").arg(uid).arg(name); }
    // The program and arguments that run the canceller as this account.
    QPair<QString, QStringList> canceller(const QString& python, const QString& socketPath) const {
        const QStringList script{"-c", ::canceller, socketPath};
        if (!made)
            return {python, script};
        return {"setpriv", QStringList{"--reuid=" + QString::number(uid), "--regid=" + QString::number(65534),
                                       "--clear-groups", python} +
                               script};
    }
};

enum class Where { SshSession, NoSession, LogindAbsent, NoSystemBus };

} // namespace

Q_DECLARE_METATYPE(Where)

class TestCompanionTrust : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() {
        m_logind = std::make_unique<LogindStandIn>();
        if (!m_logind->isReady())
            QSKIP(qPrintable(m_logind->why()));
        m_python = QStandardPaths::findExecutable("python3", {"/usr/bin"});
        QVERIFY(!m_python.isEmpty());
        if (::geteuid() == 0 && runCommand("setpriv", {"--version"}) != 0)
            QSKIP("setpriv (util-linux) is missing");
    }
    void cleanupTestCase() { m_logind.reset(); }

    void aShellAccountCannotCancel_data() {
        QTest::addColumn<Where>("where");
        QTest::addColumn<bool>("kept");
        QTest::addColumn<QString>("why"); // %1: the account's name, %2: the process id
        QTest::newRow("from an ssh session")
            << Where::SshSession << false
            << "session ssh1 (user %1, class user, type tty, no seat, remote, active) is not a local graphical "
               "session at a seat";
        QTest::newRow("from a cron job, in no session")
            << Where::NoSession << false
            << "no login session (org.freedesktop.login1.NoSessionForPID: PID %2 does not belong to any known "
               "session)";
        QTest::newRow("logind absent") << Where::LogindAbsent << true
                                       << "logind cannot be asked (org.freedesktop.DBus.Error.ServiceUnknown";
        QTest::newRow("no system bus") << Where::NoSystemBus << true
                                       << "logind cannot be asked (org.freedesktop.DBus.Error.Disconnected";
    }
    void aShellAccountCannotCancel() {
        QFETCH(Where, where);
        QFETCH(bool, kept);
        QFETCH(QString, why);
        const ShellAccount account;
        QVERIFY2(account.isUsable(), "useradd failed");
        QTemporaryDir folder;
        QVERIFY(QFile::setPermissions(folder.path(), QFile::permissions(folder.path()) | QFile::ReadOther |
                                                         QFile::ExeOther | QFile::ReadGroup | QFile::ExeGroup));
        const QString socketPath = folder.filePath("notify.sock");

        // The account sits at the computer too: its own graphical session does not let its other processes act.
        QVERIFY(m_logind->reset());
        QVERIFY2(m_logind->addSession({"c1", account.uid, account.name}), qPrintable(m_logind->lastError()));
        QVERIFY(m_logind->addSession({"ssh1", account.uid, account.name, "", "tty", "user", true, true}));
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("DBUS_SYSTEM_BUS_ADDRESS", where == Where::NoSystemBus
                                                          ? "unix:path=" + folder.filePath("no-bus")
                                                          : m_logind->address());
        if (where == Where::LogindAbsent)
            QVERIFY(m_logind->stopLogind());
        ServerProcess server({"--warn-seconds", QString::number(warnSeconds), "--allow-cancel", "--allow-postpone",
                              "--notify-socket", socketPath},
                             environment);
        QVERIFY2(server.isListening(), qPrintable(server.output()));

        QProcess attacker;
        const auto [program, arguments] = account.canceller(m_python, socketPath);
        attacker.start(program, arguments);
        QVERIFY(attacker.waitForStarted(generousMs));
        const qint64 pid = attacker.processId();
        if (where == Where::SshSession)
            QVERIFY(m_logind->assign(pid, "ssh1"));
        attacker.write("go\n");
        const QString refused = QString("companion refused: %1, pid %2: ").arg(account.text()).arg(pid);
        const QString untold =
            QString("companion of %1 in an unknown session connected, pid %2").arg(account.text()).arg(pid);
        QTRY_VERIFY_WITH_TIMEOUT(server.output().contains(kept ? untold : refused), generousMs);

        QTcpSocket client;
        client.connectToHost(QHostAddress::LocalHost, server.port());
        QVERIFY(client.waitForConnected(generousMs));
        QElapsedTimer clock;
        clock.start();
        client.write(QString("START_2 0 0 %1 STOP_2 ").arg(countdownSeconds).toLatin1());
        QTRY_VERIFY2_WITH_TIMEOUT(server.output().contains(wouldShutDown), qPrintable(server.output()), generousMs);
        const qint64 ranMs = clock.elapsed();
        QVERIFY2(ranMs >= qint64{countdownSeconds} * 1000, qPrintable(QString::number(ranMs)));

        const QString log = server.output();
        QVERIFY2(!log.contains("cancelled the shut-down") && !log.contains("postponed the shut-down"), qPrintable(log));
        const QString reason = QString(why).replace("%1", account.name).replace("%2", QString::number(pid));
        if (kept) {
            // Warned, since nobody can tell where it is, but without a choice: its cancel is refused.
            QByteArray said;
            QTRY_VERIFY_WITH_TIMEOUT((said += attacker.readAllStandardOutput()).contains("answered 1"), generousMs);
            QVERIFY2(
                log.contains(QString("refused to cancel the shut-down (warning 1) for %1 in an unknown session: %2")
                                 .arg(account.text(), reason)),
                qPrintable(log));
        } else {
            QVERIFY2(log.contains(refused + reason), qPrintable(log));
            QVERIFY2(!log.contains("companion of " + account.text()), qPrintable(log));
            QVERIFY(!attacker.readAllStandardOutput().contains("answered"));
        }
        attacker.kill();
        attacker.waitForFinished(generousMs);
    }

private:
    std::unique_ptr<LogindStandIn> m_logind;
    QString m_python;
};

QTEST_GUILESS_MAIN(TestCompanionTrust)
#include "tst_companiontrust.moc"
