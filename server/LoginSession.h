#pragma once

#include <QString>

// What logind says about the login session of a process: enough to tell whether a person sits at this computer's
// screen and keyboard, and whether that person is the one in front.
struct LoginSession {
    enum class Lookup {
        Found,      // logind named the session, and its properties are below
        NoSession,  // logind knows the process and says it is in no session (a service, a cron job)
        Unavailable // logind could not be asked: no system bus, no logind, an error, no answer in time
    };

    Lookup lookup = Lookup::Unavailable;
    QString why; // NoSession, Unavailable: the error that said so, for the log
    QString id;
    QString user; // the session's user name
    uint uid = 0; // and its number; only meaningful with hasUid
    bool hasUid = false;
    QString type;         // "x11", "wayland", "tty", "mir", "unspecified"
    QString sessionClass; // "user", "greeter", "lock-screen", "background"
    QString seat;         // empty: none
    QString desktop;      // the desktop it says it runs ("GNOME", "KDE", "XFCE"); empty: unknown
    bool remote = false;
    bool active = false;

    // A local session of a person on a seat, with a graphical desktop: someone is at this computer and sees its
    // screen. Remote and terminal sessions, the login screen and processes outside a session are not.
    bool atComputer() const;
    // At the computer, and the session in front on its seat: its person may answer a warning.
    bool mayAct() const { return atComputer() && active; }
    // "session c2 (user alice, class user, type x11, seat seat0, local, active)", "no login session (...)" or
    // "logind cannot be asked (...)".
    QString text() const;
    // Why its person may not answer a warning, "" when it may: "session 7 (...) is not a local graphical session at
    // a seat", "session c3 (...) is not the active session on its seat", or text().
    QString whyNotActing() const;
};
