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
    m_registered = m_bus.registerObject(path, this, QDBusConnection::ExportAllSlots) && m_bus.registerService(service);
    return m_registered;
}

void FakeNotifications::invoke(uint id, const QString& action) {
    QDBusMessage signal = QDBusMessage::createSignal(path, service, QStringLiteral("ActionInvoked"));
    signal << id << action;
    m_bus.send(signal);
}

uint FakeNotifications::Notify(const QString&, uint, const QString&, const QString& summary, const QString& body,
                               const QStringList& actions, const QVariantMap& hints, int) {
    const uint id = static_cast<uint>(m_shown.size()) + 1;
    m_shown.append({id, summary, body, actions, hints, m_clock.elapsed()});
    return id;
}

void FakeNotifications::CloseNotification(uint id) {
    m_closed.append(id);
    QDBusMessage signal = QDBusMessage::createSignal(path, service, QStringLiteral("NotificationClosed"));
    signal << id << uint(3); // closed by a call to CloseNotification
    m_bus.send(signal);
}

QStringList FakeNotifications::GetCapabilities() {
    return {QStringLiteral("actions"), QStringLiteral("body")};
}
