/*
 * Derives from a logind lookup whether its person sits at this computer and may answer, and the
 * texts that say so in the log.
 */
#include "server/LoginSession.h"

// Every part must hold. A greeter on seat0, a tty session, a remote graphical session and a
// session without a seat all give false.
bool LoginSession::atComputer() const {
    return lookup == Lookup::Found && !remote && !seat.isEmpty() && sessionClass == u"user" &&
           (type == u"x11" || type == u"wayland");
}

QString LoginSession::text() const {
    switch (lookup) {
    case Lookup::Found:
        return QStringLiteral("session %1 (user %2, class %3, type %4, %5, %6, %7)")
            .arg(id, user, sessionClass, type,
                 seat.isEmpty() ? QStringLiteral("no seat") : QStringLiteral("seat ") + seat,
                 remote ? QStringLiteral("remote") : QStringLiteral("local"),
                 active ? QStringLiteral("active") : QStringLiteral("inactive"));
    case Lookup::NoSession:
        return QStringLiteral("no login session (%1)").arg(why);
    case Lookup::Unavailable:
        break;
    }
    // Unavailable reaches this line after the switch, and so would any value outside the three.
    return QStringLiteral("logind cannot be asked (%1)").arg(why);
}

// Checks in the order mayAct() implies, so the empty string comes back exactly when mayAct() is
// true. A lookup that found nothing gives its text alone.
QString LoginSession::whyNotActing() const {
    if (lookup != Lookup::Found)
        return text();
    if (!atComputer())
        return text() + QStringLiteral(" is not a local graphical session at a seat");
    if (!active)
        return text() + QStringLiteral(" is not the active session on its seat");
    return {};
}
