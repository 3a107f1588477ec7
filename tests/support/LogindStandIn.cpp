/*
 * Runs a private dbus-daemon with python3-dbusmock's logind template on it. It also gives the mock
 * a GetSessionByPID method, which it rebuilds from a table of assigned PIDs after every change.
 * The constructor checks that the tools exist and that the template module imports, starts the
 * bus, connects under a numbered name, starts the mock, and installs GetSessionByPID; any failure
 * is kept in m_why. Every later request goes through call(), which blocks for at most 20 s and
 * records an error reply in m_lastError. freeze() and thaw() suspend and resume the mock with
 * SIGSTOP and SIGCONT, and m_frozen keeps the two signals paired. reset() thaws the mock, restarts
 * it if it was stopped, and empties both the mock and the PID table.
 */
#include "LogindStandIn.h"

#include <QDBusArgument>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QStandardPaths>
#include <QTest>

#include <csignal>

namespace {

const QString service = QStringLiteral("org.freedesktop.login1");
const QString managerPath = QStringLiteral("/org/freedesktop/login1");
const QString mockInterface = QStringLiteral("org.freedesktop.DBus.Mock");
const QString sessionInterface = QStringLiteral("org.freedesktop.login1.Session");
constexpr int waitMs = 20000;

// For example, id "c1" gives "/org/freedesktop/login1/session/c1".
QString sessionPath(const QString& id) {
    return QStringLiteral("/org/freedesktop/login1/session/") + id;
}

} // namespace

// A session's Seat property: "(so)", its name and object ("" and "/" for none).
struct LogindSeatRef {
    QString id;
    QDBusObjectPath path;
};
// The metatype declaration lets QVariant hold the structure. Together with the registration in the
// constructor and the two operators below, this lets it be sent as "(so)".
Q_DECLARE_METATYPE(LogindSeatRef)

QDBusArgument& operator<<(QDBusArgument& argument, const LogindSeatRef& seat) {
    argument.beginStructure();
    argument << seat.id << seat.path;
    argument.endStructure();
    return argument;
}

const QDBusArgument& operator>>(const QDBusArgument& argument, LogindSeatRef& seat) {
    argument.beginStructure();
    argument >> seat.id >> seat.path;
    argument.endStructure();
    return argument;
}

LogindStandIn::LogindStandIn() {
    // This must run before addSession sends a Seat value, or the structure could not be
    // marshalled.
    qDBusRegisterMetaType<LogindSeatRef>();
    const QString daemon = QStandardPaths::findExecutable(QStringLiteral("dbus-daemon"));
    if (daemon.isEmpty()) {
        m_why = QStringLiteral("dbus-daemon is not installed (scripts/setup installs the package dbus)");
        return;
    }
    // Debian's python3, which has the package's module, before any other on the PATH.
    m_python = QStandardPaths::findExecutable(QStringLiteral("python3"), {QStringLiteral("/usr/bin")});
    if (m_python.isEmpty())
        m_python = QStandardPaths::findExecutable(QStringLiteral("python3"));
    // Any exit code other than 0, including a python3 that cannot start, is taken to mean the
    // module is missing.
    if (m_python.isEmpty() ||
        QProcess::execute(m_python, {QStringLiteral("-c"), QStringLiteral("import dbusmock.templates.logind")}) != 0) {
        m_why = QStringLiteral("python3-dbusmock is not installed (scripts/setup installs it)");
        return;
    }
    m_daemon.start(daemon,
                   {QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--print-address=1")});
    // The wait also ends if the daemon exits; the address then stays empty, and the check below
    // records the daemon's stderr.
    if (QTest::qWaitFor([&] { return m_daemon.canReadLine() || m_daemon.state() == QProcess::NotRunning; }, waitMs))
        m_address = QString::fromLatin1(m_daemon.readLine()).trimmed();
    if (m_address.isEmpty()) {
        m_why =
            QStringLiteral("dbus-daemon could not start: ") + QString::fromLocal8Bit(m_daemon.readAllStandardError());
        return;
    }
    static int instances = 0;
    m_connectionName = QStringLiteral("logind stand-in %1").arg(++instances);
    const QDBusConnection bus = QDBusConnection::connectToBus(m_address, m_connectionName);
    if (!bus.isConnected()) {
        m_why = QStringLiteral("cannot connect to the private bus: ") + bus.lastError().message();
        return;
    }
    // Both helpers leave their reason in m_lastError, which becomes the reason why() reports.
    if (!startLogind() || !installGetSessionByPid())
        m_why = m_lastError;
}

LogindStandIn::~LogindStandIn() {
    thaw();
    for (QProcess* process : {&m_logind, &m_daemon}) {
        if (process->state() != QProcess::NotRunning) {
            process->kill();
            process->waitForFinished(waitMs);
        }
    }
    // The bus connection is dropped only after both processes have been handled.
    if (!m_connectionName.isEmpty())
        QDBusConnection::disconnectFromBus(m_connectionName);
}

bool LogindStandIn::startLogind() {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // The template asks for the system bus: this one, never the machine's.
    environment.insert(QStringLiteral("DBUS_SYSTEM_BUS_ADDRESS"), m_address);
    // Setting the session address as well means the mock lands on the private bus whichever bus it
    // connects to.
    environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), m_address);
    m_logind.setProcessEnvironment(environment);
    // stdout is discarded, while stderr goes to the test's own stderr.
    m_logind.setStandardOutputFile(QProcess::nullDevice()); // a line for every call
    m_logind.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_logind.start(m_python, {QStringLiteral("-m"), QStringLiteral("dbusmock"), QStringLiteral("--template"),
                              QStringLiteral("logind")});
    QDBusConnectionInterface* bus = QDBusConnection(m_connectionName).interface();
    // As in the constructor, the final isServiceRegistered check decides the result when the wait
    // ended because the mock exited.
    if (!QTest::qWaitFor([&] { return bus->isServiceRegistered(service) || m_logind.state() == QProcess::NotRunning; },
                         waitMs) ||
        !bus->isServiceRegistered(service)) {
        m_lastError = QStringLiteral("the logind stand-in did not come up on the private bus");
        return false;
    }
    return true;
}

bool LogindStandIn::call(const QString& path, const QString& interface, const QString& method,
                         const QVariantList& arguments) {
    QDBusMessage message = QDBusMessage::createMethodCall(service, path, interface, method);
    message.setArguments(arguments);
    // A blocking call with a 20 s limit, so a frozen mock makes the call fail with an error reply
    // after that time.
    const QDBusMessage reply = QDBusConnection(m_connectionName).call(message, QDBus::Block, waitMs);
    // Only an error reply counts as failure, and its name and message become lastError().
    if (reply.type() == QDBusMessage::ErrorMessage) {
        m_lastError = QStringLiteral("%1: %2").arg(reply.errorName(), reply.errorMessage());
        return false;
    }
    return true;
}

bool LogindStandIn::installGetSessionByPid() {
    QString table;
    // The entries form a Python dict literal; for example, PID 4711 in session c1 gives "4711:
    // 'c1', ". Python accepts the trailing comma, and an empty table gives "{}".
    for (auto entry = m_sessionOfPid.cbegin(); entry != m_sessionOfPid.cend(); ++entry)
        table += QStringLiteral("%1: '%2', ").arg(entry.key()).arg(entry.value());
    // Added again with the whole table each time: the method replaces the one before.
    const QString code =
        QStringLiteral("table = {%1}\n"
                       "if args[0] not in table:\n"
                       "    raise dbus.exceptions.DBusException('PID %d does not belong to any known session' "
                       "% args[0], name='org.freedesktop.login1.NoSessionForPID')\n"
                       "ret = dbus.ObjectPath('/org/freedesktop/login1/session/' + table[args[0]])\n")
            .arg(table);
    // The method takes a "u" (the PID) and returns an "o" (the session's object path). PIDs
    // missing from the table get the NoSessionForPID error.
    return call(managerPath, mockInterface, QStringLiteral("AddMethod"),
                {QStringLiteral("org.freedesktop.login1.Manager"), QStringLiteral("GetSessionByPID"),
                 QStringLiteral("u"), QStringLiteral("o"), code});
}

bool LogindStandIn::addSession(const Session& session) {
    // The template's AddSession makes the seat and the user too; it needs a seat, which is taken away after.
    if (!call(managerPath, mockInterface, QStringLiteral("AddSession"),
              {session.id, session.seat.isEmpty() ? QStringLiteral("seat0") : session.seat, session.uid, session.user,
               session.active}))
        return false;
    // These are the properties that AddSession's arguments do not set; Active is sent again
    // together with them.
    QVariantMap properties{{QStringLiteral("Type"), session.type},
                           {QStringLiteral("Class"), session.sessionClass},
                           {QStringLiteral("Remote"), session.remote},
                           {QStringLiteral("Active"), session.active}};
    if (!call(sessionPath(session.id), mockInterface, QStringLiteral("UpdateProperties"),
              {sessionInterface, properties}))
        return false;
    // Set, not UpdateProperties: the stand-in cannot announce a changed struct that way.
    return !session.seat.isEmpty() ||
           call(sessionPath(session.id), QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Set"),
                {sessionInterface, QStringLiteral("Seat"),
                 QVariant::fromValue(QDBusVariant(QVariant::fromValue(LogindSeatRef{{}, QDBusObjectPath("/")})))});
}

bool LogindStandIn::addSessionMethod(const QString& sessionId, const QString& method, const QString& code) {
    // Empty in and out signatures: the replaced method takes no arguments and returns nothing.
    return call(sessionPath(sessionId), mockInterface, QStringLiteral("AddMethod"),
                {sessionInterface, method, QString(), QString(), code});
}

QStringList LogindStandIn::sessionCalls(const QString& sessionId) {
    const QDBusMessage reply = QDBusConnection(m_connectionName)
                                   .call(QDBusMessage::createMethodCall(service, sessionPath(sessionId), mockInterface,
                                                                        QStringLiteral("GetCalls")),
                                         QDBus::Block, waitMs);
    QStringList methods;
    // On failure the list is empty and lastError() holds the error message.
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
        m_lastError = reply.errorMessage();
        return methods;
    }
    // a(tsav): the time, the method, its arguments.
    const auto calls = reply.arguments().constFirst().value<QDBusArgument>();
    calls.beginArray();
    while (!calls.atEnd()) {
        quint64 time = 0;
        QString method;
        QVariantList arguments;
        calls.beginStructure();
        // Each entry is read in full so the next one can be reached, but only the method name is
        // kept.
        calls >> time >> method >> arguments;
        calls.endStructure();
        methods.append(method);
    }
    calls.endArray();
    return methods;
}

bool LogindStandIn::setActive(const QString& sessionId, bool active) {
    return call(sessionPath(sessionId), mockInterface, QStringLiteral("UpdateProperties"),
                {sessionInterface, QVariantMap{{QStringLiteral("Active"), active}}});
}

bool LogindStandIn::assign(qint64 pid, const QString& sessionId) {
    // A PID that is already assigned moves to the new session, because the hash keeps one session
    // per PID.
    m_sessionOfPid.insert(pid, sessionId);
    return installGetSessionByPid();
}

bool LogindStandIn::reset() {
    thaw();
    m_sessionOfPid.clear();
    // A mock that stopLogind() ended is started again before Reset is sent.
    if (m_logind.state() == QProcess::NotRunning && !startLogind())
        return false;
    // The PID table was just emptied, so reinstalling GetSessionByPID makes it answer
    // NoSessionForPID for every PID.
    return call(managerPath, mockInterface, QStringLiteral("Reset"), {}) && installGetSessionByPid();
}

bool LogindStandIn::stopLogind() {
    thaw();
    m_logind.kill();
    m_logind.waitForFinished(waitMs);
    QDBusConnectionInterface* bus = QDBusConnection(m_connectionName).interface();
    // Returns whether the name left the bus within 20 s.
    return QTest::qWaitFor([&] { return !bus->isServiceRegistered(service); }, waitMs);
}

void LogindStandIn::freeze() {
    // The m_frozen check sends SIGSTOP only once, and only to a mock that is running.
    if (m_logind.state() != QProcess::NotRunning && !m_frozen) {
        ::kill(static_cast<pid_t>(m_logind.processId()), SIGSTOP);
        m_frozen = true;
    }
}

void LogindStandIn::thaw() {
    // SIGCONT is sent only after a freeze(), so calling thaw() on its own does nothing.
    if (m_frozen) {
        ::kill(static_cast<pid_t>(m_logind.processId()), SIGCONT);
        m_frozen = false;
    }
}
