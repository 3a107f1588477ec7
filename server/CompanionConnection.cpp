#include "server/CompanionConnection.h"

#include "server/CompanionServer.h"
#include "server/ServerLog.h"

#include <QLocalSocket>

CompanionConnection::CompanionConnection(QLocalSocket* socket, uint uid, int answerTimeoutMs, ServerLog& log,
                                         QObject* parent)
    : QObject(parent)
    , m_socket(socket)
    , m_uid(uid)
    , m_who(CompanionServer::userText(uid))
    , m_log(log) {
    m_socket->setParent(this);
    // Beyond this the socket leaves data in the system: a companion that floods is read no faster than its lines.
    m_socket->setReadBufferSize(4 * Companion::maxCompanionLine);
    connect(m_socket, &QLocalSocket::readyRead, this, &CompanionConnection::readLines);
    connect(m_socket, &QLocalSocket::disconnected, this, [this] {
        m_log.endSource(CompanionServer::logSource(m_who));
        m_log.write(QStringLiteral("companion of %1 disconnected").arg(m_who));
        m_closing = true;
        Q_EMIT finished(this);
        deleteLater();
    });
    m_answerTimer.setSingleShot(true);
    m_answerTimer.setInterval(answerTimeoutMs);
    connect(&m_answerTimer, &QTimer::timeout, this, [this] {
        m_log.write(QStringLiteral("warning %1: the companion of %2 did not say whether it showed it")
                        .arg(m_awaited)
                        .arg(m_who));
        m_awaited = 0;
    });
    m_log.write(QStringLiteral("companion of %1 connected").arg(m_who));
}

void CompanionConnection::send(const Companion::ServerMessage& message) {
    if (m_closing)
        return;
    if (m_socket->bytesToWrite() > maxUnsentBytes) {
        close(QStringLiteral("it does not read its warnings"));
        return;
    }
    m_socket->write(Companion::encode(message));
    if (message.kind == Companion::ServerMessage::Kind::Warn) {
        m_awaited = message.warning.id;
        m_answerTimer.start();
    } else if (message.warning.id == m_awaited) {
        m_awaited = 0;
        m_answerTimer.stop();
    }
}

void CompanionConnection::close(const QString& why) {
    if (m_closing)
        return;
    m_closing = true;
    m_answerTimer.stop();
    m_log.write(QStringLiteral("companion of %1 closed: %2").arg(m_who, why));
    m_socket->abort();
}

void CompanionConnection::readLines() {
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
            if (message->kind == Kind::Postpone || message->kind == Kind::Cancel) {
                Q_EMIT actionAsked(*message, m_who);
                continue;
            }
            // Only the answer to the warning awaited is logged: a companion cannot fill the log with old ones.
            if (m_awaited == 0 || message->id != m_awaited)
                continue;
            m_answerTimer.stop();
            m_awaited = 0;
            m_log.write(message->kind == Kind::Shown
                            ? QStringLiteral("warning %1 is shown to %2").arg(message->id).arg(m_who)
                            : QStringLiteral("warning %1 could not be shown to %2 (no notification service in the "
                                             "session)")
                                  .arg(message->id)
                                  .arg(m_who),
                        CompanionServer::logSource(m_who));
        }
    }
}
