#include "LoopbackPeer.h"

#include <QSignalSpy>
#include <QTest>

#include <sys/socket.h>

LoopbackPeer::LoopbackPeer() {
    m_server.listen(QHostAddress::LocalHost, 0);
    connect(&m_server, &QTcpServer::newConnection, this, [this] {
        m_connection = m_server.nextPendingConnection();
        // m_clientClosed is cleared for each new connection, so waitForDisconnect waits for the
        // latest client.
        m_clientClosed = false;
        connect(m_connection, &QTcpSocket::readyRead, this, [this] { m_received.append(m_connection->readAll()); });
        connect(m_connection, &QTcpSocket::disconnected, this, [this] { m_clientClosed = true; });
    });
}

bool LoopbackPeer::waitForConnection(int timeoutMs) {
    return QTest::qWaitFor([this] { return isConnected(); }, timeoutMs);
}

bool LoopbackPeer::isConnected() const {
    return m_connection && m_connection->state() == QAbstractSocket::ConnectedState;
}

bool LoopbackPeer::waitForBytes(qsizetype count, int timeoutMs) {
    // count is compared with everything received since the last clearReceived(), not just the
    // newest bytes.
    return QTest::qWaitFor([&] { return m_received.size() >= count; }, timeoutMs);
}

bool LoopbackPeer::waitForDisconnect(int timeoutMs) {
    return QTest::qWaitFor([this] { return m_clientClosed; }, timeoutMs);
}

void LoopbackPeer::send(const QByteArray& bytes) {
    m_connection->write(bytes);
    m_connection->flush();
}

qint64 LoopbackPeer::bytesToWrite() const {
    // Returns 0 while there is no connection.
    return m_connection ? m_connection->bytesToWrite() : 0;
}

void LoopbackPeer::closeOrderly() {
    m_connection->disconnectFromHost();
}

void LoopbackPeer::reset() {
    // Lingering for zero seconds makes the close send a reset instead of the orderly FIN.
    const linger noLinger{1, 0};
    ::setsockopt(static_cast<int>(m_connection->socketDescriptor()), SOL_SOCKET, SO_LINGER, &noLinger, sizeof noLinger);
    m_connection->abort();
}

quint16 LoopbackPeer::closedPort() {
    // Listening on port 0 gets a free port from the system; closing at once leaves that port with
    // no listener for the caller.
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    const quint16 port = probe.serverPort();
    probe.close();
    return port;
}
