#include "notify/DesktopNotifier.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QVariantMap>

namespace {

const QString service = QStringLiteral("org.freedesktop.Notifications");
const QString path = QStringLiteral("/org/freedesktop/Notifications");
const QString interface = QStringLiteral("org.freedesktop.Notifications");

} // namespace

DesktopNotifier::DesktopNotifier(QDBusConnection bus, QObject* parent)
    : QObject(parent)
    , m_bus(std::move(bus)) {
    m_bus.connect(service, path, interface, QStringLiteral("ActionInvoked"), this,
                  SLOT(onActionInvoked(uint, QString)));
    m_bus.connect(service, path, interface, QStringLiteral("NotificationClosed"), this,
                  SLOT(onNotificationClosed(uint, uint)));
}

void DesktopNotifier::show(quint64 key, const Notice& notice) {
    if (!m_bus.isConnected()) {
        Q_EMIT failed(key, QStringLiteral("no session bus"));
        return;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(service, path, interface, QStringLiteral("Notify"));
    // Critical: the service keeps it on screen until the person acts; a shut-down must not pass unseen.
    const QVariantMap hints{{QStringLiteral("urgency"), QVariant::fromValue(uchar(2))}};
    call << QStringLiteral("Tarnveil") << uint(0) << QStringLiteral("system-shutdown") << notice.summary << notice.body
         << notice.actions << hints << int(0);
    m_wanted.insert(key, true);
    auto* watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(call, callTimeoutMs), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, key](QDBusPendingCallWatcher* finished) {
        finished->deleteLater();
        const QDBusPendingReply<uint> reply = *finished;
        const bool wanted = m_wanted.value(key, false);
        if (reply.isError()) {
            m_wanted.remove(key);
            Q_EMIT failed(key, reply.error().message());
            return;
        }
        m_keys.insert(reply.value(), key);
        if (!wanted) {
            // The warning ended while the service was showing it.
            close(key);
            return;
        }
        Q_EMIT shown(key);
    });
}

void DesktopNotifier::close(quint64 key) {
    if (m_wanted.contains(key))
        m_wanted[key] = false;
    for (auto it = m_keys.begin(); it != m_keys.end(); ++it) {
        if (it.value() != key)
            continue;
        m_bus.call(QDBusMessage::createMethodCall(service, path, interface, QStringLiteral("CloseNotification"))
                       << it.key(),
                   QDBus::NoBlock);
        m_keys.erase(it);
        m_wanted.remove(key);
        return;
    }
}

void DesktopNotifier::onActionInvoked(uint id, const QString& action) {
    if (const auto it = m_keys.constFind(id); it != m_keys.cend())
        Q_EMIT actionInvoked(it.value(), action);
}

void DesktopNotifier::onNotificationClosed(uint id, uint) {
    if (const auto it = m_keys.find(id); it != m_keys.end()) {
        m_wanted.remove(it.value());
        m_keys.erase(it);
    }
}
