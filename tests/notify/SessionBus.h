#pragma once

#include <QProcess>
#include <QString>

// A private D-Bus session bus (dbus-daemon from the package dbus) for one test program.
class SessionBus {
public:
    // Starts dbus-daemon; address() stays empty and why() says why when it cannot start.
    SessionBus();
    ~SessionBus();

    const QString& address() const { return m_address; }
    const QString& why() const { return m_why; }

private:
    QProcess m_daemon;
    QString m_address;
    QString m_why;
};
