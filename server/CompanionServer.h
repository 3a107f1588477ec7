#pragma once

#include "link/CompanionProtocol.h"

#include <QList>
#include <QLocalServer>
#include <QObject>
#include <QString>

#include <optional>

class CompanionConnection;
class ServerLog;

// The local socket on which tarnveil-notify, the companion in each desktop session, listens for warnings. The socket
// is open to every local user (mode 0777, in a folder that anyone may enter), so the peer is checked instead: a
// companion must run as root, as the server's own user, or as a person's account (uid 1000 to 60000, Debian's range
// for people); system users and "nobody" are closed at once. A companion can do nothing but answer the current warning,
// and everything it asks is checked by whoever handles actionAsked().
class CompanionServer : public QObject {
    Q_OBJECT

public:
    static constexpr int maxCompanions = 32;
    static constexpr int maxCompanionsPerUser = 4;
    static constexpr uint firstPersonUid = 1000;
    static constexpr uint lastPersonUid = 60000;
    // A companion that has not said within this time whether it showed a warning is logged as silent.
    static constexpr int defaultAnswerTimeoutMs = 10000;

    explicit CompanionServer(ServerLog& log, QObject* parent = nullptr);
    ~CompanionServer() override;

    // Replaces a socket that a server before left behind. Throws Exception when it cannot listen there.
    void listen(const QString& path);
    QString path() const { return m_listener.fullServerName(); }
    int companionCount() const;
    // For companions that connect from now on.
    void setAnswerTimeout(int ms) { m_answerTimeoutMs = ms; }

    // Tells every companion, and every one that connects until withdraw(), of the warning.
    void announce(const Companion::Warning& warning);
    void withdraw();
    std::optional<Companion::Warning> current() const { return m_current; }

    // "uid 1000 (alice)": who a companion runs as, for the log.
    static QString userText(uint uid);
    // "companion of uid 1000 (alice)": the source whose budget the log counts a companion's lines against. The
    // companions of one user share it.
    static QString logSource(const QString& who) { return QStringLiteral("companion of ") + who; }

Q_SIGNALS:
    // A companion relays what the person at the computer asked for (kind Postpone or Cancel). who: userText().
    void actionAsked(const Companion::CompanionMessage& message, const QString& who);

private:
    void acceptConnections();
    bool mayConnect(uint uid) const;
    int connectionsOf(uint uid) const;

    ServerLog& m_log;
    QLocalServer m_listener;
    QList<CompanionConnection*> m_connections;
    std::optional<Companion::Warning> m_current;
    int m_answerTimeoutMs = defaultAnswerTimeoutMs;
};
