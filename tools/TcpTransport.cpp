#include "tools/TcpTransport.h"

#include "tools/ServerAnswer.h"

TcpTransport::TcpTransport(const QString& host, quint16 port, QObject* parent)
    : Transport(parent)
    , m_host(host)
    , m_port(port) {
    ServerAnswer::boundReading(m_socket);
}

void TcpTransport::open(const Handlers& handlers) {
    connect(&m_socket, &QTcpSocket::connected, this, [this, handlers] {
        m_connected = true;
        handlers.connected();
    });
    connect(&m_socket, &QTcpSocket::readyRead, this, handlers.readable);
    // A peer that closes reports an error, disconnected, or both; whichever comes first ends the exchange.
    const auto ended = [this, handlers] {
        if (m_ended)
            return;
        m_ended = true;
        handlers.ended();
    };
    connect(&m_socket, &QTcpSocket::errorOccurred, this, ended);
    connect(&m_socket, &QTcpSocket::disconnected, this, ended);
    m_socket.connectToHost(m_host, m_port);
}

void TcpTransport::abort() {
    m_socket.disconnect(this);
    m_socket.abort();
}
