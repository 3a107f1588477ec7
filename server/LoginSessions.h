#pragma once

#include "server/LoginSession.h"

#include <QDBusConnection>
#include <QObject>

#include <functional>

// Asks logind (org.freedesktop.login1 on the system bus) which login session a process is in, and what that session
// is: Manager.GetSessionByPID, then the properties of the session it names. Every question is asynchronous and
// bounded in time, so the server goes on serving while logind is slow or away, and a question that fails or is not
// answered in time comes back as Lookup::Unavailable.
class LoginSessions : public QObject {
    Q_OBJECT

public:
    // For the whole lookup, both calls.
    static constexpr int defaultTimeoutMs = 2000;

    // bus: the system bus, or a stand-in of a test's own. One that is not connected answers every lookup with
    // Unavailable.
    explicit LoginSessions(QDBusConnection bus, QObject* parent = nullptr);

    void setTimeout(int ms) { m_timeoutMs = ms; }
    bool isBusConnected() const { return m_bus.isConnected(); }

    using Answer = std::function<void(const LoginSession&)>;
    // Calls answer once, from the event loop, never within this call; never if context is destroyed before.
    void lookUp(quint64 pid, QObject* context, Answer answer);
    // The session of the person at the computer: the active local graphical session on a seat (atComputer() and
    // active), seat0's where several seats have one. Answers as lookUp() does, with Lookup::NoSession when nobody is
    // logged in at the computer. Manager.ListSessions, then the properties of each of at most maxListedSessions.
    void findActiveAtComputer(QObject* context, Answer answer);

    static constexpr int maxListedSessions = 64;

private:
    QDBusConnection m_bus;
    int m_timeoutMs = defaultTimeoutMs;
};
