#pragma once

#include <QDBusConnection>
#include <QHash>
#include <QProcess>
#include <QString>

// A private system bus with a stand-in for logind on it: python3-dbusmock's logind template (the Debian package
// python3-dbusmock) on a dbus-daemon of the test's own, never the machine's buses. The programs under test reach it
// through address(): as DBUS_SYSTEM_BUS_ADDRESS in their environment, or through a connection that the test makes
// (QDBusConnection::connectToBus). The template lacks Manager.GetSessionByPID; the stand-in adds it, answering for the
// processes that the test assigns to its sessions and with logind's NoSessionForPID error for any other.
//
// Every call waits for the stand-in's answer and returns whether it worked; lastError() says why not.
class LogindStandIn {
public:
    struct Session {
        QString id = QStringLiteral("c1"); // letters, digits and "_"
        uint uid = 1000;
        QString user = QStringLiteral("alice");
        QString seat = QStringLiteral("seat0"); // empty: none
        QString type = QStringLiteral("x11");
        QString sessionClass = QStringLiteral("user");
        bool remote = false;
        bool active = true;
    };

    // Starts the bus and the stand-in; isReady() tells whether both run, and why() why not.
    LogindStandIn();
    ~LogindStandIn();
    LogindStandIn(const LogindStandIn&) = delete;
    LogindStandIn& operator=(const LogindStandIn&) = delete;

    bool isReady() const { return m_why.isEmpty(); }
    const QString& why() const { return m_why; }
    const QString& address() const { return m_address; }
    const QString& lastError() const { return m_lastError; }

    bool addSession(const Session& session);
    bool setActive(const QString& sessionId, bool active);
    // GetSessionByPID(pid) names the session from now on.
    bool assign(qint64 pid, const QString& sessionId);
    // Replaces a method of the session's object with python code, as the mock's AddMethod takes it.
    bool addSessionMethod(const QString& sessionId, const QString& method, const QString& code);
    // The methods called on the session's object since it was made, "Lock", "Terminate", in order.
    QStringList sessionCalls(const QString& sessionId);
    // No sessions and no processes assigned; a stand-in that was stopped or frozen runs and answers again.
    bool reset();
    // logind leaves the bus: every question fails at once, as on a computer without it.
    bool stopLogind();
    // logind stays on the bus but answers nothing until thaw(): every question runs into its time-out.
    void freeze();
    void thaw();

private:
    bool startLogind();
    bool call(const QString& path, const QString& interface, const QString& method, const QVariantList& arguments);
    bool installGetSessionByPid();

    QProcess m_daemon;
    QProcess m_logind;
    QString m_python;
    QString m_address;
    QString m_connectionName;
    QHash<qint64, QString> m_sessionOfPid;
    bool m_frozen = false;
    QString m_why;
    QString m_lastError;
};
