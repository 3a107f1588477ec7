#include "tools/SshTransport.h"

#include <QStandardPaths>
#include <QTimer>

namespace {

// Enough of ssh's error output for its last lines, however long the log before them.
constexpr qsizetype keptErrorBytes = qsizetype{16} * 1024;

// ssh's words as shown: any control character (which a far server could slip into them) written as \xHH.
QString shown(const QString& text) {
    QString result;
    for (const QChar c : text) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7f)
            result += QStringLiteral("\\x%1").arg(c.unicode(), 2, 16, QLatin1Char('0'));
        else
            result += c;
    }
    return result;
}

} // namespace

SshTransport::SshTransport(const SshRoute& route, quint16 serverPort, int connectTimeoutSeconds, QObject* parent)
    : Transport(parent)
    , m_route(route)
    , m_serverPort(serverPort)
    , m_connectTimeoutSeconds(connectTimeoutSeconds) {}

SshTransport::~SshTransport() {
    abort();
}

void SshTransport::open(const Handlers& handlers) {
    // "ssh" as PATH finds it, with arguments that are never read by a shell. Its log at DEBUG2 (an option on the
    // command line wins over any configuration's) says when the far computer has connected to its loopback port.
    m_ssh.setProgram(QStringLiteral("ssh"));
    m_ssh.setArguments(QStringList{QStringLiteral("-o"), QStringLiteral("LogLevel=DEBUG2")} +
                       m_route.arguments(m_serverPort, m_connectTimeoutSeconds));
    const auto connected = [this, handlers] {
        if (m_connected)
            return;
        m_connected = true;
        handlers.connected();
    };
    connect(&m_ssh, &QProcess::started, this, [this] { m_started = true; });
    connect(&m_ssh, &QProcess::readyReadStandardError, this, [this, connected] {
        takeErrors();
        if (m_saidConnected)
            connected();
    });
    connect(&m_ssh, &QProcess::readyReadStandardOutput, this, [connected, handlers] {
        connected(); // an answer comes only once connected, whichever of ssh's outputs is read first
        handlers.readable();
    });
    const auto ended = [this, handlers] {
        if (m_ended)
            return;
        m_ended = true;
        takeErrors();
        handlers.ended();
    };
    connect(&m_ssh, &QProcess::finished, this, ended);
    // ssh missing or not runnable ends the exchange as any other failure does, from the event loop.
    connect(&m_ssh, &QProcess::errorOccurred, this, [this, ended](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart)
            QTimer::singleShot(0, this, ended);
    });
    m_ssh.start();
}

void SshTransport::takeErrors() {
    m_errors += m_ssh.readAllStandardError();
    m_saidConnected = m_saidConnected || m_errors.contains(connectedLine());
    if (m_errors.size() > keptErrorBytes)
        m_errors.remove(0, m_errors.size() - keptErrorBytes);
}

void SshTransport::abort() {
    m_ssh.disconnect(this);
    if (m_ssh.state() != QProcess::NotRunning) {
        m_ssh.kill();
        m_ssh.waitForFinished(5000);
    }
}

bool SshTransport::reachedServer() const {
    return m_started && m_ssh.exitStatus() == QProcess::NormalExit && m_ssh.exitCode() != 255;
}

QString SshTransport::errorText() const {
    if (!m_started) {
        if (QStandardPaths::findExecutable(QStringLiteral("ssh")).isEmpty())
            return QStringLiteral("ssh is not in PATH: install OpenSSH's client (Debian's package openssh-client)");
        return QStringLiteral("cannot start ssh: %1").arg(m_ssh.errorString());
    }
    if (m_ssh.exitStatus() != QProcess::NormalExit)
        return QStringLiteral("ssh ended unexpectedly");
    QStringList lines;
    for (const QString& line : QString::fromLocal8Bit(m_errors).split(u'\n', Qt::SkipEmptyParts)) {
        // The lines of the log are not why it failed.
        if (!line.startsWith(QStringLiteral("debug")) && !line.startsWith(QStringLiteral("Authenticated to ")))
            lines += line.trimmed();
    }
    const QString errors = lines.join(u'\n');
    if (errors.contains(QStringLiteral("Host key verification failed")))
        return QStringLiteral("the host key of %1 does not match the one known for it (or none is known); nothing was "
                              "sent (ssh: Host key verification failed)")
            .arg(m_route.host);
    if (errors.contains(QStringLiteral("open failed: connect failed: Connection refused")))
        return QStringLiteral("ssh reached %1, but no server listens on port %2 of its loopback (is tarnveil-server "
                              "running there?)")
            .arg(m_route.host)
            .arg(m_serverPort);
    for (const QString& line : std::as_const(lines)) {
        // Logged in, but the far computer did not connect to its loopback port (forwarding forbidden, ...).
        if (line.contains(QStringLiteral(": open failed: ")))
            return shown(QStringLiteral("ssh reached %1, but not port %2 of its loopback: %3")
                             .arg(m_route.host)
                             .arg(m_serverPort)
                             .arg(line));
    }
    return shown(SshRoute::failure(errors));
}
