#include "notify/NotifyCompanion.h"

#include "notify/DesktopNotifier.h"
#include "notify/ServerLink.h"

#include <QLocale>

using Companion::CompanionMessage;

NotifyCompanion::NotifyCompanion(ServerLink& link, DesktopNotifier& notifier, QObject* parent)
    : QObject(parent)
    , m_link(link)
    , m_notifier(notifier) {
    connect(&m_link, &ServerLink::warned, this, &NotifyCompanion::onWarned);
    connect(&m_link, &ServerLink::ended, this, [this](quint64 id) {
        m_open.removeOne(id);
        m_notifier.close(id);
    });
    // The server's schedule lives in its memory: a server that went away took its warnings with it.
    connect(&m_link, &ServerLink::lost, this, &NotifyCompanion::closeAll);
    connect(&m_notifier, &DesktopNotifier::shown, this, [this](quint64 id) {
        m_link.send({CompanionMessage::Kind::Shown, id});
    });
    connect(&m_notifier, &DesktopNotifier::failed, this, [this](quint64 id, const QString& why) {
        Q_EMIT note(QStringLiteral("warning %1 could not be shown: %2").arg(id).arg(why));
        m_open.removeOne(id);
        m_link.send({CompanionMessage::Kind::Unshown, id});
    });
    connect(&m_notifier, &DesktopNotifier::actionInvoked, this, &NotifyCompanion::onAction);
}

QString NotifyCompanion::summaryText(const Companion::Warning& warning, const QDateTime& now) {
    const QDateTime local = warning.runAt.toLocalTime();
    const QLocale locale = QLocale::system();
    const QString time = local.date() == now.toLocalTime().date()
                             ? locale.toString(local.time(), QStringLiteral("HH:mm:ss"))
                             : locale.toString(local, QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    return QStringLiteral("This computer shuts down at %1").arg(time);
}

QString NotifyCompanion::bodyText(const Companion::Warning& warning) {
    QString body = warning.requester == u"-"
                       ? QStringLiteral("A scheduled shut-down is due. Save your work.")
                       : QStringLiteral("A shut-down was scheduled from %1. Save your work.").arg(warning.requester);
    if (warning.canPostpone || warning.canCancel)
        body += QStringLiteral(" The administrator allows you to %1 it.")
                    .arg(warning.canPostpone && warning.canCancel ? QStringLiteral("postpone or cancel")
                         : warning.canPostpone                    ? QStringLiteral("postpone")
                                                                  : QStringLiteral("cancel"));
    return body;
}

void NotifyCompanion::onWarned(const Companion::Warning& warning) {
    DesktopNotifier::Notice notice{summaryText(warning, QDateTime::currentDateTimeUtc()), bodyText(warning), {}};
    if (warning.canPostpone)
        notice.actions << QStringLiteral("postpone") << QStringLiteral("Postpone 10 minutes");
    if (warning.canCancel)
        notice.actions << QStringLiteral("cancel") << QStringLiteral("Cancel");
    Q_EMIT note(QStringLiteral("warning %1: shut-down at %2").arg(warning.id).arg(warning.runAt.toString(Qt::ISODate)));
    m_open.append(warning.id);
    m_notifier.show(warning.id, notice);
}

void NotifyCompanion::onAction(quint64 id, const QString& action) {
    // Relayed whether or not it was offered: the server alone decides, and logs what it refuses.
    if (action == u"postpone")
        m_link.send({CompanionMessage::Kind::Postpone, id});
    else if (action == u"cancel")
        m_link.send({CompanionMessage::Kind::Cancel, id});
    else
        return;
    Q_EMIT note(QStringLiteral("warning %1: asked the server to %2 the shut-down").arg(id).arg(action));
}

void NotifyCompanion::closeAll() {
    for (const quint64 id : std::as_const(m_open))
        m_notifier.close(id);
    m_open.clear();
}
