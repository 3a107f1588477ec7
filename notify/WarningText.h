#pragma once

#include "protocol/CompanionProtocol.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QLocale>
#include <QString>
#include <QStringList>

// The words of a warning's notification, for a person who is not technical: what will happen, at what time and in
// how long, who asked for it, and what they can do. The words come from the translator installed
// (CompanionTranslator), the time's format from the locale given: main passes the session's.
class WarningText {
    Q_DECLARE_TR_FUNCTIONS(WarningText)

public:
    // "This computer will shut down in 5 minutes, at 21:30": the time as the locale writes it short, with the date
    // when that is not today's.
    static QString summary(const Companion::Warning& warning, const QDateTime& now, const QLocale& locale);
    // Who asked, whether to save one's work, and what one can do. withButtons: the notification service shows
    // actions; without them the text says that nothing can be done here, and whom to ask.
    static QString body(const Companion::Warning& warning, bool withButtons);
    // The notification's actions as key, label pairs: postpone before cancel, and never the "default" action that a
    // click on the notification (or Enter) invokes on some services.
    static QStringList actions(const Companion::Warning& warning);

    // The time left in words: "in 5 minutes" (whole minutes, rounded up), "within a minute", "now".
    static QString timeLeft(qint64 msLeft);
    // When timeLeft() next changes: in how many ms; -1 when it says "within a minute" or "now" and so stays true.
    static qint64 msUntilChange(qint64 msLeft);

private:
    static bool canPostponeNow(const Companion::Warning& warning);
};
