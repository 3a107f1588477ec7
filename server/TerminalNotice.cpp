/*
 * Has logind announce a coming power-off or restart to terminal users and refuse logins before it,
 * by scheduling logind's dry shut-down types. warn and withdraw only set the wanted plan. sync
 * compares it with the settled plan, the one logind is taken to hold; when they differ, it first
 * reads logind's ScheduledShutdown and then schedules, cancels, or leaves another program's
 * schedule alone. m_asking keeps to one exchange at a time, and finish records its outcome and
 * runs sync again. m_sent remembers the plans handed to logind, which is how a reported schedule
 * is known as this server's.
 */
#include "server/TerminalNotice.h"

#include "platform/Clock.h"
#include "server/ServerLog.h"

#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusVariant>
#include <QTimer>

#include <algorithm>

namespace {

const QString logindService = QStringLiteral("org.freedesktop.login1");
const QString logindPath = QStringLiteral("/org/freedesktop/login1");
const QString managerInterface = QStringLiteral("org.freedesktop.login1.Manager");
const QString propertiesInterface = QStringLiteral("org.freedesktop.DBus.Properties");
// scheduleIn strips this prefix, so a Schedule's type is the bare one while a Plan's keeps it.
const QString dryPrefix = QStringLiteral("dry-");

// logind's dry type for the action that runs; empty where logind has none (a suspend, a log-off, ...).
QString dryTypeOf(Commands::Action action) {
    switch (action) {
    case Commands::Action::PowerOff:
    case Commands::Action::ShutDown:
        return QStringLiteral("dry-poweroff");
    case Commands::Action::Restart:
        return QStringLiteral("dry-reboot");
    default:
        return {};
    }
}

// Makes a Plan's type comparable with a reported one: "dry-reboot" gives "reboot", and a type
// without the prefix comes back unchanged.
QString withoutDry(const QString& type) {
    return type.startsWith(dryPrefix) ? type.mid(dryPrefix.size()) : type;
}

QString errorText(const QDBusMessage& reply, int timeoutMs) {
    // Qt's own text for a time-out fills a log line; what it means is short.
    if (reply.errorName() == QLatin1String("org.freedesktop.DBus.Error.NoReply"))
        return QStringLiteral("no answer within %1 ms (%2)").arg(timeoutMs).arg(reply.errorName());
    return QStringLiteral("%1 (%2)").arg(reply.errorMessage(), reply.errorName());
}

} // namespace

TerminalNotice::TerminalNotice(std::optional<QDBusConnection> logind, const Clock& clock, FormatSettings settings,
                               ServerLog& log, QObject* parent)
    : QObject(parent)
    , m_logind(std::move(logind))
    , m_clock(clock)
    , m_settings(std::move(settings))
    , m_log(log) {}

TerminalNotice::~TerminalNotice() {
    // Only what logind holds from this server, and only before its time: at its time the server's own command may be
    // shutting the computer down, and a cancel would tell the terminals otherwise.
    if (!m_logind || m_sent.isEmpty())
        return;
    QString why;
    // Blocking calls: an asynchronous answer would only come after this object is gone.
    const std::optional<Schedule> current =
        scheduleIn(m_logind->call(currentScheduleQuestion(), QDBus::Block, m_callTimeoutMs), &why);
    if (!current || current->isNone() || !isOurs(*current))
        return;
    // logind reports microseconds since the epoch, and the division gives milliseconds: usec
    // 5000000 is 5000 ms.
    const QDateTime at =
        QDateTime::fromMSecsSinceEpoch(qint64(current->usec / 1000)).toTimeSpec(m_clock.now().timeSpec());
    if (m_clock.now() >= at)
        return;
    // The prefix is put back because whatText names a restart only for "dry-reboot".
    const Plan ours{dryPrefix + current->type, at};
    const QDBusMessage reply = m_logind->call(cancelCall(), QDBus::Block, m_callTimeoutMs);
    if (reply.type() == QDBusMessage::ReplyMessage)
        m_log.write(
            QStringLiteral("the server stops: terminal users are told that %1 is cancelled").arg(whatText(ours)));
    else
        m_log.write(
            QStringLiteral("the server stops, but cannot have logind withdraw the terminal users' warning of %1: %2")
                .arg(whatText(ours), errorText(reply, m_callTimeoutMs)));
}

void TerminalNotice::warn(Commands::Action action, const QDateTime& runAt) {
    const QString type = dryTypeOf(action);
    // A warning already given is not kept: the wanted plan becomes none, so sync goes on to cancel
    // it.
    if (type.isEmpty()) {
        m_log.write(QStringLiteral("terminal users are not warned: logind announces only a power-off or a restart"));
        m_wanted.reset();
    } else {
        m_wanted = Plan{type, runAt};
    }
    sync();
}

void TerminalNotice::withdraw() {
    m_wanted.reset();
    // sync runs on the next turn of the event loop, not within the caller.
    QTimer::singleShot(0, this, &TerminalNotice::sync);
}

void TerminalNotice::sync() {
    // The running exchange calls sync again through finish, so a change made in the meantime is
    // caught up then.
    if (m_asking)
        return;
    // Its time has come: logind's dry schedule ends by itself, and there is nothing to cancel.
    if (m_settled && m_settled != m_wanted && m_clock.now() >= m_settled->runAt)
        m_settled.reset();
    // Example: settled is a power-off at 12:00, wanted is none, and the clock says 12:01. Settled
    // is dropped, both are none, and nothing is sent.
    if (m_settled == m_wanted)
        return;
    if (!m_logind) {
        logDryRun();
        m_settled = m_wanted;
        return;
    }
    m_asking = true;
    // Taken now: m_wanted may change before logind answers, and the plan that was asked for is the
    // one that gets settled.
    const std::optional<Plan> target = m_wanted;
    call(currentScheduleQuestion(), [this, target](const QDBusMessage& reply) { onCurrentSchedule(reply, target); });
}

void TerminalNotice::logDryRun() {
    if (m_wanted)
        m_log.write(QStringLiteral("dry run: terminal users would be warned of %1, and logins refused from %2")
                        .arg(whatText(*m_wanted), timeText(noLoginFrom(*m_wanted))));
    else
        m_log.write(
            QStringLiteral("dry run: terminal users would be told that %1 is cancelled").arg(whatText(*m_settled)));
}

void TerminalNotice::onCurrentSchedule(const QDBusMessage& reply, const std::optional<Plan>& target) {
    const std::optional<Plan> from = m_settled;
    const auto failed = [&](const QString& why) {
        if (target)
            m_log.write(QStringLiteral("cannot have logind warn terminal users of %1: %2").arg(whatText(*target), why));
        else if (from)
            m_log.write(QStringLiteral("cannot have logind withdraw the terminal users' warning of %1: %2")
                            .arg(whatText(*from), why));
        // A failure still records target as settled, so sync does not ask again until the wanted
        // plan changes.
        finish(target);
    };
    QString why;
    const std::optional<Schedule> reported = scheduleIn(reply, &why);
    if (!reported)
        return failed(why);
    const Schedule& current = *reported;

    // logind holds nothing, so no plan sent earlier can still be there.
    if (current.isNone())
        m_sent.clear();
    const bool ours = !current.isNone() && isOurs(current);
    if (!current.isNone() && !ours) {
        // An administrator's own scheduled shut-down (or one of another program): replacing it with a dry one would
        // take it away, and cancelling it would stop it.
        const QString theirs =
            QStringLiteral("a %1 at %2")
                .arg(current.type, timeText(QDateTime::fromMSecsSinceEpoch(qint64(current.usec / 1000))
                                                .toTimeSpec(m_clock.now().timeSpec())));
        if (target)
            m_log.write(QStringLiteral("logind has another shut-down scheduled (%1), which is left as it is: terminal "
                                       "users are not warned of %2")
                            .arg(theirs, whatText(*target)));
        else if (from)
            m_log.write(
                QStringLiteral("logind has another shut-down scheduled (%1), which is left as it is").arg(theirs));
        return finish(target);
    }
    if (target) {
        // Compared by bare type and exact microsecond, as logind reports them.
        if (current.type == withoutDry(target->type) && current.usec == usecOf(target->runAt))
            return finish(target); // already told
        return schedule(*target);
    }
    // With nothing wanted, a schedule is cancelled only when it is ours and a plan was settled
    // before. Otherwise none is simply recorded.
    if (ours && from)
        return cancel(*from);
    finish(target);
}

void TerminalNotice::schedule(const Plan& plan) {
    // Counted as sent before the answer: a call that timed out may still have been carried out.
    m_sent.append(plan);
    QDBusMessage ask =
        QDBusMessage::createMethodCall(logindService, logindPath, managerInterface, QStringLiteral("ScheduleShutdown"));
    // The type goes with its prefix, and the time in the same unit that logind reports as usec.
    ask.setArguments({plan.type, QVariant::fromValue(qulonglong(usecOf(plan.runAt)))});
    call(ask, [this, plan](const QDBusMessage& reply) {
        if (reply.type() == QDBusMessage::ReplyMessage)
            m_log.write(QStringLiteral("terminal users are warned of %1 (logind's %2), and logins refused from %3")
                            .arg(whatText(plan), plan.type, timeText(noLoginFrom(plan))));
        else
            m_log.write(QStringLiteral("cannot have logind warn terminal users of %1: %2")
                            .arg(whatText(plan), errorText(reply, m_callTimeoutMs)));
        // Settled on failure too, as in onCurrentSchedule.
        finish(plan);
    });
}

void TerminalNotice::cancel(const Plan& ours) {
    call(cancelCall(), [this, ours](const QDBusMessage& reply) {
        if (reply.type() == QDBusMessage::ReplyMessage) {
            // After a cancel, logind holds none of the plans that were sent.
            m_sent.clear();
            m_log.write(QStringLiteral("terminal users are told that %1 is cancelled").arg(whatText(ours)));
        } else {
            m_log.write(QStringLiteral("cannot have logind withdraw the terminal users' warning of %1: %2")
                            .arg(whatText(ours), errorText(reply, m_callTimeoutMs)));
        }
        // Settled as none even when the cancel failed.
        finish(std::nullopt);
    });
}

void TerminalNotice::call(const QDBusMessage& message, std::function<void(const QDBusMessage&)> onAnswer) {
    const QDBusPendingCall pending = m_logind->asyncCall(message, m_callTimeoutMs);
    // Without a bus the call fails at once, and a watcher would never be told: the answer comes on the next turn.
    if (pending.isFinished()) {
        QMetaObject::invokeMethod(
            this, [reply = pending.reply(), onAnswer = std::move(onAnswer)] { onAnswer(reply); }, Qt::QueuedConnection);
        return;
    }
    auto* watcher = new QDBusPendingCallWatcher(pending, this);
    // The watcher is a child of this and the connection's context is this, so no answer runs once
    // this is destroyed.
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [watcher, onAnswer = std::move(onAnswer)] {
        watcher->deleteLater();
        onAnswer(watcher->reply());
    });
}

void TerminalNotice::finish(const std::optional<Plan>& target) {
    m_settled = target;
    m_asking = false;
    sync();
}

QDBusMessage TerminalNotice::currentScheduleQuestion() {
    QDBusMessage question =
        QDBusMessage::createMethodCall(logindService, logindPath, propertiesInterface, QStringLiteral("Get"));
    question.setArguments({managerInterface, QStringLiteral("ScheduledShutdown")});
    return question;
}

QDBusMessage TerminalNotice::cancelCall() {
    return QDBusMessage::createMethodCall(logindService, logindPath, managerInterface,
                                          QStringLiteral("CancelScheduledShutdown"));
}

std::optional<TerminalNotice::Schedule> TerminalNotice::scheduleIn(const QDBusMessage& reply, QString* why) const {
    if (reply.type() != QDBusMessage::ReplyMessage) {
        *why = errorText(reply, m_callTimeoutMs);
        return std::nullopt;
    }
    // Properties.Get wraps the value in a variant, and a struct inside it arrives as a
    // QDBusArgument to be read field by field.
    const QVariant value = qvariant_cast<QDBusVariant>(reply.arguments().value(0)).variant();
    if (value.userType() != qMetaTypeId<QDBusArgument>() ||
        value.value<QDBusArgument>().currentSignature() != QLatin1String("(st)")) {
        *why = QStringLiteral("its ScheduledShutdown is not of the form (st)");
        return std::nullopt;
    }
    Schedule schedule;
    const QDBusArgument argument = value.value<QDBusArgument>();
    argument.beginStructure();
    argument >> schedule.type >> schedule.usec;
    argument.endStructure();
    schedule.type = withoutDry(schedule.type);
    return schedule;
}

// A match with any plan sent since logind last reported none makes the schedule ours.
bool TerminalNotice::isOurs(const Schedule& schedule) const {
    return std::any_of(m_sent.cbegin(), m_sent.cend(), [&](const Plan& plan) {
        return withoutDry(plan.type) == schedule.type && usecOf(plan.runAt) == schedule.usec;
    });
}

QString TerminalNotice::timeText(const QDateTime& value) const {
    return formatDate(value.date(), m_settings) + u' ' + formatTime(value.time(), m_settings);
}

QString TerminalNotice::whatText(const Plan& plan) const {
    const QString action =
        plan.type == QLatin1String("dry-reboot") ? QStringLiteral("restart") : QStringLiteral("power-off");
    return QStringLiteral("the %1 at %2").arg(action, timeText(plan.runAt));
}

QDateTime TerminalNotice::noLoginFrom(const Plan& plan) const {
    // Logins are refused from noLoginSeconds before the run, but never from a time already past:
    // for a run sooner than that, the refusal starts now.
    return std::max(plan.runAt.addSecs(-noLoginSeconds), m_clock.now());
}
