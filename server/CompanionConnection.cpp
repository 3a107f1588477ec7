/*
 * Wraps one accepted companion socket. The constructor takes the socket over, logs who connected
 * and starts reading. readLines() splits the incoming bytes into lines and parses each one, then
 * passes on postpone, cancel and result messages or logs whether the awaited warning was shown.
 * send() writes server messages and tracks one awaited warning id with a single-shot timer. A
 * later answer, a message ending that id, or the timeout clears it; once m_closing is set, nothing
 * more is sent or read.
 */
#include "server/CompanionConnection.h"

#include "server/CompanionLogNames.h"
#include "server/ServerLog.h"

#include <QLocalSocket>

// m_who is built from m_session in the initializer list, which only works because m_session is
// declared before m_who in the class.
CompanionConnection::CompanionConnection(QLocalSocket* socket, Peer peer, LoginSession session, int answerTimeoutMs,
                                         ServerLog& log, QObject* parent)
    : QObject(parent)
    , m_socket(socket)
    , m_peer(peer)
    , m_session(std::move(session))
    , m_who(CompanionLogNames::userText(peer.uid) +
            (sessionTold() ? QStringLiteral(" in session ") + m_session.id : QStringLiteral(" in an unknown session")))
    , m_log(log) {
    m_socket->setParent(this);
    m_socket->setReadBufferSize(readBufferSize);
    // readyRead fires only for data that arrives from now on, so bytes already buffered are read
    // by a queued call. It is queued so the server can connect actionAsked and resultReceived
    // after construction, before any of them is emitted.
    connect(m_socket, &QLocalSocket::readyRead, this, &CompanionConnection::readLines);
    // What it sent while logind was asked is read once the server has connected to it.
    if (m_socket->bytesAvailable() > 0)
        QMetaObject::invokeMethod(this, &CompanionConnection::readLines, Qt::QueuedConnection);
    // finished() lets the server drop this connection from its list before the object is deleted
    // from the event loop.
    connect(m_socket, &QLocalSocket::disconnected, this, [this] {
        m_log.endSource(CompanionLogNames::source(m_who));
        m_log.write(QStringLiteral("companion of %1 disconnected").arg(m_who));
        m_closing = true;
        Q_EMIT finished(this);
        deleteLater();
    });
    // Restarted by each Warn, so only the newest warning is awaited, and answers to older ones go
    // unlogged.
    m_answerTimer.setSingleShot(true);
    m_answerTimer.setInterval(answerTimeoutMs);
    connect(&m_answerTimer, &QTimer::timeout, this, [this] {
        m_log.write(QStringLiteral("warning %1: the companion of %2 did not say whether it showed it")
                        .arg(m_awaited)
                        .arg(m_who));
        m_awaited = 0;
    });
    m_log.write(
        sessionTold()
            ? QStringLiteral("companion of %1 connected, pid %2, %3").arg(m_who).arg(m_peer.pid).arg(m_session.text())
            : QStringLiteral("companion of %1 connected, pid %2; %3: it is warned, but may not postpone or "
                             "cancel")
                  .arg(m_who)
                  .arg(m_peer.pid)
                  .arg(m_session.text()));
}

void CompanionConnection::send(const Companion::ServerMessage& message) {
    if (m_closing)
        return;
    // The check runs before writing, so the message that finds the backlog over the limit is not
    // sent at all.
    if (m_socket->bytesToWrite() > maxUnsentBytes) {
        close(QStringLiteral("it does not read its warnings"));
        return;
    }
    m_socket->write(Companion::encode(message));
    // A Warn makes its id the awaited one; any other message carrying the awaited id, as
    // withdraw() sends, stops the wait.
    if (message.kind == Companion::ServerMessage::Kind::Warn) {
        m_awaited = message.warning.id;
        m_answerTimer.start();
    } else if (message.warning.id == m_awaited) {
        m_awaited = 0;
        m_answerTimer.stop();
    }
}

// A second call returns at once, so only the first reason is logged.
void CompanionConnection::close(const QString& why) {
    if (m_closing)
        return;
    m_closing = true;
    m_answerTimer.stop();
    m_log.write(QStringLiteral("companion of %1 closed: %2").arg(m_who, why));
    m_socket->abort();
}

void CompanionConnection::readLines() {
    // Each pass reads at most maxCompanionLine bytes, and the loop stops as soon as a line closes
    // the connection, so nothing after a bad line is acted on.
    while (!m_closing && m_socket->bytesAvailable() > 0) {
        const QList<QByteArray> lines = m_reader.feed(m_socket->read(Companion::maxCompanionLine));
        if (m_reader.broken()) {
            close(QStringLiteral("it sent a line longer than %1 bytes").arg(Companion::maxCompanionLine));
            return;
        }
        for (const QByteArray& line : lines) {
            const std::optional<Companion::CompanionMessage> message = Companion::parseCompanionLine(line);
            if (!message) {
                close(QStringLiteral("it sent something that is not a message"));
                return;
            }
            using Kind = Companion::CompanionMessage::Kind;
            // Results and action requests are passed on even when no warning is awaited; only the
            // shown and unshown answers depend on m_awaited.
            if (message->kind == Kind::Result) {
                Q_EMIT resultReceived(*message, this);
                continue;
            }
            if (message->kind == Kind::Postpone || message->kind == Kind::Cancel) {
                Q_EMIT actionAsked(*message, this);
                continue;
            }
            // Only the answer to the warning awaited is logged: a companion cannot fill the log with old ones.
            if (m_awaited == 0 || message->id != m_awaited)
                continue;
            // Clearing the wait means a repeated answer to the same warning is dropped by the test
            // above.
            m_answerTimer.stop();
            m_awaited = 0;
            m_log.write(message->kind == Kind::Shown
                            ? QStringLiteral("warning %1 was handed to the notification service of %2")
                                  .arg(message->id)
                                  .arg(m_who)
                            : QStringLiteral("warning %1 could not be shown to %2 (no notification service in the "
                                             "session)")
                                  .arg(message->id)
                                  .arg(m_who),
                        CompanionLogNames::source(m_who));
        }
    }
}
