#include "notify/ServerLink.h"

#include <algorithm>

ServerLink::ServerLink(QString socketPath, QObject* parent)
    : QObject(parent)
    , m_path(std::move(socketPath))
    , m_watcher(m_path) {
    m_retry.setSingleShot(true);
    connect(&m_retry, &QTimer::timeout, this, &ServerLink::tryToConnect);
    m_connectTimeout.setSingleShot(true);
    m_connectTimeout.setInterval(connectTimeoutMs);
    connect(&m_connectTimeout, &QTimer::timeout, this, &ServerLink::giveUpConnecting);
    connect(&m_watcher, &SocketWatcher::appeared, this, &ServerLink::onSocketAppeared);
    connect(&m_socket, &QLocalSocket::connected, this, [this] {
        m_connectTimeout.stop();
        m_wasConnected = true;
        m_connectedSince.start();
        m_reader = Companion::LineReader(Companion::maxServerLine);
        Q_EMIT note(QStringLiteral("connected to %1").arg(m_path));
        Q_EMIT connected();
    });
    connect(&m_socket, &QLocalSocket::readyRead, this, &ServerLink::readLines);
    connect(&m_socket, &QLocalSocket::disconnected, this, &ServerLink::onDisconnected);
    connect(&m_socket, &QLocalSocket::errorOccurred, this, [this] {
        // A refused or missing socket never connected, so no disconnected() follows. (The error comes while the
        // socket still says it is connecting.)
        if (!m_wasConnected) {
            m_connectTimeout.stop();
            retryLater();
        }
    });
}

ServerLink::~ServerLink() {
    // The socket, a member, closes as it is destroyed: its signals must not reach the members already gone.
    disconnect(&m_socket, nullptr, this, nullptr);
}

void ServerLink::start() {
    m_watcher.start();
    tryToConnect();
}

void ServerLink::send(const Companion::CompanionMessage& message) {
    if (m_socket.state() == QLocalSocket::ConnectedState)
        m_socket.write(Companion::encode(message));
}

void ServerLink::tryToConnect() {
    if (m_socket.state() != QLocalSocket::UnconnectedState)
        return;
    m_retry.stop();
    m_wasConnected = false;
    m_heardMessage = false;
    m_sinceTry.start();
    m_connectTimeout.start();
    m_socket.connectToServer(m_path);
}

void ServerLink::onSocketAppeared() {
    if (m_socket.state() != QLocalSocket::UnconnectedState)
        return;
    // A server that restarts in a loop makes a new socket each time: even then, one try a firstRetryMs.
    const qint64 waitMs = firstRetryMs - m_sinceTry.elapsed();
    if (waitMs <= 0) {
        Q_EMIT note(QStringLiteral("%1 appeared; connecting").arg(m_path));
        tryToConnect();
    } else if (!m_retry.isActive() || m_retry.remainingTime() > waitMs) {
        m_retry.start(static_cast<int>(waitMs));
    }
}

void ServerLink::readLines() {
    for (const QByteArray& line : m_reader.feed(m_socket.readAll())) {
        const std::optional<Companion::ServerMessage> message = Companion::parseServerLine(line);
        if (!message) {
            Q_EMIT note(QStringLiteral("%1 sent something that is not a message; connecting again later").arg(m_path));
            m_socket.abort();
            return;
        }
        if (!m_heardMessage) {
            // A server that speaks the protocol: this connection worked, and the next loss waits 1 s again.
            m_heardMessage = true;
            m_retryMs = firstRetryMs;
        }
        if (message->kind == Companion::ServerMessage::Kind::Warn)
            Q_EMIT warned(message->warning);
        else if (message->kind == Companion::ServerMessage::Kind::Run)
            Q_EMIT runAsked(message->run);
        else
            Q_EMIT ended(message->warning.id);
    }
    if (m_reader.broken()) {
        Q_EMIT note(QStringLiteral("%1 sent an overlong line; connecting again later").arg(m_path));
        m_socket.abort();
    }
}

void ServerLink::onDisconnected() {
    if (m_connectedSince.isValid() && m_connectedSince.elapsed() >= retryLimitMs)
        m_retryMs = firstRetryMs; // a connection this long cannot make a loop faster than the longest wait
    m_connectedSince.invalidate();
    Q_EMIT note(QStringLiteral("the connection to %1 ended").arg(m_path));
    Q_EMIT lost();
    retryLater();
}

void ServerLink::giveUpConnecting() {
    if (m_socket.state() != QLocalSocket::ConnectingState)
        return;
    Q_EMIT note(QStringLiteral("%1 did not accept within %2 s; connecting again later")
                    .arg(m_path)
                    .arg(connectTimeoutMs / 1000));
    m_socket.abort();
    retryLater();
}

void ServerLink::retryLater() {
    if (m_retry.isActive())
        return;
    m_retry.start(m_retryMs);
    m_retryMs = std::min(m_retryMs * 2, retryLimitMs);
}
