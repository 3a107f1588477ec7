/*
 * Acts as a fake notification service on the bus. Notify, CloseNotification and GetCapabilities
 * are exported slots that record each request. invoke and dismiss send the signals a real service
 * sends. m_onScreen holds the ids shown and not yet closed, and new ids come from a counter
 * starting at 1. The destructor undoes registration only if registerService succeeded.
 */
#include "FakeNotifications.h"

#include <QDBusMessage>

namespace {

const QString service = QStringLiteral("org.freedesktop.Notifications");
const QString path = QStringLiteral("/org/freedesktop/Notifications");

} // namespace

FakeNotifications::FakeNotifications(QDBusConnection bus, const QElapsedTimer& clock)
    : m_bus(std::move(bus))
    , m_clock(clock) {}

FakeNotifications::~FakeNotifications() {
    if (m_registered) {
        m_bus.unregisterObject(path);
        m_bus.unregisterService(service);
    }
}

bool FakeNotifications::registerService() {
    // If exporting the object fails, && stops before the service name is requested.
    m_registered = m_bus.registerObject(path, this, QDBusConnection::ExportAllSlots) && m_bus.registerService(service);
    return m_registered;
}

void FakeNotifications::invoke(uint id, const QString& action) {
    QDBusMessage signal = QDBusMessage::createSignal(path, service, QStringLiteral("ActionInvoked"));
    signal << id << action;
    m_bus.send(signal);
}

void FakeNotifications::dismiss(uint id) {
    // Only an id still on screen is signalled, so a second dismiss of the same id sends nothing.
    if (m_onScreen.removeOne(id))
        sendClosed(id, 2);
}

uint FakeNotifications::Notify(const QString&, uint replacesId, const QString&, const QString& summary,
                               const QString& body, const QStringList& actions, const QVariantMap& hints, int) {
    // After ids 1 and 2, replacing 1 while it is on screen returns 1 again. Once 1 is dismissed,
    // the same call returns 3, and a replacesId of 0 also gets a new id.
    const uint id = m_onScreen.contains(replacesId) ? replacesId : ++m_lastId;
    if (!m_onScreen.contains(id))
        m_onScreen.append(id);
    m_shown.append({id, replacesId, summary, body, actions, hints, m_clock.elapsed()});
    // Emitted before the id is returned, so a connected slot runs while the caller still waits for
    // its answer.
    Q_EMIT notifyCalled();
    return id;
}

void FakeNotifications::CloseNotification(uint id) {
    // Every request is recorded, even one for an id that is not or no longer on screen.
    m_closed.append(id);
    if (m_onScreen.removeOne(id))
        sendClosed(id, 3); // closed by a call to CloseNotification
}

QStringList FakeNotifications::GetCapabilities() {
    return m_capabilities;
}

void FakeNotifications::sendClosed(uint id, uint reason) {
    QDBusMessage signal = QDBusMessage::createSignal(path, service, QStringLiteral("NotificationClosed"));
    signal << id << reason;
    m_bus.send(signal);
}
