/*
 * Starts a private dbus-daemon that prints its address on standard output. It waits up to 20 s for
 * that first line and keeps it as the address, or records in m_why why there is none.
 */
#include "SessionBus.h"

#include <QStandardPaths>
#include <QTest>

SessionBus::SessionBus() {
    const QString daemon = QStandardPaths::findExecutable("dbus-daemon");
    if (daemon.isEmpty()) {
        m_why = "dbus-daemon is not installed (scripts/setup installs the package dbus)";
        return;
    }
    m_daemon.start(daemon, {"--session", "--nofork", "--print-address=1"});
    // The wait also ends when the daemon exits, in which case no address is read and the error
    // text is kept.
    if (QTest::qWaitFor([&] { return m_daemon.canReadLine() || m_daemon.state() == QProcess::NotRunning; }, 20000))
        m_address = QString::fromLatin1(m_daemon.readLine()).trimmed();
    if (m_address.isEmpty())
        m_why = "dbus-daemon could not start: " + QString::fromLocal8Bit(m_daemon.readAllStandardError());
}

SessionBus::~SessionBus() {
    m_daemon.kill();
    m_daemon.waitForFinished(20000);
}
