/*
 * Keeps one entry per warning id in m_open, holding the latest warning and a single-shot timer.
 * Each warning or timer tick calls showNow, which has the notifier show text built at showing time
 * and rearms the timer for the next change of the time left. Through the answered flag, the first
 * shown or failed report for an id goes to the server once. An ended message or a lost connection
 * deletes the timer and closes the notification; picked actions are relayed as postpone or cancel.
 */
#include "notify/NotifyCompanion.h"

#include "notify/DesktopNotifier.h"
#include "notify/ServerLink.h"
#include "notify/WarningText.h"
#include "protocol/ActionNames.h"

#include <QDateTime>

using Companion::CompanionMessage;

NotifyCompanion::NotifyCompanion(ServerLink& link, DesktopNotifier& notifier, const QLocale& locale, QObject* parent)
    : QObject(parent)
    , m_link(link)
    , m_notifier(notifier)
    , m_locale(locale) {
    connect(&m_link, &ServerLink::warned, this, &NotifyCompanion::onWarned);
    connect(&m_link, &ServerLink::ended, this, &NotifyCompanion::onEnded);
    // The server's schedule lives in its memory: a server that went away took its warnings with it.
    connect(&m_link, &ServerLink::lost, this, &NotifyCompanion::closeAll);
    connect(&m_notifier, &DesktopNotifier::shown, this, [this](quint64 id) {
        const auto open = m_open.find(id);
        // std::exchange sets answered and returns its old value, so only the first report for an
        // id reaches the server; ids already ended are ignored.
        if (open == m_open.end() || std::exchange(open->answered, true))
            return;
        m_link.send({CompanionMessage::Kind::Shown, id});
    });
    connect(&m_notifier, &DesktopNotifier::failed, this, [this](quint64 id, const QString& why) {
        Q_EMIT note(QStringLiteral("warning %1 could not be shown: %2").arg(id).arg(why));
        const auto open = m_open.find(id);
        if (open == m_open.end() || std::exchange(open->answered, true))
            return; // a later step is tried again at the step after it
        m_link.send({CompanionMessage::Kind::Unshown, id});
    });
    connect(&m_notifier, &DesktopNotifier::actionInvoked, this, &NotifyCompanion::onAction);
}

void NotifyCompanion::onWarned(const Companion::Warning& warning) {
    Q_EMIT note(QStringLiteral("warning %1: %2 at %3")
                    .arg(warning.id)
                    .arg(Commands::actionName(warning.action), warning.runAt.toString(Qt::ISODate)));
    // operator[] creates the entry for a new id; a repeated warning for the same id replaces the
    // stored warning but keeps its timer.
    Open& open = m_open[warning.id];
    open.warning = warning;
    if (!open.step) {
        open.step = new QTimer(this);
        open.step->setSingleShot(true);
        // A coarse timer may fire up to 5% early: a step of a minute would then show the same words again.
        open.step->setTimerType(Qt::PreciseTimer);
        const quint64 id = warning.id;
        connect(open.step, &QTimer::timeout, this, [this, id] { showNow(id); });
    }
    showNow(warning.id);
}

void NotifyCompanion::showNow(quint64 id) {
    const auto open = m_open.constFind(id);
    if (open == m_open.cend())
        return;
    const Companion::Warning warning = open->warning;
    // The text is built inside the callback from a copy of the warning, with the clock read at
    // that moment; the body is told whether the notifier's capabilities include actions.
    m_notifier.show(id, [warning, locale = m_locale](const QStringList& capabilities) {
        const QDateTime now = QDateTime::currentDateTimeUtc();
        return DesktopNotifier::Notice{WarningText::summary(warning, now, locale),
                                       WarningText::body(warning, capabilities.contains(u"actions")),
                                       WarningText::actions(warning)};
    });
    // A negative result leaves the timer stopped; a large one is clamped to int's maximum because
    // QTimer::start takes an int.
    const qint64 untilChange = WarningText::msUntilChange(QDateTime::currentDateTimeUtc().msecsTo(warning.runAt));
    if (untilChange >= 0)
        open->step->start(static_cast<int>(std::min<qint64>(untilChange, std::numeric_limits<int>::max())));
}

void NotifyCompanion::onEnded(quint64 id) {
    const auto open = m_open.find(id);
    if (open == m_open.end())
        return;
    // The timer has this object as parent, so it is deleted here; otherwise it would stay alive
    // until this object goes.
    delete open->step;
    m_open.erase(open);
    m_notifier.close(id);
}

void NotifyCompanion::onAction(quint64 id, const QString& action) {
    // Relayed whether or not it was offered: the server alone decides, and logs what it refuses.
    if (action == u"postpone")
        m_link.send({CompanionMessage::Kind::Postpone, id});
    else if (action == u"cancel")
        m_link.send({CompanionMessage::Kind::Cancel, id});
    else
        return;
    Q_EMIT note(QStringLiteral("warning %1: asked the server to %2 it").arg(id).arg(action));
}

void NotifyCompanion::closeAll() {
    for (const Open& open : std::as_const(m_open))
        delete open.step;
    m_open.clear();
    m_notifier.closeAll();
}
