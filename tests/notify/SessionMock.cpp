/*
 * Runs python3-dbusmock as a child process on a private bus and talks to it through a named Qt
 * D-Bus connection of its own. The constructor connects, starts the mock and waits for its name to
 * appear on the bus; m_why stays empty only when all of that worked. addMethod and calls go
 * through the mock interface, AddMethod to define a method and GetCalls to read back what was
 * called. The destructor kills the mock, then drops the connection.
 */
#include "SessionMock.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QStandardPaths>
#include <QTest>

namespace {

constexpr int waitMs = 20000;
const QString mockInterface = QStringLiteral("org.freedesktop.DBus.Mock");

// Unwraps a QDBusVariant, so that a variant argument prints its content. Booleans are spelled out
// as true or false.
QString argumentText(const QVariant& value) {
    const QVariant plain = value.canConvert<QDBusVariant>() ? value.value<QDBusVariant>().variant() : value;
    if (plain.typeId() == QMetaType::Bool)
        return plain.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    return plain.toString();
}

} // namespace

SessionMock::SessionMock(const QString& busAddress, const QString& name, const QString& path, const QString& interface)
    : m_name(name)
    , m_path(path)
    , m_interface(interface) {
    // The counter gives each instance a distinct connection name, "session mock 1", "session mock
    // 2" and so on. Two mocks in one program therefore never share or disconnect each other's
    // connection.
    static int instances = 0;
    m_connection = QStringLiteral("session mock %1").arg(++instances);
    const QDBusConnection bus = QDBusConnection::connectToBus(busAddress, m_connection);
    if (!bus.isConnected()) {
        m_why = QStringLiteral("cannot connect to the private session bus");
        return;
    }
    // python3 is looked for in /usr/bin first, then anywhere on the search path.
    QString python = QStandardPaths::findExecutable(QStringLiteral("python3"), {QStringLiteral("/usr/bin")});
    if (python.isEmpty())
        python = QStandardPaths::findExecutable(QStringLiteral("python3"));
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), busAddress);
    m_mock.setProcessEnvironment(environment);
    // The mock's standard output is discarded, while its errors go to the test's own standard
    // error.
    m_mock.setStandardOutputFile(QProcess::nullDevice());
    m_mock.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_mock.start(
        python, {QStringLiteral("-m"), QStringLiteral("dbusmock"), QStringLiteral("--session"), name, path, interface});
    QDBusConnectionInterface* names = bus.interface();
    // The wait ends when the name appears or the mock exits. The second check tells success apart
    // from a timeout or an early exit.
    if (!QTest::qWaitFor([&] { return names->isServiceRegistered(name) || m_mock.state() == QProcess::NotRunning; },
                         waitMs) ||
        !names->isServiceRegistered(name))
        m_why = QStringLiteral("python3-dbusmock did not come up as %1").arg(name);
}

SessionMock::~SessionMock() {
    if (m_mock.state() != QProcess::NotRunning) {
        m_mock.kill();
        m_mock.waitForFinished(waitMs);
    }
    QDBusConnection::disconnectFromBus(m_connection);
}

bool SessionMock::addMethod(const QString& method, const QString& inSignature, const QString& outSignature,
                            const QString& code) {
    QDBusMessage call = QDBusMessage::createMethodCall(m_name, m_path, mockInterface, QStringLiteral("AddMethod"));
    call << m_interface << method << inSignature << outSignature << code;
    // Only a method-return reply counts as success; an error reply or a timeout after 20 s gives
    // false.
    return QDBusConnection(m_connection).call(call, QDBus::Block, waitMs).type() == QDBusMessage::ReplyMessage;
}

QStringList SessionMock::calls() {
    const QDBusMessage reply =
        QDBusConnection(m_connection)
            .call(QDBusMessage::createMethodCall(m_name, m_path, mockInterface, QStringLiteral("GetCalls")),
                  QDBus::Block, waitMs);
    QStringList result;
    // On an error reply or a missing argument the list is empty.
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return result;
    // The reply is an array of structures, each holding a time, a method name and its arguments. A
    // call Reboot with the argument true becomes "Reboot(true)".
    const auto calls = reply.arguments().constFirst().value<QDBusArgument>();
    calls.beginArray();
    while (!calls.atEnd()) {
        quint64 time = 0;
        QString method;
        QVariantList arguments;
        calls.beginStructure();
        calls >> time >> method >> arguments;
        calls.endStructure();
        QStringList texts;
        for (const QVariant& argument : std::as_const(arguments))
            texts.append(argumentText(argument));
        result.append(method + u'(' + texts.join(QStringLiteral(", ")) + u')');
    }
    calls.endArray();
    return result;
}
