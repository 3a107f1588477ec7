#pragma once

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>

// A server on 127.0.0.1 and a port the system picks, standing in for the Tarnveil server: it accepts
// one connection at a time, keeps every byte received, and sends, closes or resets on request.
class LoopbackPeer : public QObject {
    Q_OBJECT
public:
    LoopbackPeer();
    quint16 port() const { return m_server.serverPort(); }

    bool waitForConnection(int timeoutMs = 5000);
    bool isConnected() const;
    // Waits until at least `count` bytes have arrived in all.
    bool waitForBytes(qsizetype count, int timeoutMs = 5000);
    // Waits until the client's side has closed the connection.
    bool waitForDisconnect(int timeoutMs = 5000);
    const QByteArray& received() const { return m_received; }
    void clearReceived() { m_received.clear(); }

    void send(const QByteArray& bytes);
    qint64 bytesToWrite() const;
    // An orderly close (FIN), and a reset (RST).
    void closeOrderly();
    void reset();

    // A port on which nothing listens, for refused connections.
    static quint16 closedPort();

private:
    QTcpServer m_server;
    QPointer<QTcpSocket> m_connection;
    QByteArray m_received;
    bool m_clientClosed = false;
};
