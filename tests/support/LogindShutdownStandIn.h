#pragma once

#include <QDBusConnection>
#include <QList>
#include <QProcess>
#include <QString>
#include <QVariantList>

// logind for a test: python3-dbusmock's "logind" template (package python3-dbusmock) on a private bus that the test
// starts (dbus-daemon, package dbus), which the programs under test take for the system bus (address(), for
// DBUS_SYSTEM_BUS_ADDRESS, or connection() in this process). Never the machine's own buses or logind.
//
// Every method of the stand-in records its calls, which calls() reads back. What the template lacks is added on
// request, as logind has it.
class LogindShutdownStandIn {
public:
    static inline const QString service = QStringLiteral("org.freedesktop.login1");
    static inline const QString managerInterface = QStringLiteral("org.freedesktop.login1.Manager");

    // Starts the bus and logind on it; why() says why when either cannot start (the test then skips).
    LogindShutdownStandIn();
    ~LogindShutdownStandIn();
    LogindShutdownStandIn(const LogindShutdownStandIn&) = delete;
    LogindShutdownStandIn& operator=(const LogindShutdownStandIn&) = delete;

    bool isRunning() const { return m_why.isEmpty(); }
    const QString& why() const { return m_why; }
    const QString& address() const { return m_address; }
    // This process's own connection to the bus.
    QDBusConnection connection() const;

    // The scheduled shut-down, which the template lacks: ScheduleShutdown(s type, t usec), CancelScheduledShutdown()
    // -> b and the property ScheduledShutdown (st), ("", 0) while none is scheduled. As logind does, the property
    // gives the type without "dry-". refusal: a D-Bus error name that both methods answer with instead
    // ("org.freedesktop.DBus.Error.AccessDenied", as logind does when polkit says no); empty: they do their work.
    bool addScheduledShutdown(const QString& refusal = {});
    // Sets the scheduled shut-down as someone else would (`shutdown -r +30`), without a recorded call.
    bool setScheduledShutdown(const QString& type, quint64 usec);
    // The property ScheduledShutdown; an empty type when it cannot be read.
    std::pair<QString, quint64> scheduledShutdown() const;

    // The arguments of each call of the method so far, oldest first.
    QList<QVariantList> calls(const QString& method) const;

    // logind leaves the bus (ends); the bus stays.
    void stopLogind();
    // logind stops answering (it is suspended) until it is stopped or the stand-in ends.
    void hangLogind();

private:
    bool callMock(const QString& method, const QVariantList& arguments) const;

    QProcess m_bus;
    QProcess m_logind;
    QString m_address;
    QString m_connectionName;
    QString m_why;
};
