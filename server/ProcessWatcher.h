#pragma once

#include <QObject>
#include <QTimer>

#include <chrono>
#include <memory>

class QSocketNotifier;

// Tells when a process that is not this one's child ends: a command started detached, whose parent is the system's.
// On Linux it holds a pidfd (pidfd_open, Linux 5.3; the service's system call filter allows it, in @process), which
// turns readable when the process ends: the event loop learns it at once, and once the pidfd is open no process that
// gets the number later is taken for this one. Where there is no pidfd (an older kernel, another system) it looks every
// pollInterval whether the process is still there; a number taken again within that time would be taken for the
// process.
class ProcessWatcher : public QObject {
    Q_OBJECT

public:
    enum class Method { Best, Polling };
    static constexpr std::chrono::milliseconds pollInterval = std::chrono::milliseconds(500);

    explicit ProcessWatcher(qint64 pid, Method method = Method::Best, QObject* parent = nullptr);
    ~ProcessWatcher() override;

    qint64 pid() const { return m_pid; }
    // Also true when the process had ended before it was watched; ended() then never comes.
    bool hasEnded() const { return m_ended; }

Q_SIGNALS:
    // Once, from the event loop.
    void ended();

private:
    bool watchPidfd();
    void poll();
    void end();

    qint64 m_pid;
    int m_pidfd = -1;
    std::unique_ptr<QSocketNotifier> m_notifier;
    QTimer m_pollTimer;
    bool m_ended = false;
};
