#include "server/ClientSession.h"

#include "platform/AnsiCodec.h"
#include "protocol/Reply.h"
#include "server/CommandHandler.h"
#include "server/ConnectionEnd.h"
#include "server/ServerLog.h"

#include <QScopedValueRollback>
#include <QTcpSocket>
#include <QTimer>

namespace {

// Read in pieces of this size, so that the replies to one piece cannot pile up far beyond maxUnsentBytes.
constexpr qint64 readChunk = 4096;
// Leaves room in a log line for the reply, which says what became of the message.
constexpr qsizetype loggedMessageLength = 120;

// A reply is one line whatever it quotes.
QString oneLine(QString text) {
    for (QChar& c : text) {
        if (c.unicode() < 0x20)
            c = u' ';
    }
    return text;
}

} // namespace

ClientSession::ClientSession(QTcpSocket* socket, CommandHandler& handler, const AnsiCodec& codec, ServerLog& log,
                             std::chrono::milliseconds idleTimeout, QObject* parent, const QString& account)
    : QObject(parent)
    , m_socket(socket)
    , m_handler(handler)
    , m_codec(codec)
    , m_log(log)
    , m_parser(codec)
    , m_peerName(socket->peerAddress().toString() + u':' + QString::number(socket->peerPort())) {
    m_socket->setParent(this);
    // Beyond this the socket leaves data in the system, so TCP slows the client down while we do not read.
    m_socket->setReadBufferSize(4 * readChunk);
    connect(m_socket, &QTcpSocket::readyRead, this, &ClientSession::readMessages);
    connect(m_socket, &QTcpSocket::bytesWritten, this, &ClientSession::readMessages);
    connect(m_socket, &QTcpSocket::disconnected, this, [this] {
        m_log.endSource(m_peerName);
        m_log.write(m_peerName + QStringLiteral(" disconnected"));
        Q_EMIT finished(this);
        deleteLater();
    });
    m_idleTimer.setSingleShot(true);
    m_idleTimer.setInterval(idleTimeout);
    connect(&m_idleTimer, &QTimer::timeout, this, &ClientSession::idleTimeoutPassed);
    m_idleTimer.start();
    m_log.write(m_peerName + QStringLiteral(" connected") +
                (account.isEmpty() ? QString() : QStringLiteral(" (%1)").arg(account)));
    // Bytes may have arrived before this session was made.
    QTimer::singleShot(0, this, &ClientSession::readMessages);
}

void ClientSession::readMessages() {
    // Writing a reply may report bytes written at once, which calls this again: the loop below goes on instead, so
    // that messages are handled one after the other, in the order they came.
    if (m_reading)
        return;
    const QScopedValueRollback reading(m_reading, true);
    while (!m_cutOff && m_replies.isEmpty() && m_socket->bytesAvailable() > 0 &&
           m_socket->bytesToWrite() < maxUnsentBytes) {
        for (const Commands::Message& message : m_parser.feed(m_socket->read(readChunk))) {
            const quint64 serial = ++m_messages;
            m_replies.append({serial, ServerLog::shortened(oneLine(message.text), loggedMessageLength), std::nullopt});
            m_handler.handle(message, this, this, [this, serial](const QString& answer) { answered(serial, answer); });
        }
        if (!sendReadyReplies())
            return; // read on when the reply that waits has come
        if (m_parser.broken()) {
            cutOff();
            return;
        }
        // A message begun after the connection went idle has the idle timeout to be completed too.
        if (m_parser.inMessage() && !m_idleTimer.isActive())
            m_idleTimer.start();
    }
}

void ClientSession::answered(quint64 serial, const QString& answer) {
    for (Slot& slot : m_replies) {
        if (slot.serial == serial) {
            slot.answer = oneLine(answer);
            break;
        }
    }
    // A reply given at once is sent by the loop that read its message; one that came later lets the connection be
    // read again.
    if (m_reading)
        return;
    bool allSent = false;
    {
        const QScopedValueRollback reading(m_reading, true);
        allSent = sendReadyReplies();
    }
    if (allSent) {
        if (m_parser.broken())
            cutOff();
        else
            readMessages();
    }
}

bool ClientSession::sendReadyReplies() {
    while (!m_replies.isEmpty() && m_replies.constFirst().answer) {
        const Slot slot = m_replies.takeFirst();
        const QString& answer = *slot.answer;
        // Only a message the server takes keeps a connection from being idle: refused ones sent again and
        // again must not hold a place for good.
        if (!Commands::isRefusal(answer)) {
            m_idle = false;
            m_idleTimer.start();
        }
        // One line per exchange, so that a repeated message repeats a line and the log counts it.
        m_log.write(m_peerName + QStringLiteral(" < ") + slot.message + QStringLiteral(" > ") + answer, m_peerName);
        if (!m_cutOff)
            reply(answer);
    }
    return m_replies.isEmpty();
}

void ClientSession::reply(const QString& text) {
    m_socket->write(m_codec.encode(oneLine(text) + QStringLiteral("\r\n")));
    // Into the system at once: a client that closed its side after its command makes the socket see the end of
    // its input, and Qt then closes the whole connection, dropping whatever it still holds to write.
    m_socket->flush();
}

QString ClientSession::peerAddress() const {
    bool isV4 = false;
    const quint32 v4 = m_socket->peerAddress().toIPv4Address(&isV4);
    return isV4 ? QHostAddress(v4).toString() : m_socket->peerAddress().toString();
}

void ClientSession::tell(const QString& text) {
    if (m_cutOff)
        return;
    const QString line = oneLine(text);
    m_log.write(m_peerName + QStringLiteral(" > ") + line);
    reply(line);
}

QString ClientSession::idleTimeoutText() const {
    const qint64 ms = m_idleTimer.intervalAsDuration().count();
    return ms % 1000 == 0 ? QStringLiteral("%1 s").arg(ms / 1000) : QStringLiteral("%1 ms").arg(ms);
}

void ClientSession::idleTimeoutPassed() {
    if (!m_parser.inMessage()) {
        // A quiet connection stays: closing it would drop a window whose user is only thinking.
        m_idle = true;
        return;
    }
    const QString why = Commands::refusal(
        QStringLiteral("no complete message within %1; the connection is closed.").arg(idleTimeoutText()));
    m_log.write(m_peerName + QStringLiteral(" > ") + why, m_peerName);
    reply(why);
    cutOff();
}

void ClientSession::closeForRoom() {
    const QString why = Commands::refusal(
        QStringLiteral("idle for over %1 while another connection needed the place; the connection is "
                       "closed.")
            .arg(idleTimeoutText()));
    m_log.write(m_peerName + QStringLiteral(" > ") + why, m_peerName);
    reply(why);
    cutOff();
}

void ClientSession::cutOff() {
    m_cutOff = true;
    m_idleTimer.stop();
    m_log.write(m_peerName + QStringLiteral(" cut off"));
    endConnection(*m_socket, closingGraceMs);
}
