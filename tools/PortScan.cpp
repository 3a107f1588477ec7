/*
 * Tries a TCP connection to each address, at most m_parallel at a time, and then looks up the
 * names of the addresses that accepted. start() queues the first attempts on the event loop. Each
 * attempt ends once, by connecting, by an error or by its timer, and attemptEnded records the
 * result by index in m_accepted and starts the next attempt. When none are running, lookUpNames
 * gathers the accepted addresses in their given order and resolves their names under one shared
 * time bound. m_finished makes sure finished() is emitted only once.
 */
#include "tools/PortScan.h"

#include <QHostInfo>
#include <QTcpSocket>
#include <QTimer>

namespace {
// Reverse look-ups of a whole room share this time; a name server that does not answer costs no more.
constexpr std::chrono::seconds nameLookupTime{3};
} // namespace

PortScan::PortScan(QList<QHostAddress> addresses, quint16 port, int parallel, std::chrono::milliseconds attemptTime,
                   QObject* parent)
    : QObject(parent)
    , m_addresses(std::move(addresses))
    , m_port(port)
    , m_parallel(std::max(1, parallel))
    , m_attemptTime(attemptTime)
    , m_accepted(m_addresses.size(), false) {}

void PortScan::start() {
    // The zero-time shot makes finished() come after start() returns, even for an empty list:
    // startNext then returns at once, m_running stays 0, and lookUpNames emits finished() with
    // nothing found.
    QTimer::singleShot(0, this, [this] {
        for (int i = 0; i < m_parallel; ++i)
            startNext();
        if (m_running == 0)
            lookUpNames();
    });
}

QList<PortScan::Found> PortScan::found() const {
    return m_found;
}

void PortScan::startNext() {
    if (m_next >= m_addresses.size())
        return;
    const qsizetype index = m_next++;
    ++m_running;
    auto* socket = new QTcpSocket(this);
    // The index travels with the socket, so attemptEnded can write the result into m_accepted at
    // the address's own position.
    socket->setProperty("index", index);
    auto* timer = new QTimer(socket);
    timer->setSingleShot(true);
    // The socket is both the timer's parent and this connection's context, so deleting the socket
    // also removes the timer and this connection.
    connect(timer, &QTimer::timeout, socket, [this, socket] { attemptEnded(socket, false); });
    connect(socket, &QTcpSocket::connected, this, [this, socket] { attemptEnded(socket, true); });
    connect(socket, &QTcpSocket::errorOccurred, this, [this, socket] { attemptEnded(socket, false); });
    timer->start(m_attemptTime);
    socket->connectToHost(m_addresses[index], m_port);
}

void PortScan::attemptEnded(QTcpSocket* socket, bool accepted) {
    // A timeout, an error and a connection can each arrive for one socket, and abort() can raise
    // more. Only the first one counts, so m_running drops exactly once per attempt.
    if (socket->property("done").toBool())
        return;
    socket->setProperty("done", true);
    m_accepted[socket->property("index").toLongLong()] = accepted;
    socket->disconnect(this);
    socket->abort();
    socket->deleteLater();
    --m_running;
    startNext();
    if (m_running == 0)
        lookUpNames();
}

void PortScan::lookUpNames() {
    for (qsizetype i = 0; i < m_addresses.size(); ++i) {
        if (m_accepted[i])
            m_found += Found{m_addresses[i], QString()};
    }
    if (m_found.isEmpty()) {
        m_finished = true;
        Q_EMIT finished();
        return;
    }
    // Each answer writes m_found[i], and m_found no longer changes size after this point, so every
    // index stays valid.
    m_namesPending = int(m_found.size());
    for (int i = 0; i < m_found.size(); ++i) {
        const QString address = m_found[i].address.toString();
        QHostInfo::lookupHost(address, this, [this, i, address](const QHostInfo& info) {
            // Without a name, the look-up gives the address back.
            nameFound(i,
                      info.error() == QHostInfo::NoError && info.hostName() != address ? info.hostName() : QString());
        });
    }
    // If some name server never answers, this ends the scan after nameLookupTime anyway. nameFound
    // drops any answer that comes in after that.
    QTimer::singleShot(nameLookupTime, this, [this] {
        if (!m_finished) {
            m_finished = true;
            Q_EMIT finished();
        }
    });
}

void PortScan::nameFound(int index, const QString& name) {
    if (m_finished)
        return;
    m_found[index].name = name;
    if (--m_namesPending == 0) {
        m_finished = true;
        Q_EMIT finished();
    }
}
