#pragma once

#include "link/CompanionProtocol.h"

#include <QObject>

class DesktopNotifier;
class ServerLink;

// tarnveil-notify's work: each warning from the server becomes a desktop notification, and what the person picks in
// it goes back to the server. It runs no command and decides nothing: the server checks every action it relays.
class NotifyCompanion : public QObject {
    Q_OBJECT

public:
    NotifyCompanion(ServerLink& link, DesktopNotifier& notifier, QObject* parent = nullptr);

    // The notification's texts, in the session's local time.
    static QString summaryText(const Companion::Warning& warning, const QDateTime& now);
    static QString bodyText(const Companion::Warning& warning);

Q_SIGNALS:
    void note(const QString& text);

private:
    void onWarned(const Companion::Warning& warning);
    void onAction(quint64 id, const QString& action);
    void closeAll();

    ServerLink& m_link;
    DesktopNotifier& m_notifier;
    QList<quint64> m_open; // the warnings shown and not yet ended
};
