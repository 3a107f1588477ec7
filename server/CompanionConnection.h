#pragma once

#include "protocol/CompanionProtocol.h"
#include "server/LoginSession.h"

#include <QObject>
#include <QString>
#include <QTimer>

class QLocalSocket;
class ServerLog;

// One companion on the local socket, with the process and the login session it connected from. It reads at most a
// line at a time of Companion::maxCompanionLine bytes; a companion that sends anything but a message, or that does
// not read what it is sent, is closed. Shown and unshown answers are logged here; postpone and cancel go on as
// actionAsked(), the results of session actions as resultReceived().
class CompanionConnection : public QObject {
    Q_OBJECT

public:
    // Warnings that have not gone out yet beyond this size close the connection.
    static constexpr qint64 maxUnsentBytes = 4096;
    // Beyond this the socket leaves data in the system: a companion that floods is read no faster than its lines.
    static constexpr qint64 readBufferSize = 4 * Companion::maxCompanionLine;

    // The peer's process, from its socket's credentials.
    struct Peer {
        uint uid = 0;
        quint64 pid = 0;
    };

    // Takes over the socket. session: what logind said of the peer's process when it connected (found and at the
    // computer, or Unavailable). answerTimeoutMs: how long it may take to say whether it showed a warning before the
    // log says that it did not.
    CompanionConnection(QLocalSocket* socket, Peer peer, LoginSession session, int answerTimeoutMs, ServerLog& log,
                        QObject* parent = nullptr);

    uint uid() const { return m_peer.uid; }
    quint64 pid() const { return m_peer.pid; }
    const LoginSession& session() const { return m_session; }
    // Whether logind named its session when it connected; companions whose session it could not tell share places.
    bool sessionTold() const { return m_session.lookup == LoginSession::Lookup::Found; }
    // "uid 1000 (alice) in session c2", "uid 1000 (alice) in an unknown session".
    const QString& who() const { return m_who; }
    bool isClosing() const { return m_closing; }
    void send(const Companion::ServerMessage& message);
    void close(const QString& why);

    // Set while one of its requests is being checked with logind: it has one at a time.
    bool isBeingChecked() const { return m_beingChecked; }
    void setBeingChecked(bool checked) { m_beingChecked = checked; }

Q_SIGNALS:
    void actionAsked(const Companion::CompanionMessage& message, CompanionConnection* from);
    // What became of a session action it was handed (kind Result).
    void resultReceived(const Companion::CompanionMessage& message, CompanionConnection* from);
    // The connection has closed; it deletes itself afterwards.
    void finished(CompanionConnection* connection);

private:
    void readLines();

    QLocalSocket* m_socket;
    Peer m_peer;
    LoginSession m_session;
    QString m_who;
    ServerLog& m_log;
    Companion::LineReader m_reader{Companion::maxCompanionLine};
    QTimer m_answerTimer; // runs from a warning until the companion says whether it showed it
    quint64 m_awaited = 0;
    bool m_closing = false;
    bool m_beingChecked = false;
};
