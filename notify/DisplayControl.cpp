/*
 * Switches the monitor on or off and empties the clipboard in the session that the given
 * environment names, choosing X11 or Wayland through kind(). On X11 it opens its own connection to
 * DISPLAY and works synchronously through DPMS or the CLIPBOARD selection. On Wayland it sets
 * Mutter's PowerSaveMode property over the session bus, or runs wl-copy --clear, and reports
 * asynchronously. Parts not built in (X11, DPMS) give unsupported results.
 */
#include "notify/DisplayControl.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusVariant>
#include <QProcess>
#include <QStandardPaths>
#include <QTimer>

#ifdef TARNVEIL_HAVE_X11
#include <X11/Xlib.h>
#ifdef TARNVEIL_HAVE_XDPMS
#include <X11/extensions/dpms.h>
#endif
#endif

namespace {

// The display named in the session's environment, closed when it goes.
#ifdef TARNVEIL_HAVE_X11
class XDisplay {
public:
    // XOpenDisplay yields null on failure, which every user checks through get(); copying is
    // deleted so the display is closed once.
    explicit XDisplay(const QString& name)
        : m_display(XOpenDisplay(name.toLocal8Bit().constData())) {}
    ~XDisplay() {
        if (m_display)
            XCloseDisplay(m_display);
    }
    XDisplay(const XDisplay&) = delete;
    XDisplay& operator=(const XDisplay&) = delete;
    Display* get() const { return m_display; }

private:
    Display* m_display;
};
#endif

} // namespace

DisplayControl::DisplayControl(QDBusConnection sessionBus, const QProcessEnvironment& environment, QObject* parent)
    : QObject(parent)
    , m_bus(std::move(sessionBus))
    , m_environment(environment) {}

// Lets callers learn what this build can do without a display.
bool DisplayControl::hasX11() {
#ifdef TARNVEIL_HAVE_X11
    return true;
#else
    return false;
#endif
}

bool DisplayControl::hasDpms() {
#ifdef TARNVEIL_HAVE_XDPMS
    return true;
#else
    return false;
#endif
}

DisplayControl::Kind DisplayControl::kind() const {
    const QString type = m_environment.value(QStringLiteral("XDG_SESSION_TYPE"));
    // Example: XDG_SESSION_TYPE=x11 with WAYLAND_DISPLAY set gives X11; no type with both
    // variables set gives Wayland; only DISPLAY gives X11.
    if (type == u"wayland" || (type != u"x11" && !m_environment.value(QStringLiteral("WAYLAND_DISPLAY")).isEmpty()))
        return Kind::Wayland;
    if (!m_environment.value(QStringLiteral("DISPLAY")).isEmpty())
        return Kind::X11;
    return Kind::NoDisplay;
}

void DisplayControl::carryOut(const Companion::Run& run, Done done) {
    using Commands::Action;
    const Kind session = kind();
    if (session == Kind::NoDisplay)
        return done(unsupported(QStringLiteral("the session names no display (neither DISPLAY nor WAYLAND_DISPLAY)")));
    switch (run.action) {
    case Action::MonitorOff:
    case Action::MonitorOn: {
        const bool on = run.action == Action::MonitorOn;
        if (session == Kind::Wayland)
            return monitorOnWayland(on, done);
        return done(monitorOnX11(on));
    }
    case Action::EmptyClipboard:
        if (session == Kind::Wayland)
            return clipboardOnWayland(std::move(done));
        return done(clipboardOnX11());
    default:
        return done(unsupported(QStringLiteral("not an action of the display")));
    }
}

SessionOperation::Result DisplayControl::monitorOnX11(bool on) const {
#ifdef TARNVEIL_HAVE_XDPMS
    const QString name = m_environment.value(QStringLiteral("DISPLAY"));
    const XDisplay display(name);
    if (!display.get())
        return refused(QStringLiteral("cannot open the X display %1").arg(name));
    int event = 0;
    int error = 0;
    // DPMSCapable says whether the server can change the monitor's power level at all.
    if (!DPMSQueryExtension(display.get(), &event, &error) || !DPMSCapable(display.get()))
        return unsupported(QStringLiteral("the X server of %1 has no DPMS power saving").arg(name));
    // Forcing a level needs DPMS enabled on the server, so it is switched on first.
    DPMSEnable(display.get());
    if (!DPMSForceLevel(display.get(), on ? DPMSModeOn : DPMSModeOff))
        return refused(QStringLiteral("the X server of %1 did not take the DPMS level").arg(name));
    if (on)
        XResetScreenSaver(display.get()); // as a key press would, so that it does not go off again at once
    // Waits until the server has processed the requests, so the result reflects them.
    XSync(display.get(), False);
    return ok(on ? QStringLiteral("switched on through DPMS on %1").arg(name)
                 : QStringLiteral("switched off through DPMS on %1").arg(name));
#else
    Q_UNUSED(on);
    return unsupported(QStringLiteral("this tarnveil-notify was built without DPMS (libXext)"));
#endif
}

SessionOperation::Result DisplayControl::clipboardOnX11() const {
#ifdef TARNVEIL_HAVE_X11
    const QString name = m_environment.value(QStringLiteral("DISPLAY"));
    const XDisplay display(name);
    if (!display.get())
        return refused(QStringLiteral("cannot open the X display %1").arg(name));
    // Any client may give a selection to nobody; its owner is told (SelectionClear) and stops offering it.
    const Atom clipboard = XInternAtom(display.get(), "CLIPBOARD", False);
    XSetSelectionOwner(display.get(), clipboard, None, CurrentTime);
    // Synced before reading the owner, so the check sees the state after the request.
    XSync(display.get(), False);
    if (XGetSelectionOwner(display.get(), clipboard) != None)
        return refused(QStringLiteral("another program took the clipboard again at once (a clipboard manager?)"));
    return ok(QStringLiteral("emptied the clipboard of %1").arg(name));
#else
    return unsupported(QStringLiteral("this tarnveil-notify was built without X11 (libX11)"));
#endif
}

void DisplayControl::monitorOnWayland(bool on, const Done& done) {
    QDBusMessage set = QDBusMessage::createMethodCall(
        QStringLiteral("org.gnome.Mutter.DisplayConfig"), QStringLiteral("/org/gnome/Mutter/DisplayConfig"),
        QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Set"));
    // 0: on, 3: off, as the property's documentation names the DPMS levels.
    set << QStringLiteral("org.gnome.Mutter.DisplayConfig") << QStringLiteral("PowerSaveMode")
        << QVariant::fromValue(QDBusVariant(on ? 0 : 3));
    // Bounded by callTimeoutMs; a service that does not answer gives an error reply, reported as
    // refused.
    const QDBusPendingCall pending = m_bus.asyncCall(set, callTimeoutMs);
    const auto answer = [on, done](const QDBusMessage& reply) {
        if (reply.type() != QDBusMessage::ErrorMessage)
            return done(ok(on ? QStringLiteral("switched on through GNOME's display configuration")
                              : QStringLiteral("switched off through GNOME's display configuration")));
        // These mean no such service or no usable bus, so the desktop lacks the interface rather
        // than refusing.
        if (reply.errorName() == u"org.freedesktop.DBus.Error.ServiceUnknown" ||
            reply.errorName() == u"org.freedesktop.DBus.Error.Disconnected" ||
            reply.errorName() == u"org.freedesktop.DBus.Error.NotConnected")
            return done(unsupported(QStringLiteral("this Wayland desktop offers no interface to switch the monitor "
                                                   "(GNOME's org.gnome.Mutter.DisplayConfig)")));
        done(refused(reply.errorName() + QStringLiteral(": ") + reply.errorMessage()));
    };
    // Queued so done runs after carryOut returns, as with a real reply.
    if (pending.isFinished()) {
        QMetaObject::invokeMethod(
            this, [answer, reply = pending.reply()] { answer(reply); }, Qt::QueuedConnection);
        return;
    }
    auto* watcher = new QDBusPendingCallWatcher(pending, this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [answer](QDBusPendingCallWatcher* finished) {
        finished->deleteLater();
        answer(finished->reply());
    });
}

void DisplayControl::clipboardOnWayland(Done done) {
    const QString wlCopy = QStandardPaths::findExecutable(QStringLiteral("wl-copy"));
    if (wlCopy.isEmpty())
        return done(unsupported(QStringLiteral("emptying the clipboard on Wayland needs wl-copy (wl-clipboard)")));
    auto* process = new QProcess(this);
    process->setProcessEnvironment(m_environment);
    // Merged, so readAll() also returns wl-copy's error output for the refusal text.
    process->setProcessChannelMode(QProcess::MergedChannels);
    // Parented to the process, so it goes away when the process is deleted.
    auto* limit = new QTimer(process);
    limit->setSingleShot(true);
    // One Done shared by the timeout and the process callbacks; report empties it, so only the
    // first result counts. Example: the timer kills wl-copy and reports; the finished signal that
    // follows the kill then reports nothing.
    const auto finish = std::make_shared<Done>(std::move(done));
    const auto report = [finish](const Result& result) {
        if (*finish)
            std::exchange(*finish, nullptr)(result);
    };
    connect(limit, &QTimer::timeout, process, [process, report] {
        process->kill();
        report(refused(QStringLiteral("wl-copy did not end in time")));
    });
    connect(process, &QProcess::finished, this, [process, report](int code, QProcess::ExitStatus status) {
        process->deleteLater();
        if (status == QProcess::NormalExit && code == 0)
            return report(ok(QStringLiteral("emptied the clipboard through wl-copy")));
        report(refused(QStringLiteral("wl-copy: ") + QString::fromLocal8Bit(process->readAll()).trimmed()));
    });
    connect(process, &QProcess::errorOccurred, this, [process, report](QProcess::ProcessError error) {
        // Only a failed start is handled here, since finished is not emitted for it; other errors
        // are followed by finished.
        if (error == QProcess::FailedToStart) {
            process->deleteLater();
            report(refused(QStringLiteral("wl-copy could not start")));
        }
    });
    // The timer runs before the process starts, so a wl-copy that hangs is killed after
    // callTimeoutMs.
    limit->start(callTimeoutMs);
    process->start(wlCopy, {QStringLiteral("--clear")});
}
