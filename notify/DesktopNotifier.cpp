/*
 * Shows, replaces and closes keyed notifications through two asynchronous calls to the
 * notification service. GetCapabilities comes first, and its answer goes to the caller's Compose;
 * Notify follows, and the id it returns is kept so the next Notify replaces that notification and
 * close() can send CloseNotification. The per-key Entry in m_entries keeps one call in flight:
 * while it is pending, show() stores only the newest Compose and close() only clears wanted, and
 * callEnded() acts on both when the reply comes. Service signals are matched back to keys by id,
 * and becameIdle fires once no entry and no close call remains.
 */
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
    // Subscribed once for all keys; the service reports only its own ids, which entryOf() maps
    // back to keys.
    m_bus.connect(service, path, interface, QStringLiteral("ActionInvoked"), this,
                  SLOT(onActionInvoked(uint, QString)));
    m_bus.connect(service, path, interface, QStringLiteral("NotificationClosed"), this,
                  SLOT(onNotificationClosed(uint, uint)));
}

void DesktopNotifier::show(quint64 key, Compose compose) {
    if (!m_bus.isConnected()) {
        Q_EMIT failed(key, QStringLiteral("no session bus"));
        return;
    }
    // operator[] creates a fresh Entry (id 0, so Notify makes a new notification) for an unknown
    // key; setting wanted again revives a key closed while its call was pending.
    Entry& entry = m_entries[key];
    entry.wanted = true;
    // Example: show(A), show(B), show(C) before A's calls return; B is overwritten by C in next,
    // and callEnded() sends C once A's Notify has answered.
    if (entry.calling) {
        entry.next = std::move(compose);
        return;
    }
    askCapabilities(key, std::move(compose));
}

void DesktopNotifier::askCapabilities(quint64 key, Compose compose) {
    m_entries[key].calling = true;
    const QDBusMessage call =
        QDBusMessage::createMethodCall(service, path, interface, QStringLiteral("GetCapabilities"));
    // A service that does not answer within callTimeoutMs gives an error reply, which ends in
    // fail().
    auto* watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(call, callTimeoutMs), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this, key, compose = std::move(compose)](QDBusPendingCallWatcher* finished) {
                // deleteLater, not delete: the watcher is the sender of the signal being handled.
                finished->deleteLater();
                const QDBusPendingReply<QStringList> reply = *finished;
                const auto entry = m_entries.find(key);
                // Closed meanwhile: nothing is sent, and callEnded() closes any id left from an
                // earlier Notify and forgets the key.
                if (entry == m_entries.end() || !entry->wanted) {
                    callEnded(key);
                } else if (reply.isError()) {
                    fail(key, reply.error().message());
                } else {
                    // Escaping comes after compose, so composers always write plain text whatever
                    // the service reads.
                    Notice notice = compose(reply.value());
                    if (reply.value().contains(u"body-markup"))
                        notice.body = notice.body.toHtmlEscaped();
                    notify(key, notice);
                }
            });
}

void DesktopNotifier::notify(quint64 key, const Notice& notice) {
    QDBusMessage call = QDBusMessage::createMethodCall(service, path, interface, QStringLiteral("Notify"));
    // Critical: the service keeps it on screen until the person acts; a shut-down must not pass unseen.
    const QVariantMap hints{{QStringLiteral("urgency"), QVariant::fromValue(uchar(2))}};
    // Notify's arguments in the specification's order: app name, replaces_id (0 for a new one,
    // since value() yields a default Entry), icon, summary, body, actions, hints, expire_timeout 0
    // (never expires).
    call << QStringLiteral("Tarnveil") << m_entries.value(key).id << QStringLiteral("system-shutdown") << notice.summary
         << notice.body << notice.actions << hints << int(0);
    auto* watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(call, callTimeoutMs), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, key](QDBusPendingCallWatcher* finished) {
        finished->deleteLater();
        const QDBusPendingReply<uint> reply = *finished;
        if (reply.isError())
            return fail(key, reply.error().message());
        const auto entry = m_entries.find(key);
        // The key is gone, so nobody owns the notification just shown: it is closed at once.
        if (entry == m_entries.end()) {
            sendClose(reply.value());
            return;
        }
        // Stored before callEnded() so that it can close an unwanted notification and the next
        // Notify replaces this one.
        entry->id = reply.value();
        // Unwanted: the warning ended while the service was showing it, and callEnded() closes it.
        if (entry->wanted)
            Q_EMIT shown(key);
        callEnded(key);
    });
}

// The call on its way for the key is over: what was asked meanwhile happens now.
void DesktopNotifier::callEnded(quint64 key) {
    const auto entry = m_entries.find(key);
    if (entry == m_entries.end())
        return checkIdle();
    entry->calling = false;
    // Not wanted: the notification, if any, is closed and the key forgotten.
    if (!entry->wanted) {
        if (entry->id != 0)
            sendClose(entry->id);
        m_entries.erase(entry);
        return checkIdle();
    }
    // exchange empties next so the same text is not sent twice.
    if (entry->next)
        askCapabilities(key, std::exchange(entry->next, {}));
}

void DesktopNotifier::fail(quint64 key, const QString& why) {
    const auto entry = m_entries.find(key);
    // Read before callEnded(), which may erase the entry.
    const bool wanted = entry != m_entries.end() && entry->wanted;
    callEnded(key);
    // Nothing on screen and nothing coming: the key is forgotten.
    if (const auto left = m_entries.find(key); left != m_entries.end() && left->id == 0 && !left->calling) {
        m_entries.erase(left);
        checkIdle();
    }
    if (wanted)
        Q_EMIT failed(key, why);
}

void DesktopNotifier::close(quint64 key) {
    const auto entry = m_entries.find(key);
    if (entry == m_entries.end())
        return;
    // The id is not known yet, so callEnded() does the closing when the reply arrives.
    if (entry->calling) {
        // Closed once the call on its way has told the notification's id.
        entry->wanted = false;
        entry->next = {};
        return;
    }
    if (entry->id != 0)
        sendClose(entry->id);
    m_entries.erase(entry);
    checkIdle();
}

void DesktopNotifier::closeAll() {
    // keys() is a copy, so close() may erase entries while this loop runs.
    for (const quint64 key : m_entries.keys())
        close(key);
}

void DesktopNotifier::sendClose(uint id) {
    // Counted so that isIdle() waits for the reply, success or error, before the program may end.
    ++m_closing;
    const QDBusMessage call =
        QDBusMessage::createMethodCall(service, path, interface, QStringLiteral("CloseNotification")) << id;
    auto* watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(call, callTimeoutMs), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* finished) {
        finished->deleteLater();
        --m_closing;
        checkIdle();
    });
}

void DesktopNotifier::checkIdle() {
    if (isIdle())
        Q_EMIT becameIdle();
}

QHash<quint64, DesktopNotifier::Entry>::iterator DesktopNotifier::entryOf(uint id) {
    for (auto it = m_entries.begin(); it != m_entries.end(); ++it) {
        // id 0 marks entries with nothing on screen, so it must never match.
        if (id != 0 && it->id == id)
            return it;
    }
    return m_entries.end();
}

void DesktopNotifier::onActionInvoked(uint id, const QString& action) {
    if (const auto entry = entryOf(id); entry != m_entries.end() && entry->wanted)
        Q_EMIT actionInvoked(entry.key(), action);
}

void DesktopNotifier::onNotificationClosed(uint id, uint) {
    // Closed on screen (the person dismissed it): the next show() makes a new one.
    const auto entry = entryOf(id);
    if (entry == m_entries.end())
        return;
    // With id 0 the next show() sends replaces_id 0; a pending call keeps the entry, and
    // callEnded() decides its fate.
    entry->id = 0;
    if (!entry->calling) {
        m_entries.erase(entry);
        checkIdle();
    }
}
