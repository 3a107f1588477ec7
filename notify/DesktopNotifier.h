#pragma once

#include <QDBusConnection>
#include <QHash>
#include <QObject>
#include <QString>
#include <QStringList>

// Desktop notifications through the freedesktop notification service (org.freedesktop.Notifications on the
// session bus). Each notification is known by a key of the caller's (the warning's number). Calls never block: a
// service that is missing, or does not answer within callTimeoutMs, is reported by failed().
class DesktopNotifier : public QObject {
    Q_OBJECT

public:
    static constexpr int callTimeoutMs = 5000;

    // An action is a pair: the key the service reports back, then the label it shows.
    struct Notice {
        QString summary;
        QString body;
        QStringList actions; // key, label, key, label, ...
    };

    explicit DesktopNotifier(QDBusConnection bus, QObject* parent = nullptr);

    void show(quint64 key, const Notice& notice);
    void close(quint64 key);

Q_SIGNALS:
    void shown(quint64 key);
    void failed(quint64 key, const QString& why);
    void actionInvoked(quint64 key, const QString& action);

private Q_SLOTS:
    // Connected by name: Qt D-Bus delivers signals only to slots.
    void onActionInvoked(uint id, const QString& action);
    void onNotificationClosed(uint id, uint reason);

private:
    QDBusConnection m_bus;
    QHash<uint, quint64> m_keys;   // the service's notification id -> the caller's key
    QHash<quint64, bool> m_wanted; // keys shown or being shown; false once closed while the call was on its way
};
