#pragma once

#include "protocol/CommandParser.h"

#include <QObject>
#include <QString>
#include <QTimer>

#include <chrono>
#include <optional>

class AnsiCodec;
class CommandHandler;
class QTcpSocket;
class ServerLog;

// One client's connection: reads its messages as they arrive, answers each with one line (CR LF at the end, in
// the ANSI code page), and logs both. A client that sends something that is not a message, or an overlong one, is
// answered once and cut off, and so is one that dribbles a message slower than the idle timeout. One that sends no
// message the server takes for the idle timeout (nothing, or only refused ones) becomes idle: it stays open, as a
// window that waits for its user does, but the server closes it when its place is needed, so that idle connections
// cannot hold the server's places. A client that does not read its replies is not read either, until they have
// gone out: neither direction can grow without bound. Replies go out before the connection closes, also to a
// client that has closed its sending side after its command. A reply that waits (a session action waits for the
// companion that carries it out) holds back the replies after it, so that they go out in the order of the messages, and
// the connection is not read further until it has come.
class ClientSession : public QObject {
    Q_OBJECT

public:
    // Replies that have not gone out yet stop the reading at this size.
    static constexpr qint64 maxUnsentBytes = qint64{64} * 1024;
    // A connection that is cut off gets this long to take its last reply before it is dropped.
    static constexpr int closingGraceMs = 5000;

    static constexpr std::chrono::milliseconds defaultIdleTimeout = std::chrono::seconds(60);

    // Takes over the socket, which must be connected. account: who the peer is on this computer, for the log;
    // empty for a peer elsewhere.
    ClientSession(QTcpSocket* socket, CommandHandler& handler, const AnsiCodec& codec, ServerLog& log,
                  std::chrono::milliseconds idleTimeout = defaultIdleTimeout, QObject* parent = nullptr,
                  const QString& account = QString());

    QTcpSocket* socket() const { return m_socket; }
    // No message that the server took has arrived for the idle timeout, and no message is half read.
    bool isIdle() const { return m_idle && !m_cutOff && m_replies.isEmpty(); }
    // Being closed: it no longer counts as one of its peer's connections.
    bool isClosing() const { return m_cutOff; }
    // Closes an idle connection whose place another connection needs.
    void closeForRoom();
    // "address:port" of the client, for the log.
    const QString& peerName() const { return m_peerName; }
    // The client's address alone, as the allow-list names it.
    QString peerAddress() const;
    // Sends the client one more reply line, unasked (a schedule it set was postponed or cancelled), and logs it.
    void tell(const QString& text);

Q_SIGNALS:
    // The connection has closed; the session deletes itself afterwards.
    void finished(ClientSession* session);

private:
    // A message's reply, in the order of the messages; answer is set once the handler has given it.
    struct Slot {
        quint64 serial = 0;
        QString message; // as the log shows it
        std::optional<QString> answer;
    };

    void readMessages();
    void answered(quint64 serial, const QString& answer);
    // Sends the replies that are ready, up to the first that waits; true when none waits.
    bool sendReadyReplies();
    void reply(const QString& text);
    void idleTimeoutPassed();
    QString idleTimeoutText() const;
    void cutOff();

    QTcpSocket* m_socket;
    CommandHandler& m_handler;
    const AnsiCodec& m_codec;
    ServerLog& m_log;
    Commands::CommandParser m_parser;
    QString m_peerName;
    QTimer m_idleTimer; // restarted by every message the server takes
    QList<Slot> m_replies;
    quint64 m_messages = 0;
    bool m_cutOff = false;
    bool m_idle = false;
    bool m_reading = false;
};
