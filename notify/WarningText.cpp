#include "notify/WarningText.h"

#include <QHostAddress>

namespace {

constexpr qint64 minuteMs = 60000;

// Whole minutes left, rounded up: "in 5 minutes" from 5:00 down to 4:00.001.
qint64 minutesLeft(qint64 msLeft) {
    return (msLeft + minuteMs - 1) / minuteMs;
}

// A client on this computer itself: the server sees it as a loopback address, or resolves that to "localhost".
bool isThisComputer(const QString& requester) {
    return QHostAddress(requester).isLoopback() || requester.compare(u"localhost", Qt::CaseInsensitive) == 0 ||
           requester.startsWith(u"localhost.", Qt::CaseInsensitive);
}

// Actions after which unsaved work is lost.
bool losesWork(Commands::Action action) {
    using Commands::Action;
    return action == Action::PowerOff || action == Action::ShutDown || action == Action::Restart ||
           action == Action::LogOff;
}

} // namespace

QString WarningText::summary(const Companion::Warning& warning, const QDateTime& now, const QLocale& locale) {
    const QDateTime local = warning.runAt.toLocalTime();
    const QString at = local.date() == now.toLocalTime().date() ? locale.toString(local.time(), QLocale::ShortFormat)
                                                                : locale.toString(local, QLocale::ShortFormat);
    const QString in = timeLeft(now.msecsTo(warning.runAt));
    using Commands::Action;
    // %1: when, from now ("in 5 minutes", "within a minute", "now"); %2: the time of day ("21:30").
    switch (warning.action) {
    case Action::PowerOff:
        return tr("This computer will switch off %1, at %2").arg(in, at);
    case Action::ShutDown:
        return tr("This computer will shut down %1, at %2").arg(in, at);
    case Action::Restart:
        return tr("This computer will restart %1, at %2").arg(in, at);
    case Action::LogOff:
        return tr("You will be logged off %1, at %2").arg(in, at);
    case Action::Standby:
        return tr("This computer will go to sleep %1, at %2").arg(in, at);
    case Action::Hibernate:
        return tr("This computer will hibernate %1, at %2").arg(in, at);
    case Action::Lock:
        return tr("This session will be locked %1, at %2").arg(in, at);
    case Action::ScreenSaver:
        return tr("The screen saver will start %1, at %2").arg(in, at);
    case Action::Alarm:
        return tr("An alarm will sound %1, at %2").arg(in, at);
    case Action::EjectDisc:
        return tr("The disc will be ejected %1, at %2").arg(in, at);
    case Action::CloseTray:
        return tr("The disc tray will close %1, at %2").arg(in, at);
    case Action::EmptyRecycleBin:
        return tr("The recycle bin will be emptied %1, at %2").arg(in, at);
    case Action::EmptyClipboard:
        return tr("The clipboard will be emptied %1, at %2").arg(in, at);
    case Action::MonitorOff:
        return tr("The screen will switch off %1, at %2").arg(in, at);
    case Action::MonitorOn:
        return tr("The screen will switch on %1, at %2").arg(in, at);
    case Action::DeleteTemporaryFiles:
        return tr("Temporary files will be deleted %1, at %2").arg(in, at);
    case Action::ShutDownMenu:
        return tr("The shut-down menu will open %1, at %2").arg(in, at);
    case Action::Emergency:
        return tr("The emergency action will run %1, at %2").arg(in, at);
    }
    return tr("This computer will shut down %1, at %2").arg(in, at);
}

QString WarningText::body(const Companion::Warning& warning, bool withButtons) {
    QStringList sentences;
    // "-": nobody known, and better nothing than a guess.
    if (isThisComputer(warning.requester))
        sentences << tr("Requested on this computer.");
    else if (warning.requester != u"-")
        sentences << tr("Requested from the computer “%1”.").arg(warning.requester);
    if (losesWork(warning.action))
        sentences << tr("Save your work now.");

    // POSTPONES counts down to 0 while ACTIONS still says "postpone": the administrator allows postponing, and it
    // has been used up. maxPostpones means "that many or more", so no count is given then.
    const bool postpone = canPostponeNow(warning);
    const bool usedUp = warning.canPostpone && !postpone;
    const bool counted = warning.postponesLeft < Companion::maxPostpones;
    const int left = warning.postponesLeft;
    if (!withButtons && (postpone || warning.canCancel)) {
        // The service cannot show buttons, and this companion has no other way to ask.
        sentences << tr("Your desktop cannot show buttons in this notice, so it cannot be postponed or cancelled "
                        "from here. If it must not happen, ask the computer's administrator.");
    } else if (postpone && warning.canCancel) {
        sentences << (counted ? tr("You can postpone it %n more time(s) or cancel it.", nullptr, left)
                              : tr("You can postpone it or cancel it."));
    } else if (postpone) {
        sentences << (counted ? tr("You can postpone it %n more time(s).", nullptr, left) : tr("You can postpone it."));
    } else if (usedUp && warning.canCancel) {
        sentences << tr("It cannot be postponed any more, but you can cancel it.");
    } else if (usedUp) {
        sentences << tr("It cannot be postponed any more.");
    } else if (warning.canCancel) {
        sentences << tr("You can cancel it.");
    }
    return sentences.join(u' ');
}

QStringList WarningText::actions(const Companion::Warning& warning) {
    QStringList actions;
    if (canPostponeNow(warning))
        actions << QStringLiteral("postpone") << tr("Postpone 10 minutes");
    if (warning.canCancel)
        actions << QStringLiteral("cancel") << tr("Cancel");
    return actions;
}

QString WarningText::timeLeft(qint64 msLeft) {
    if (msLeft <= 0)
        return tr("now");
    const qint64 minutes = minutesLeft(msLeft);
    if (minutes <= 1)
        return tr("within a minute");
    return tr("in %n minute(s)", nullptr, static_cast<int>(std::min<qint64>(minutes, INT_MAX)));
}

qint64 WarningText::msUntilChange(qint64 msLeft) {
    const qint64 minutes = minutesLeft(msLeft);
    if (minutes <= 1)
        return -1;
    // It changes as the time left reaches the whole minute below: the last change is at 60 s.
    return msLeft - (minutes - 1) * minuteMs;
}

bool WarningText::canPostponeNow(const Companion::Warning& warning) {
    return warning.canPostpone && warning.postponesLeft > 0;
}
