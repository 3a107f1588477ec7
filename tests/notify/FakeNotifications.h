#pragma once

#include <QDBusConnection>
#include <QElapsedTimer>
#include <QList>
#include <QObject>
#include <QStringList>
#include <QVariantMap>

// A freedesktop notification service of the test's own, on a private session bus: it records every notification it
// is asked to show or close, and invokes an action or dismisses a notification when the test says so. A notification
// shown again with replaces_id keeps its id, as the real services do, while it is on screen.
class FakeNotifications : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")

public:
    struct Shown {
        uint id;
        uint replacesId;
        QString summary;
        QString body;
        QStringList actions;
        QVariantMap hints;
        qint64 atMs; // on the test's clock
    };

    // clock: the test's, started before anything was scheduled.
    FakeNotifications(QDBusConnection bus, const QElapsedTimer& clock);
    ~FakeNotifications() override;

    // Takes the service's name on the bus; false when that fails.
    bool registerService();
    // What GetCapabilities answers from now on ("actions" and "body" at first).
    void setCapabilities(const QStringList& capabilities) { m_capabilities = capabilities; }

    const QList<Shown>& shown() const { return m_shown; }
    const QList<uint>& closed() const { return m_closed; }
    // The notifications on screen: shown, and neither closed nor dismissed since.
    const QList<uint>& onScreen() const { return m_onScreen; }
    // Emits ActionInvoked for the notification, as the service does when a person clicks the action.
    void invoke(uint id, const QString& action);
    // Takes it off the screen as a person's click does, and says so (NotificationClosed, reason 2).
    void dismiss(uint id);

Q_SIGNALS:
    // Notify was called; the caller has its answer only after this returns.
    void notifyCalled();

public Q_SLOTS:
    uint Notify(const QString& appName, uint replacesId, const QString& appIcon, const QString& summary,
                const QString& body, const QStringList& actions, const QVariantMap& hints, int expireTimeout);
    void CloseNotification(uint id);
    QStringList GetCapabilities();

private:
    void sendClosed(uint id, uint reason);

    QDBusConnection m_bus;
    const QElapsedTimer& m_clock;
    QList<Shown> m_shown;
    QList<uint> m_closed;
    QList<uint> m_onScreen;
    QStringList m_capabilities{QStringLiteral("actions"), QStringLiteral("body")};
    uint m_lastId = 0;
    bool m_registered = false;
};
