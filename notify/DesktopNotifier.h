#pragma once

#include <QDBusConnection>
#include <QHash>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>

// Desktop notifications through the freedesktop notification service (org.freedesktop.Notifications on the
// session bus). Each notification is known by a key of the caller's (the warning's number); showing a key again
// replaces its notification in place (replaces_id), or shows it anew once the person has closed it. The text is
// composed for the service's capabilities, asked each time (GetCapabilities; a restarted service may be another
// one). Calls never block: a service that is missing, or does not answer within callTimeoutMs, is reported by
// failed(). At most one call per key is on its way; a newer text waits for it, and only the newest is shown.
class DesktopNotifier : public QObject {
    Q_OBJECT

public:
    static constexpr int callTimeoutMs = 5000;

    // An action is a pair: the key the service reports back, then the label it shows. The body is plain text: for a
    // service that reads markup in it, it is escaped here.
    struct Notice {
        QString summary;
        QString body;
        QStringList actions; // key, label, key, label, ...
    };
    using Compose = std::function<Notice(const QStringList& capabilities)>;

    explicit DesktopNotifier(QDBusConnection bus, QObject* parent = nullptr);

    void show(quint64 key, Compose compose);
    void close(quint64 key);
    void closeAll();
    // Nothing shown, and no call on its way: what a program that ends waits for, so that it leaves nothing on screen.
    bool isIdle() const { return m_entries.isEmpty() && m_closing == 0; }

Q_SIGNALS:
    // The service took the notification: what it does then (show it, or keep it while paused) is its own.
    void shown(quint64 key);
    void failed(quint64 key, const QString& why);
    void actionInvoked(quint64 key, const QString& action);
    void becameIdle();

private Q_SLOTS:
    // Connected by name: Qt D-Bus delivers signals only to slots.
    void onActionInvoked(uint id, const QString& action);
    void onNotificationClosed(uint id, uint reason);

private:
    struct Entry {
        uint id = 0;          // the service's id of the notification on screen; 0 while there is none
        bool calling = false; // GetCapabilities or Notify is on its way
        bool wanted = true;   // false once closed while a call was on its way
        Compose next;         // the newest text asked for while a call was on its way
    };

    void askCapabilities(quint64 key, Compose compose);
    void notify(quint64 key, const Notice& notice);
    void callEnded(quint64 key);
    void sendClose(uint id);
    void fail(quint64 key, const QString& why);
    void checkIdle();
    QHash<quint64, Entry>::iterator entryOf(uint id);

    QDBusConnection m_bus;
    QHash<quint64, Entry> m_entries;
    int m_closing = 0; // CloseNotification calls on their way
};
