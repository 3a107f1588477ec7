#pragma once

#include "platform/FormatSettings.h"
#include "protocol/Commands.h"

#include <QDBusConnection>
#include <QDateTime>
#include <QList>
#include <QObject>
#include <QString>

#include <functional>
#include <optional>

class Clock;
class QDBusMessage;
class ServerLog;

// Warns the people at a terminal or logged in over SSH of a warned shut-down, as `shutdown +N` does, through what the
// system already offers: logind's scheduled shut-down of a dry type ("dry-poweroff", "dry-reboot", as `shutdown -k`
// asks for). logind then writes the wall messages (when it is set, as the time comes near, and in the last minute),
// refuses new logins in the last 5 minutes (/run/nologin) and, at the time, does everything but the shut-down itself:
// the server's own configured command stays the one that runs.
//
// logind is asked asynchronously, one call at a time, and never holds up the server: a call that fails or gets no
// answer is logged, and the shut-down still runs at its time. logind keeps one scheduled shut-down for the whole
// computer, so a schedule that someone else set (an administrator's `shutdown -r +30`) is left as it is, neither
// replaced nor cancelled. Without a bus (the server's dry run) nothing is asked: the log says what terminal users
// would see.
class TerminalNotice : public QObject {
    Q_OBJECT

public:
    static constexpr qint64 noLoginSeconds = 300; // logind refuses logins this long before the time
    static constexpr int defaultCallTimeoutMs = 10000;

    // logind: the system bus where logind is asked; none for a dry run. The clock and the regional settings are the
    // scheduler's, for the times the log gives.
    TerminalNotice(std::optional<QDBusConnection> logind, const Clock& clock, FormatSettings settings, ServerLog& log,
                   QObject* parent = nullptr);
    // The server stops: a warning that logind still holds for a time to come is cancelled, since nothing will run
    // then, and logind would go on announcing it and refuse logins before it. Waits for logind's answers, each at most
    // the call time-out.
    ~TerminalNotice() override;

    // The warned shut-down: action runs at runAt. Replaces what terminal users were warned of before. Only a power-off
    // and a restart are warned of at terminals; for any other action the warning is withdrawn.
    void warn(Commands::Action action, const QDateTime& runAt);
    // The warning is over (cancelled, replaced, or its time came). Takes effect on the event loop's next turn: a
    // postpone ends the warning and warns of the new time at once, and is then one new schedule rather than a
    // cancel and a schedule, which logind would both announce on every terminal. A warning whose time has come is
    // not cancelled: logind's dry schedule ends by itself at that time, and a cancel would tell the terminals that
    // the shut-down was cancelled just as it runs.
    void withdraw();

    // How long a call to logind may take before it counts as failed.
    void setCallTimeout(int milliseconds) { m_callTimeoutMs = milliseconds; }
    // Nothing asked of logind is still unanswered, and logind has been told what it should hold.
    bool isSettled() const { return !m_asking && m_settled == m_wanted; }

Q_SIGNALS:
    // Every call to logind has been answered, or has failed, and none is needed.
    void settled();

private:
    // What terminal users are warned of: logind's dry type, and when.
    struct Plan {
        QString type; // "dry-poweroff", "dry-reboot"
        QDateTime runAt;
        bool operator==(const Plan& other) const { return type == other.type && runAt == other.runAt; }
    };
    // A scheduled shut-down as logind reports it (its type without "dry-").
    struct Schedule {
        QString type;
        quint64 usec = 0;
        bool isNone() const { return type.isEmpty() || usec == 0; }
    };

    // Brings logind to m_wanted, one step (a look at what it holds, then at most one call) at a time.
    void sync();
    void logDryRun();
    // target: what this step brings logind to, m_wanted when it started.
    void onCurrentSchedule(const QDBusMessage& reply, const std::optional<Plan>& target);
    void schedule(const Plan& plan);
    void cancel(const Plan& ours);
    // A step ended: target is what logind was brought to, or what was given up on.
    void finish(const std::optional<Plan>& target);
    // Asks logind without waiting; onAnswer gets the reply, or the error (none, a time-out, a refusal).
    void call(const QDBusMessage& message, std::function<void(const QDBusMessage&)> onAnswer);
    static QDBusMessage currentScheduleQuestion();
    static QDBusMessage cancelCall();
    // What logind's answer to currentScheduleQuestion() says; nullopt (and why) for an error or another form.
    std::optional<Schedule> scheduleIn(const QDBusMessage& reply, QString* why) const;
    bool isOurs(const Schedule& schedule) const;

    QString timeText(const QDateTime& value) const;
    // "the power-off at 2026. 03. 14. 12:10:00"
    QString whatText(const Plan& plan) const;
    // When logind starts to refuse logins for that plan.
    QDateTime noLoginFrom(const Plan& plan) const;
    static quint64 usecOf(const QDateTime& value) { return quint64(value.toMSecsSinceEpoch()) * 1000; }

    std::optional<QDBusConnection> m_logind;
    const Clock& m_clock;
    FormatSettings m_settings;
    ServerLog& m_log;
    int m_callTimeoutMs = defaultCallTimeoutMs;
    std::optional<Plan> m_wanted;  // what terminal users should be warned of now
    std::optional<Plan> m_settled; // what the last step brought logind to, or gave up on
    QList<Plan> m_sent;            // the schedules asked of logind since it last held none of them
    bool m_asking = false;
};
