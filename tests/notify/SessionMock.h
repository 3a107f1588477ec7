#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>

// A desktop interface on a test's private session bus: python3-dbusmock serving one name, object and interface, to
// which the test adds the methods it needs (the mock's AddMethod). It records every call.
class SessionMock {
public:
    // Starts the mock on the bus at busAddress; isReady() says whether it came up.
    SessionMock(const QString& busAddress, const QString& name, const QString& path, const QString& interface);
    ~SessionMock();
    SessionMock(const SessionMock&) = delete;
    SessionMock& operator=(const SessionMock&) = delete;

    bool isReady() const { return m_why.isEmpty(); }
    const QString& why() const { return m_why; }
    // code: python, as AddMethod takes it ("ret = True", "raise dbus.exceptions.DBusException(...)").
    bool addMethod(const QString& method, const QString& inSignature, const QString& outSignature, const QString& code);
    // The calls so far, each as "Method(argument, argument)".
    QStringList calls();

private:
    QProcess m_mock;
    QString m_connection;
    QString m_name;
    QString m_path;
    QString m_interface;
    QString m_why;
};
