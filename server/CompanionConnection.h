#pragma once

#include "link/CompanionProtocol.h"

#include <QObject>
#include <QString>
#include <QTimer>

class QLocalSocket;
class ServerLog;

// One companion on the local socket. It reads at most a line at a time of Companion::maxCompanionLine bytes; a
// companion that sends anything but a message, or that does not read what it is sent, is closed. Shown and unshown
// answers are logged here; postpone and cancel go on as actionAsked().
class CompanionConnection : public QObject {
    Q_OBJECT

public:
    // Warnings that have not gone out yet beyond this size close the connection.
    static constexpr qint64 maxUnsentBytes = 4096;

    // Takes over the socket. uid: the peer's, from its credentials. answerTimeoutMs: how long it may take to say
    // whether it showed a warning before the log says that it did not.
    CompanionConnection(QLocalSocket* socket, uint uid, int answerTimeoutMs, ServerLog& log, QObject* parent = nullptr);

    uint uid() const { return m_uid; }
    const QString& who() const { return m_who; }
    bool isClosing() const { return m_closing; }
    void send(const Companion::ServerMessage& message);
    void close(const QString& why);

Q_SIGNALS:
    void actionAsked(const Companion::CompanionMessage& message, const QString& who);
    // The connection has closed; it deletes itself afterwards.
    void finished(CompanionConnection* connection);

private:
    void readLines();

    QLocalSocket* m_socket;
    uint m_uid;
    QString m_who;
    ServerLog& m_log;
    Companion::LineReader m_reader{Companion::maxCompanionLine};
    QTimer m_answerTimer; // runs from a warning until the companion says whether it showed it
    quint64 m_awaited = 0;
    bool m_closing = false;
};
