/*
 * Sets up an OpenSSH server for one test run inside a temporary folder: it makes keys, writes
 * sshd's configuration, starts sshd on a free loopback port and waits until it accepts
 * connections. It then writes two client set-ups, "trusting" and "wrong", each with its own
 * ssh_config and an executable "ssh" wrapper. `clientEnvironment()` and `sshProgram()` point
 * callers at one of those wrappers. Any failed precondition leaves a reason in `m_problem`, and
 * the destructor stops sshd.
 */
#include "SshServer.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>

#include <unistd.h>

namespace {

quint16 freeLoopbackPort() {
    QTcpServer probe;
    // Port 0 lets the system choose a free port. The probe closes its listener when it goes out of
    // scope, so sshd can bind that port; 0 means no port could be had.
    return probe.listen(QHostAddress::LocalHost, 0) ? probe.serverPort() : 0;
}

} // namespace

SshServer::SshServer() {
    const QString sshd = QStringLiteral("/usr/sbin/sshd");
    if (!QFile::exists(sshd) || QStandardPaths::findExecutable(QStringLiteral("ssh")).isEmpty()) {
        m_problem = QStringLiteral("OpenSSH (openssh-server, openssh-client) is not installed");
        return;
    }
    // sshd needs root, so without it setup stops before any key is made.
    if (::geteuid() != 0) {
        m_problem = QStringLiteral("sshd needs root");
        return;
    }
    const QString dir = m_dir.path();
    for (const char* key : {"host", "otherhost", "client"}) {
        // Three ed25519 keys with an empty passphrase. "host" is the server's host key, "client"
        // is the login key, and "otherhost" only supplies the mismatching entry in
        // wrong_known_hosts.
        if (!run(QStringLiteral("ssh-keygen"),
                 {QStringLiteral("-q"), QStringLiteral("-t"), QStringLiteral("ed25519"), QStringLiteral("-N"),
                  QString(), QStringLiteral("-f"), dir + u'/' + QLatin1String(key)})) {
            m_problem = QStringLiteral("ssh-keygen failed");
            return;
        }
    }
    // The client's public key becomes the only authorized key, so the login from either set-up
    // works by that key alone.
    QFile::copy(dir + QStringLiteral("/client.pub"), dir + QStringLiteral("/authorized_keys"));
    m_port = freeLoopbackPort();
    // The server listens only on 127.0.0.1. It writes no pid file, skips file-mode checks on the
    // temporary folder, lets root log in by key only and allows the TCP forwarding that `ssh -W`
    // needs.
    write(QStringLiteral("sshd_config"), QStringLiteral("Port %1\nListenAddress 127.0.0.1\nHostKey %2/host\n"
                                                        "AuthorizedKeysFile %2/authorized_keys\nPidFile none\n"
                                                        "UsePAM no\nStrictModes no\nPermitRootLogin prohibit-password\n"
                                                        "PasswordAuthentication no\nKbdInteractiveAuthentication no\n"
                                                        "AllowTcpForwarding yes\nLogLevel FATAL\n")
                                             .arg(m_port)
                                             .arg(dir)
                                             .toUtf8());
    // sshd's privilege separation needs its empty folder, which the package's service would make.
    QDir().mkpath(QStringLiteral("/run/sshd"));
    // sshd's stderr goes straight to the test's stderr.
    m_sshd.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // -D keeps sshd in the foreground as this QProcess's child so it can be tracked and stopped,
    // and -e sends its log to stderr.
    m_sshd.start(
        sshd, {QStringLiteral("-D"), QStringLiteral("-e"), QStringLiteral("-f"), dir + QStringLiteral("/sshd_config")});
    // Up to 200 tries of a 100 ms connect plus a 50 ms pause, so about 30 s at most. The loop ends
    // early on the first accepted connection or once sshd has exited.
    for (int i = 0; i < 200 && m_sshd.state() != QProcess::NotRunning; ++i) {
        QTcpSocket probe;
        probe.connectToHost(QHostAddress::LocalHost, m_port);
        if (probe.waitForConnected(100))
            break;
        QThread::msleep(50);
    }
    if (m_sshd.state() == QProcess::NotRunning)
        m_problem = QStringLiteral("sshd did not start");

    // The client: its own key, known hosts and no other configuration.
    const QString knownHost = QStringLiteral("[127.0.0.1]:%1 ").arg(m_port);
    // The .pub file's content, one line of key type, key and comment, follows the host pattern on
    // the same line.
    const auto publicKey = [&dir](const char* name) {
        QFile file(dir + u'/' + QLatin1String(name) + QStringLiteral(".pub"));
        file.open(QIODevice::ReadOnly);
        return file.readAll();
    };
    write(QStringLiteral("known_hosts"), knownHost.toUtf8() + publicKey("host"));
    // Same address and port but the other key, so StrictHostKeyChecking yes makes ssh refuse the
    // real server.
    write(QStringLiteral("wrong_known_hosts"), knownHost.toUtf8() + publicKey("otherhost"));
    for (const char* kind : {"trusting", "wrong"}) {
        const QString known = QLatin1String(kind) == QLatin1String("wrong") ? QStringLiteral("wrong_known_hosts")
                                                                            : QStringLiteral("known_hosts");
        const QString binDir = dir + u'/' + QLatin1String(kind);
        QDir().mkpath(binDir);
        // Uses only the client key and the chosen known-hosts file. The global known hosts are
        // emptied, and ssh logs in as root without asking about unknown hosts.
        write(QLatin1String(kind) + QStringLiteral("/ssh_config"),
              QStringLiteral("IdentityFile %1/client\nIdentitiesOnly yes\nUserKnownHostsFile %1/%2\n"
                             "GlobalKnownHostsFile /dev/null\nStrictHostKeyChecking yes\nUser root\n")
                  .arg(dir, known)
                  .toUtf8());
        // -F makes ssh read this file instead of the user's configuration and the system-wide one.
        write(QLatin1String(kind) + QStringLiteral("/ssh"),
              QStringLiteral("#!/bin/sh\nexec %1 -F %2/ssh_config \"$@\"\n")
                  .arg(QStandardPaths::findExecutable(QStringLiteral("ssh")), binDir)
                  .toUtf8());
        // Owner may read, write and run the wrapper; group and others only have the execute bit.
        QFile::setPermissions(binDir + QStringLiteral("/ssh"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                                                   QFile::ExeGroup | QFile::ExeOther);
    }
}

SshServer::~SshServer() {
    if (m_sshd.state() != QProcess::NotRunning) {
        // SIGTERM first with up to 5 s to exit, then kill.
        m_sshd.terminate();
        if (!m_sshd.waitForFinished(5000)) {
            m_sshd.kill();
            m_sshd.waitForFinished();
        }
    }
}

QProcessEnvironment SshServer::clientEnvironment(bool trustHostKey) const {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    const QString binDir = m_dir.path() + (trustHostKey ? QStringLiteral("/trusting") : QStringLiteral("/wrong"));
    // The wrapper's folder goes first, so a program that looks up "ssh" in PATH finds the wrapper
    // before the real one.
    environment.insert(QStringLiteral("PATH"), binDir + u':' + environment.value(QStringLiteral("PATH")));
    return environment;
}

QString SshServer::sshProgram(bool trustHostKey) const {
    return m_dir.path() + (trustHostKey ? QStringLiteral("/trusting/ssh") : QStringLiteral("/wrong/ssh"));
}

bool SshServer::run(const QString& program, const QStringList& arguments) {
    QProcess process;
    process.start(program, arguments);
    // True only for a normal exit with code 0 within 30 s; a program that fails to start also
    // gives false.
    return process.waitForFinished(30000) && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

void SshServer::write(const QString& name, const QByteArray& content) {
    // The name is relative to the temporary folder and may include a subfolder such as
    // "trusting/ssh_config", which must already exist.
    QFile file(m_dir.path() + u'/' + name);
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        file.write(content);
}
