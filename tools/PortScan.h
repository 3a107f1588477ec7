#pragma once

#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QString>

#include <chrono>

class QTcpSocket;

// Finds which of some addresses accept connections on a port: a bounded number of attempts at a time, each
// given up after a time, then the names of those found looked up (also bounded in time). Connections that
// are made are closed at once without a byte sent.
class PortScan : public QObject {
    Q_OBJECT

public:
    struct Found {
        QHostAddress address;
        QString name; // empty where the address has none
    };

    PortScan(QList<QHostAddress> addresses, quint16 port, int parallel, std::chrono::milliseconds attemptTime,
             QObject* parent = nullptr);

    // Emits finished() once, later, also for an empty list.
    void start();
    // In the order of the addresses given.
    QList<Found> found() const;

Q_SIGNALS:
    void finished();

private:
    void startNext();
    void attemptEnded(QTcpSocket* socket, bool accepted);
    void lookUpNames();
    void nameFound(int index, const QString& name);

    QList<QHostAddress> m_addresses;
    quint16 m_port;
    int m_parallel;
    std::chrono::milliseconds m_attemptTime;
    qsizetype m_next = 0;
    int m_running = 0;
    QList<bool> m_accepted;
    QList<Found> m_found;
    int m_namesPending = 0;
    bool m_finished = false;
};
