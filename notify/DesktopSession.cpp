/*
 * Carries out lock, screen saver and log-off through D-Bus, each as a chain of asynchronous calls
 * made by call(), which hands every reply, a failure to send included, to a callback. Screen saver
 * and log-off try a list of candidate Call descriptions in order and move to the next only when
 * isMissing() says the interface is absent there; any other error ends the chain as refused. Lock,
 * and the log-off fallback, first ask logind for this process's session path, then call a method
 * on that session object on the system bus. Each branch of a chain ends in one call to done.
 */
#include "notify/DesktopSession.h"

#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>

#include <unistd.h>

namespace {

const QString login1 = QStringLiteral("org.freedesktop.login1");

// The desktop has no such service (or object, or method): another may be tried.
bool isMissing(const QDBusMessage& reply) {
    // Only these mean nobody implements the call there; any other error, a timeout included, comes
    // from a service that exists and ends the chain as refused.
    static const QStringList missing{QStringLiteral("org.freedesktop.DBus.Error.ServiceUnknown"),
                                     QStringLiteral("org.freedesktop.DBus.Error.NameHasNoOwner"),
                                     QStringLiteral("org.freedesktop.DBus.Error.UnknownObject"),
                                     QStringLiteral("org.freedesktop.DBus.Error.UnknownInterface"),
                                     QStringLiteral("org.freedesktop.DBus.Error.UnknownMethod")};
    return reply.type() == QDBusMessage::ErrorMessage && missing.contains(reply.errorName());
}

QString errorText(const QDBusMessage& reply) {
    // Some errors carry no message; the name alone is then the text.
    if (reply.errorMessage().isEmpty())
        return reply.errorName();
    return reply.errorName() + QStringLiteral(": ") + reply.errorMessage();
}

} // namespace

DesktopSession::DesktopSession(QDBusConnection systemBus, QDBusConnection sessionBus, QObject* parent)
    : QObject(parent)
    , m_system(std::move(systemBus))
    , m_session(std::move(sessionBus)) {}

void DesktopSession::carryOut(const Companion::Run& run, Done done) {
    using Commands::Action;
    switch (run.action) {
    case Action::Lock:
        // Goes to logind on the system bus, so it needs no desktop-specific interface.
        return onOwnSession(QStringLiteral("Lock"), QStringLiteral("locked through logind"), done);
    case Action::ScreenSaver:
        // Tried in this order: the freedesktop interface at its two object paths, then GNOME's own
        // interface.
        return startScreenSaver({{QStringLiteral("org.freedesktop.ScreenSaver"),
                                  QStringLiteral("/org/freedesktop/ScreenSaver"),
                                  QStringLiteral("org.freedesktop.ScreenSaver"),
                                  QStringLiteral("SetActive"),
                                  {true},
                                  QStringLiteral("org.freedesktop.ScreenSaver")},
                                 {QStringLiteral("org.freedesktop.ScreenSaver"),
                                  QStringLiteral("/ScreenSaver"),
                                  QStringLiteral("org.freedesktop.ScreenSaver"),
                                  QStringLiteral("SetActive"),
                                  {true},
                                  QStringLiteral("org.freedesktop.ScreenSaver")},
                                 {QStringLiteral("org.gnome.ScreenSaver"),
                                  QStringLiteral("/org/gnome/ScreenSaver"),
                                  QStringLiteral("org.gnome.ScreenSaver"),
                                  QStringLiteral("SetActive"),
                                  {true},
                                  QStringLiteral("org.gnome.ScreenSaver")}},
                                done);
    case Action::LogOff:
        // Each without a confirmation of its own, but with the programs asked to save (and able to object).
        return logOff({{QStringLiteral("org.gnome.SessionManager"),
                        QStringLiteral("/org/gnome/SessionManager"),
                        QStringLiteral("org.gnome.SessionManager"),
                        QStringLiteral("Logout"),
                        {1u},
                        QStringLiteral("GNOME's session manager")},
                       {QStringLiteral("org.kde.Shutdown"),
                        QStringLiteral("/Shutdown"),
                        QStringLiteral("org.kde.Shutdown"),
                        QStringLiteral("logout"),
                        {},
                        QStringLiteral("KDE Plasma's session manager")},
                       {QStringLiteral("org.xfce.SessionManager"),
                        QStringLiteral("/org/xfce/SessionManager"),
                        QStringLiteral("org.xfce.Session.Manager"),
                        QStringLiteral("Logout"),
                        {false, true},
                        QStringLiteral("Xfce's session manager")}},
                      run.terminateFallback, done);
    default:
        // Other actions are carried out by other operations.
        return done(unsupported(QStringLiteral("not an action of the desktop's interfaces")));
    }
}

void DesktopSession::call(QDBusConnection& bus, const Call& call, std::function<void(const QDBusMessage&)> answer) {
    QDBusMessage message = QDBusMessage::createMethodCall(call.service, call.path, call.interface, call.method);
    message.setArguments(call.arguments);
    // Bounded by callTimeoutMs, so every chain step ends in a reply.
    const QDBusPendingCall pending = bus.asyncCall(message, callTimeoutMs);
    // A call that could not even be sent (no bus) is finished at once, and a watcher would never report it.
    if (pending.isFinished()) {
        // Queued, so the answer runs after the caller has returned, as a real reply would; done is
        // then never called from inside carryOut.
        QMetaObject::invokeMethod(
            this, [answer = std::move(answer), reply = pending.reply()] { answer(reply); }, Qt::QueuedConnection);
        return;
    }
    auto* watcher = new QDBusPendingCallWatcher(pending, this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [answer = std::move(answer)](QDBusPendingCallWatcher* finished) {
                finished->deleteLater();
                answer(finished->reply());
            });
}

void DesktopSession::withOwnSession(std::function<void(const QString& path, const QDBusMessage& error)> answer) {
    // The PID is passed as uint to match the method's signature.
    const Call byPid{login1,
                     QStringLiteral("/org/freedesktop/login1"),
                     QStringLiteral("org.freedesktop.login1.Manager"),
                     QStringLiteral("GetSessionByPID"),
                     {static_cast<uint>(::getpid())},
                     QStringLiteral("logind")};
    call(m_system, byPid, [answer = std::move(answer)](const QDBusMessage& reply) {
        // Only a reply whose signature is "o" (one object path) is read; an error or anything else
        // gives an empty path with the reply as the error.
        if (reply.type() != QDBusMessage::ReplyMessage || reply.signature() != u"o")
            return answer({}, reply);
        answer(reply.arguments().constFirst().value<QDBusObjectPath>().path(), {});
    });
}

void DesktopSession::onOwnSession(const QString& method, const QString& doneText, const Done& finish) {
    withOwnSession([this, method, doneText, finish](const QString& path, const QDBusMessage& error) {
        // An empty path means the lookup failed, and error holds that reply.
        if (path.isEmpty())
            return finish(refused(QStringLiteral("logind does not name this session: ") + errorText(error)));
        call(m_system,
             {login1, path, QStringLiteral("org.freedesktop.login1.Session"), method, {}, QStringLiteral("logind")},
             [doneText, finish](const QDBusMessage& reply) {
                 if (reply.type() == QDBusMessage::ErrorMessage)
                     return finish(refused(QStringLiteral("logind: ") + errorText(reply)));
                 finish(ok(doneText));
             });
    });
}

void DesktopSession::startScreenSaver(QList<Call> candidates, const Done& done) {
    // Checked on each step of the recursion, before any candidate is called.
    if (!m_session.isConnected())
        return done(unsupported(QStringLiteral("this session has no D-Bus session bus")));
    if (candidates.isEmpty())
        return done(unsupported(QStringLiteral("the desktop offers no screen saver interface "
                                               "(org.freedesktop.ScreenSaver)")));
    // takeFirst leaves the rest in candidates, which the callback keeps by value. Example: both
    // freedesktop paths missing, GNOME's answers, so done reports GNOME's interface; all three
    // missing reaches the empty list and "unsupported".
    const Call first = candidates.takeFirst();
    call(m_session, first, [this, first, candidates, done](const QDBusMessage& reply) {
        if (isMissing(reply))
            return startScreenSaver(candidates, done);
        if (reply.type() == QDBusMessage::ErrorMessage)
            return done(refused(first.who + QStringLiteral(": ") + errorText(reply)));
        // SetActive says whether it worked where the desktop returns anything.
        if (!reply.arguments().isEmpty() && reply.arguments().constFirst().typeId() == QMetaType::Bool &&
            !reply.arguments().constFirst().toBool())
            return done(refused(first.who + QStringLiteral(" did not start the screen saver")));
        done(ok(QStringLiteral("started through ") + first.who));
    });
}

void DesktopSession::logOff(QList<Call> candidates, bool terminateFallback, const Done& done) {
    // An exhausted list and a missing session bus are treated alike: logind's Terminate only when
    // the run allows it, otherwise unsupported.
    if (candidates.isEmpty() || !m_session.isConnected()) {
        if (!terminateFallback)
            return done(unsupported(QStringLiteral("no session manager of GNOME, KDE Plasma or Xfce runs in this "
                                                   "session")));
        return onOwnSession(QStringLiteral("Terminate"),
                            QStringLiteral("no session manager took the log-off, so logind ended the session"), done);
    }
    const Call first = candidates.takeFirst();
    // A manager that exists but answers with an error is reported as refused; the Terminate
    // fallback is not tried past it.
    call(m_session, first, [this, first, candidates, terminateFallback, done](const QDBusMessage& reply) {
        if (isMissing(reply))
            return logOff(candidates, terminateFallback, done);
        if (reply.type() == QDBusMessage::ErrorMessage)
            return done(refused(first.who + QStringLiteral(": ") + errorText(reply)));
        // done follows the manager's reply to the request, not the end of the session.
        done(ok(QStringLiteral("asked ") + first.who + QStringLiteral(" to log off")));
    });
}
