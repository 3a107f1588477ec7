#pragma once

#include <QDBusConnection>
#include <QElapsedTimer>
#include <QList>
#include <QObject>
#include <QStringList>
#include <QVariantMap>

// A freedesktop notification service of the test's own, on a private session bus: it records every notification it
// is asked to show or close, and invokes an action when the test says so.
class FakeNotifications : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")

public:
    struct Shown {
        uint id;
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

    const QList<Shown>& shown() const { return m_shown; }
    const QList<uint>& closed() const { return m_closed; }
    // Emits ActionInvoked for the notification, as the service does when a person clicks the action.
    void invoke(uint id, const QString& action);

public Q_SLOTS:
    uint Notify(const QString& appName, uint replacesId, const QString& appIcon, const QString& summary,
                const QString& body, const QStringList& actions, const QVariantMap& hints, int expireTimeout);
    void CloseNotification(uint id);
    QStringList GetCapabilities();

private:
    QDBusConnection m_bus;
    const QElapsedTimer& m_clock;
    QList<Shown> m_shown;
    QList<uint> m_closed;
    bool m_registered = false;
};
