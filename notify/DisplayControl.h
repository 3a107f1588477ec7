#pragma once

#include "notify/SessionOperation.h"

#include <QDBusConnection>
#include <QObject>
#include <QProcessEnvironment>

// The session's screen and clipboard:
//   monitor-off, monitor-on  on X11 DPMS (the X server's own power saving, through libXext); on Wayland GNOME's
//                            org.gnome.Mutter.DisplayConfig PowerSaveMode, the one desktop interface for it; any
//                            other Wayland desktop: "not supported in this session";
//   empty-clipboard          on X11 the CLIPBOARD selection is given to nobody, so that no program offers its
//                            contents; on Wayland wl-copy --clear (wl-clipboard), where the desktop lets programs
//                            manage the clipboard.
// Which of X11 and Wayland the session is comes from its environment (XDG_SESSION_TYPE, WAYLAND_DISPLAY, DISPLAY).
class DisplayControl : public QObject, public SessionOperation {
    Q_OBJECT

public:
    static constexpr int callTimeoutMs = 5000;

    DisplayControl(QDBusConnection sessionBus, const QProcessEnvironment& environment, QObject* parent = nullptr);

    void carryOut(const Companion::Run& run, Done done) override;

    // Whether this build can speak to an X server itself (libX11), and use DPMS (libXext).
    static bool hasX11();
    static bool hasDpms();

private:
    enum class Kind { NoDisplay, X11, Wayland };
    Kind kind() const;
    void monitorOnWayland(bool on, const Done& done);
    void clipboardOnWayland(Done done);
    Result monitorOnX11(bool on) const;
    Result clipboardOnX11() const;

    QDBusConnection m_bus;
    QProcessEnvironment m_environment;
};
