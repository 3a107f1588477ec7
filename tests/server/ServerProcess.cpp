/*
 * Runs the built server and sender as child processes for the tests. The constructor starts the
 * server with stdout and stderr merged, adds "--port 0" unless a port is given, and polls the
 * output for up to 10 s for "listening on host:port" to learn the port. Output gathers in
 * m_output, so output() and stop() return everything written so far. stop() terminates, kills as a
 * last resort and reports the exit code or -1; runSend runs the sender to its end within 30 s.
 */
#include "ServerProcess.h"

#include <QRegularExpression>
#include <QTest>

ServerProcess::ServerProcess(const QStringList& arguments, const QProcessEnvironment& environment) {
    // The channels are merged, so the listening line is found whichever stream the server writes
    // it to.
    m_process.setProcessChannelMode(QProcess::MergedChannels);
    if (!environment.isEmpty())
        m_process.setProcessEnvironment(environment);
    m_process.start(binary(), arguments.contains("--port") ? arguments : arguments + QStringList{"--port", "0"});
    // The regular expression is static, so it is compiled once; \S+ takes the host and (\d+)
    // captures the port.
    static const QRegularExpression listening(R"(listening on \S+:(\d+))");
    // Gives up when the server ends or does not say where it listens; isListening() tells which.
    static_cast<void>(QTest::qWaitFor(
        [&] {
            // The whole text gathered so far is matched each time, so a line split across two
            // reads still matches.
            m_output += m_process.readAll();
            if (const QRegularExpressionMatch match = listening.match(QString::fromUtf8(m_output)); match.hasMatch())
                m_port = match.captured(1).toUShort();
            // Polling ends once a port is known or the server has exited; toUShort() returns 0 for
            // text it cannot convert, so that case still counts as not listening.
            return m_port != 0 || m_process.state() == QProcess::NotRunning;
        },
        10000));
}

ServerProcess::~ServerProcess() {
    stop();
}

int ServerProcess::stop() {
    if (m_process.state() != QProcess::NotRunning) {
        m_process.terminate();
        // After 10 s without an exit the server is killed and -1 is returned, whatever its exit
        // code would have been.
        if (!m_process.waitForFinished(10000)) {
            m_process.kill();
            m_process.waitForFinished(5000);
            return -1;
        }
    }
    // Output written just before the exit is read here, so output() still returns it after the
    // process is gone.
    m_output += m_process.readAll();
    return m_process.exitStatus() == QProcess::NormalExit ? m_process.exitCode() : -1;
}

void ServerProcess::kill() {
    m_process.kill();
    m_process.waitForFinished(10000);
}

QString ServerProcess::output() {
    m_output += m_process.readAll();
    return QString::fromUtf8(m_output);
}

QString ServerProcess::binary() {
    return QStringLiteral(TARNVEIL_SERVER_BINARY);
}

SendResult runSend(const QStringList& arguments, const QProcessEnvironment& environment) {
    QProcess process;
    if (!environment.isEmpty())
        process.setProcessEnvironment(environment);
    process.start(QStringLiteral(TARNVEIL_SEND_BINARY), arguments);
    SendResult result;
    // On timeout the default result is returned: exit code -1 and empty out and err.
    if (!process.waitForFinished(30000)) {
        process.kill();
        process.waitForFinished();
        return result;
    }
    result.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    result.out = QString::fromLocal8Bit(process.readAllStandardOutput());
    result.err = QString::fromLocal8Bit(process.readAllStandardError());
    return result;
}

QString sendBinary() {
    return QStringLiteral(TARNVEIL_SEND_BINARY);
}
