#pragma once

#include "tools/Transport.h"

#include <QString>
#include <QTcpSocket>

// A plain TCP connection to the server, reading no more ahead than an answer can take.
class TcpTransport : public Transport {
public:
    TcpTransport(const QString& host, quint16 port, QObject* parent);

    void open(const Handlers& handlers) override;
    QIODevice& device() override { return m_socket; }
    void abort() override;
    bool reachedServer() const override { return m_connected; }
    QAbstractSocket::SocketError error() const override { return m_socket.error(); }
    QString errorText() const override { return m_socket.errorString(); }

private:
    QTcpSocket m_socket;
    QString m_host;
    quint16 m_port;
    bool m_connected = false;
    bool m_ended = false;
};
