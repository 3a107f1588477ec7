#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>

// The built tarnveil-server running as a process of its own, on loopback and a port the system picks.
class ServerProcess {
public:
    // Starts the server with these arguments (plus "--port 0" unless they name a port) and waits until it listens.
    // environment: the server's, such as DBUS_SYSTEM_BUS_ADDRESS for a logind stand-in; empty: the test's own.
    explicit ServerProcess(const QStringList& arguments = {},
                           const QProcessEnvironment& environment = QProcessEnvironment());
    // Stops the server as stop() does.
    ~ServerProcess();
    // Stops the server as the service manager does (SIGTERM), or kills it when it has not ended within
    // 10 seconds. The exit code, or -1 when it crashed or had to be killed.
    int stop();
    // Ends the server at once (SIGKILL), as a crash would, and waits until it has ended.
    void kill();

    bool isListening() const { return m_port != 0; }
    quint16 port() const { return m_port; }
    // Everything the server has written so far.
    QString output();

    static QString binary();

private:
    QProcess m_process;
    QByteArray m_output;
    quint16 m_port = 0;
};

// Runs tarnveil-send with the arguments, to its end. environment: the sender's; empty: the test's own.
struct SendResult {
    int exitCode = -1;
    QString out;
    QString err;
};
SendResult runSend(const QStringList& arguments, const QProcessEnvironment& environment = QProcessEnvironment());
// The built tarnveil-send.
QString sendBinary();
