#pragma once

#include "tools/SshRoute.h"
#include "tools/Transport.h"

#include <QByteArray>
#include <QProcess>

// The way to a server through OpenSSH: "ssh -W" to the far computer's loopback, run as a process of its own (no
// shell), found through PATH, whose standard input and output carry the exchange. It is connected once ssh's log
// says that the far computer has opened the connection to its loopback port (ssh holds back what is written
// before); ssh ending with 255 before any byte of an answer means the server was not reached.
class SshTransport : public Transport {
public:
    SshTransport(const SshRoute& route, quint16 serverPort, int connectTimeoutSeconds, QObject* parent);
    ~SshTransport() override;

    void open(const Handlers& handlers) override;
    QIODevice& device() override { return m_ssh; }
    void abort() override;
    bool reachedServer() const override;
    QAbstractSocket::SocketError error() const override { return QAbstractSocket::UnknownSocketError; }
    QString errorText() const override;

    // What ssh's log (at LogLevel DEBUG2, which it is run with) says when the far connection is open: "debug2:
    // channel 0: open confirm rwindow 2097152 rmax 32768".
    static QByteArray connectedLine() { return QByteArrayLiteral(": open confirm rwindow "); }

private:
    void takeErrors();

    SshRoute m_route;
    quint16 m_serverPort;
    int m_connectTimeoutSeconds;
    QProcess m_ssh;
    QByteArray m_errors; // the end of ssh's error output
    bool m_started = false;
    bool m_saidConnected = false; // ssh's log says so
    bool m_connected = false;     // and the exchange has been told
    bool m_ended = false;
};
