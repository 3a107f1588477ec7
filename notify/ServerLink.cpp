#include "notify/ServerLink.h"

#include <algorithm>

ServerLink::ServerLink(QString socketPath, QObject* parent)
    : QObject(parent)
    , m_path(std::move(socketPath)) {
    m_retry.setSingleShot(true);
    connect(&m_retry, &QTimer::timeout, this, &ServerLink::tryToConnect);
    connect(&m_socket, &QLocalSocket::connected, this, [this] {
        m_wasConnected = true;
        m_retryMs = firstRetryMs;
        m_reader = Companion::LineReader(Companion::maxServerLine);
        Q_EMIT note(QStringLiteral("connected to %1").arg(m_path));
        Q_EMIT connected();
    });
    connect(&m_socket, &QLocalSocket::readyRead, this, &ServerLink::readLines);
    connect(&m_socket, &QLocalSocket::disconnected, this, &ServerLink::onDisconnected);
    connect(&m_socket, &QLocalSocket::errorOccurred, this, [this] {
        // A refused or missing socket never connected, so no disconnected() follows. (The error comes while the
        // socket still says it is connecting.)
        if (!m_wasConnected)
            retryLater();
    });
}

ServerLink::~ServerLink() {
    // The socket, a member, closes as it is destroyed: its signals must not reach the members already gone.
    disconnect(&m_socket, nullptr, this, nullptr);
}

void ServerLink::start() {
    tryToConnect();
}

void ServerLink::send(const Companion::CompanionMessage& message) {
    if (m_socket.state() == QLocalSocket::ConnectedState)
        m_socket.write(Companion::encode(message));
}

void ServerLink::tryToConnect() {
    m_wasConnected = false;
    m_socket.connectToServer(m_path);
}

void ServerLink::readLines() {
    for (const QByteArray& line : m_reader.feed(m_socket.readAll())) {
        const std::optional<Companion::ServerMessage> message = Companion::parseServerLine(line);
        if (!message) {
            Q_EMIT note(QStringLiteral("%1 sent something that is not a message; connecting again later").arg(m_path));
            m_socket.abort();
            return;
        }
        if (message->kind == Companion::ServerMessage::Kind::Warn)
            Q_EMIT warned(message->warning);
        else
            Q_EMIT ended(message->warning.id);
    }
    if (m_reader.broken()) {
        Q_EMIT note(QStringLiteral("%1 sent an overlong line; connecting again later").arg(m_path));
        m_socket.abort();
    }
}

void ServerLink::onDisconnected() {
    Q_EMIT note(QStringLiteral("the connection to %1 ended").arg(m_path));
    Q_EMIT lost();
    retryLater();
}

void ServerLink::retryLater() {
    if (m_retry.isActive())
        return;
    m_retry.start(m_retryMs);
    m_retryMs = std::min(m_retryMs * 2, retryLimitMs);
}
