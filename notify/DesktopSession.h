#pragma once

#include "notify/SessionOperation.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QList>
#include <QObject>

// The actions that the desktop's own D-Bus interfaces carry out, shared by the major desktops:
//   lock         logind's Session.Lock of this session (on the system bus), which every major desktop's locker obeys;
//   screensaver  org.freedesktop.ScreenSaver.SetActive(true) on the session bus (GNOME's org.gnome.ScreenSaver where
//                the freedesktop one is missing);
//   logoff       the session manager of GNOME, KDE Plasma or Xfce, which lets programs ask to save their work; only
//                where none answers, and only when the run allows it, logind's Session.Terminate.
// This session is the one logind names for this process (Manager.GetSessionByPID). Every call is asynchronous and
// bounded by callTimeoutMs.
class DesktopSession : public QObject, public SessionOperation {
    Q_OBJECT

public:
    static constexpr int callTimeoutMs = 5000;

    DesktopSession(QDBusConnection systemBus, QDBusConnection sessionBus, QObject* parent = nullptr);

    void carryOut(const Companion::Run& run, Done done) override;

private:
    struct Call {
        QString service;
        QString path;
        QString interface;
        QString method;
        QVariantList arguments;
        QString who; // "GNOME's session manager"
    };

    // Calls answer with logind's path of this process's session, or an error reply.
    void withOwnSession(std::function<void(const QString& path, const QDBusMessage& error)> answer);
    void onOwnSession(const QString& method, const QString& doneText, const Done& finish);
    void startScreenSaver(QList<Call> candidates, const Done& done);
    void logOff(QList<Call> candidates, bool terminateFallback, const Done& done);
    void call(QDBusConnection& bus, const Call& call, std::function<void(const QDBusMessage&)> answer);

    QDBusConnection m_system;
    QDBusConnection m_session;
};
