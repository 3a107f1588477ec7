/*
 * Runs a private dbus-daemon with python3-dbusmock's logind template on it, and talks to both
 * through a named connection of this process. The constructor works in a fixed order: it finds the
 * tools, starts the bus, reads the bus address from the daemon's first line of output, connects,
 * starts the mock with DBUS_SYSTEM_BUS_ADDRESS pointing at that bus, and waits until the login1
 * name appears. Each step that fails stores its reason in m_why and stops, so isRunning() is true
 * only when every step worked. All later methods send D-Bus calls through connection(). They use
 * the mock's own interface to add a property and methods and to read back recorded calls, and
 * org.freedesktop.DBus.Properties to get and set ScheduledShutdown. The destructor disconnects
 * first and then kills the mock and the bus.
 */
#include "support/LogindShutdownStandIn.h"

#include <QDBusArgument>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QStandardPaths>
#include <QTest>

#include <csignal>

namespace {

const QString mockPath = QStringLiteral("/org/freedesktop/login1");
const QString mockInterface = QStringLiteral("org.freedesktop.DBus.Mock");
constexpr int startTimeoutMs = 20000;

// A (st) structure in a variant, as logind's ScheduledShutdown is.
QDBusVariant scheduleValue(const QString& type, quint64 usec) {
    // Builds the "(st)" structure inside a variant, so Properties.Set and AddProperty receive it
    // with the same signature that logind uses.
    QDBusArgument structure;
    structure.beginStructure();
    // The cast to qulonglong makes the number marshal as "t" (uint64).
    structure << type << qulonglong(usec);
    structure.endStructure();
    return QDBusVariant(QVariant::fromValue(structure));
}

// The code of the added methods, run by the stand-in (Python, with dbus imported and the call's args). The property is
// set in place: the mock's UpdateProperties cannot announce a structure.
QString scheduleCode(const QString& refusal) {
    QString code;
    // The raise comes first, so when a refusal is given the rest of the code never runs and every
    // call answers with that error name.
    if (!refusal.isEmpty())
        code += QStringLiteral("raise dbus.exceptions.DBusException('Access denied', name='%1')\n").arg(refusal);
    // "dry-" is four characters, so args[0][4:] turns "dry-reboot" into "reboot"; a type without
    // the prefix is stored unchanged.
    return code +
           QStringLiteral("kind = args[0][4:] if args[0].startswith('dry-') else args[0]\n"
                          "self.props['%1']['ScheduledShutdown'] = dbus.Struct((kind, args[1]), signature='st')\n")
               .arg(LogindShutdownStandIn::managerInterface);
}

QString cancelCode(const QString& refusal) {
    QString code;
    if (!refusal.isEmpty())
        code += QStringLiteral("raise dbus.exceptions.DBusException('Access denied', name='%1')\n").arg(refusal);
    // The return value is whether a type was set at all, because an empty string is false in
    // Python. The property is then reset to ("", 0), the value that means nothing is scheduled.
    return code +
           QStringLiteral("ret = bool(self.Get('%1', 'ScheduledShutdown')[0])\n"
                          "self.props['%1']['ScheduledShutdown'] = dbus.Struct(('', dbus.UInt64(0)), signature='st')\n")
               .arg(LogindShutdownStandIn::managerInterface);
}

} // namespace

LogindShutdownStandIn::LogindShutdownStandIn() {
    const QString daemon = QStandardPaths::findExecutable(QStringLiteral("dbus-daemon"));
    // Debian's own Python, which has the package's module, before any other on the PATH.
    QString python = QStandardPaths::findExecutable(QStringLiteral("python3"), {QStringLiteral("/usr/bin")});
    if (python.isEmpty())
        python = QStandardPaths::findExecutable(QStringLiteral("python3"));
    if (daemon.isEmpty() || python.isEmpty()) {
        m_why = QStringLiteral("dbus-daemon or python3 is missing (scripts/setup installs dbus and python3-dbusmock)");
        return;
    }
    // A session bus's configuration serves as the system bus: the programs under test only need to reach logind.
    m_bus.start(daemon, {QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--print-address=1")});
    // The wait also ends when the daemon exits. In that case, as on a time-out, the address stays
    // empty and the next check records the daemon's stderr.
    if (QTest::qWaitFor([&] { return m_bus.canReadLine() || m_bus.state() == QProcess::NotRunning; }, startTimeoutMs))
        m_address = QString::fromLatin1(m_bus.readLine()).trimmed();
    if (m_address.isEmpty()) {
        m_why = QStringLiteral("dbus-daemon could not start: ") + QString::fromLocal8Bit(m_bus.readAllStandardError());
        return;
    }
    m_connectionName = QStringLiteral("logind-stand-in-%1").arg(quintptr(this));
    const QDBusConnection bus = QDBusConnection::connectToBus(m_address, m_connectionName);
    if (!bus.isConnected()) {
        m_why = QStringLiteral("cannot connect to the test's bus: ") + bus.lastError().message();
        return;
    }

    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Only the system bus address is changed, matching the --system option given to dbusmock
    // below.
    environment.insert(QStringLiteral("DBUS_SYSTEM_BUS_ADDRESS"), m_address);
    m_logind.setProcessEnvironment(environment);
    m_logind.start(python, {QStringLiteral("-m"), QStringLiteral("dbusmock"), QStringLiteral("--system"),
                            QStringLiteral("--template"), QStringLiteral("logind")});
    // The second check separates the two ways the wait can end: a registered name, or a mock
    // process that exited without registering.
    if (!QTest::qWaitFor(
            [&] {
                return bus.interface()->isServiceRegistered(service).value() ||
                       m_logind.state() == QProcess::NotRunning;
            },
            startTimeoutMs) ||
        !bus.interface()->isServiceRegistered(service).value())
        m_why = QStringLiteral("the logind stand-in (python3-dbusmock) did not start: ") +
                QString::fromLocal8Bit(m_logind.readAllStandardError()).trimmed();
}

LogindShutdownStandIn::~LogindShutdownStandIn() {
    // The name is still empty when the constructor stopped before connecting, and then there is
    // nothing to disconnect.
    if (!m_connectionName.isEmpty())
        QDBusConnection::disconnectFromBus(m_connectionName);
    // The mock is ended before the bus it is connected to.
    for (QProcess* process : {&m_logind, &m_bus}) {
        if (process->state() != QProcess::NotRunning) {
            process->kill(); // also ends a suspended process
            process->waitForFinished(startTimeoutMs);
        }
    }
}

QDBusConnection LogindShutdownStandIn::connection() const {
    return QDBusConnection(m_connectionName);
}

bool LogindShutdownStandIn::callMock(const QString& method, const QVariantList& arguments) const {
    // Every call goes to the mock's own interface on the manager object. Only a normal reply
    // counts as success; an error is also logged with its message.
    QDBusMessage message = QDBusMessage::createMethodCall(service, mockPath, mockInterface, method);
    message.setArguments(arguments);
    const QDBusMessage reply = connection().call(message);
    if (reply.type() != QDBusMessage::ReplyMessage)
        qWarning("logind stand-in: %s failed: %s", qPrintable(method), qPrintable(reply.errorMessage()));
    return reply.type() == QDBusMessage::ReplyMessage;
}

bool LogindShutdownStandIn::addScheduledShutdown(const QString& refusal) {
    // The && chain stops at the first failed call. The property is added first, with ("", 0),
    // before the two methods that change it. ScheduleShutdown takes "st" and returns nothing;
    // CancelScheduledShutdown takes nothing and returns "b".
    return callMock(QStringLiteral("AddProperty"), {managerInterface, QStringLiteral("ScheduledShutdown"),
                                                    QVariant::fromValue(scheduleValue(QString(), 0))}) &&
           callMock(QStringLiteral("AddMethod"), {managerInterface, QStringLiteral("ScheduleShutdown"),
                                                  QStringLiteral("st"), QString(), scheduleCode(refusal)}) &&
           callMock(QStringLiteral("AddMethod"), {managerInterface, QStringLiteral("CancelScheduledShutdown"),
                                                  QString(), QStringLiteral("b"), cancelCode(refusal)});
}

bool LogindShutdownStandIn::setScheduledShutdown(const QString& type, quint64 usec) {
    // This goes through the standard Properties interface rather than the mock's methods, so
    // neither added method runs here.
    QDBusMessage message = QDBusMessage::createMethodCall(
        service, mockPath, QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Set"));
    message.setArguments(
        {managerInterface, QStringLiteral("ScheduledShutdown"), QVariant::fromValue(scheduleValue(type, usec))});
    return connection().call(message).type() == QDBusMessage::ReplyMessage;
}

std::pair<QString, quint64> LogindShutdownStandIn::scheduledShutdown() const {
    QDBusMessage message = QDBusMessage::createMethodCall(
        service, mockPath, QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
    message.setArguments({managerInterface, QStringLiteral("ScheduledShutdown")});
    const QDBusMessage reply = connection().call(message);
    // When the reply is an error, the result is an empty type and 0.
    if (reply.type() != QDBusMessage::ReplyMessage)
        return {};
    // The Get reply holds a variant that wraps the structure, so it is unwrapped twice before the
    // (st) fields can be read.
    const QDBusArgument value =
        qvariant_cast<QDBusVariant>(reply.arguments().value(0)).variant().value<QDBusArgument>();
    QString type;
    qulonglong usec = 0;
    value.beginStructure();
    value >> type >> usec;
    value.endStructure();
    return {type, usec};
}

// Returns an empty list when the call fails; otherwise it parses the a(tav) reply entry by entry.
QList<QVariantList> LogindShutdownStandIn::calls(const QString& method) const {
    QDBusMessage message =
        QDBusMessage::createMethodCall(service, mockPath, mockInterface, QStringLiteral("GetMethodCalls"));
    message.setArguments({method});
    const QDBusMessage reply = connection().call(message);
    QList<QVariantList> calls;
    if (reply.type() != QDBusMessage::ReplyMessage)
        return calls;
    // a(tav): when, and the arguments
    const QDBusArgument list = reply.arguments().value(0).value<QDBusArgument>();
    list.beginArray();
    while (!list.atEnd()) {
        qulonglong when = 0;
        QVariantList arguments;
        list.beginStructure();
        // The call's time is read only to move past it; it is not returned.
        list >> when;
        list.beginArray();
        while (!list.atEnd()) {
            QDBusVariant argument;
            list >> argument;
            arguments.append(argument.variant());
        }
        list.endArray();
        list.endStructure();
        calls.append(arguments);
    }
    list.endArray();
    return calls;
}

// After the process ends, this waits up to 20 s for the name to leave the bus. The result of that
// wait is discarded, so a caller gets no sign of a time-out.
void LogindShutdownStandIn::stopLogind() {
    m_logind.kill();
    m_logind.waitForFinished(startTimeoutMs);
    static_cast<void>(QTest::qWaitFor([&] { return !connection().interface()->isServiceRegistered(service).value(); },
                                      startTimeoutMs));
}

// SIGSTOP leaves the process and its name on the bus but stops it from answering. The destructor's
// kill ends it even while it is suspended.
void LogindShutdownStandIn::hangLogind() {
    ::kill(pid_t(m_logind.processId()), SIGSTOP);
}
