#pragma once

#include "protocol/CompanionProtocol.h"

#include <QHash>
#include <QLocale>
#include <QObject>
#include <QTimer>

class DesktopNotifier;
class ServerLink;

// tarnveil-notify's work: each warning from the server becomes a desktop notification, and what the person picks in
// it goes back to the server. The notification is shown again in place as the time left changes (WarningText's
// steps), so that it stays true while it is on screen, and comes back at the next step if the person closed it. It
// runs no command and decides nothing: the server checks every action it relays.
class NotifyCompanion : public QObject {
    Q_OBJECT

public:
    // locale: the formats of the times shown (the session's).
    NotifyCompanion(ServerLink& link, DesktopNotifier& notifier, const QLocale& locale, QObject* parent = nullptr);

    // Closes every notification shown: the program ends.
    void closeAll();

Q_SIGNALS:
    void note(const QString& text);

private:
    struct Open {
        Companion::Warning warning;
        QTimer* step = nullptr; // the next change of the time left
        bool answered = false;  // the server was told whether the first showing worked
    };

    void onWarned(const Companion::Warning& warning);
    void onEnded(quint64 id);
    void onAction(quint64 id, const QString& action);
    void showNow(quint64 id);

    ServerLink& m_link;
    DesktopNotifier& m_notifier;
    QLocale m_locale;
    QHash<quint64, Open> m_open; // the warnings shown and not yet ended
};
