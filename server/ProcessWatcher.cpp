#include "server/ProcessWatcher.h"

#include <QSocketNotifier>

#include <cerrno>
#include <csignal>

#ifdef Q_OS_LINUX
#include <sys/syscall.h>
#include <unistd.h>
#endif

namespace {

// Polling: whether the process is gone. One of the server's own user never answers EPERM. An ended process that its
// parent (the system's first process) has not collected yet still counts as there.
bool isGone(qint64 pid) {
    return ::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH;
}

} // namespace

ProcessWatcher::ProcessWatcher(qint64 pid, Method method, QObject* parent)
    : QObject(parent)
    , m_pid(pid) {
    if (method == Method::Best && watchPidfd())
        return;
    m_pollTimer.setInterval(pollInterval);
    connect(&m_pollTimer, &QTimer::timeout, this, &ProcessWatcher::poll);
    // A process that is already gone is known at once.
    if (isGone(m_pid))
        m_ended = true;
    else
        m_pollTimer.start();
}

ProcessWatcher::~ProcessWatcher() {
    m_notifier.reset();
#ifdef Q_OS_LINUX
    if (m_pidfd >= 0)
        ::close(m_pidfd);
#endif
}

bool ProcessWatcher::watchPidfd() {
#if defined(Q_OS_LINUX) && defined(SYS_pidfd_open)
    // The descriptor is close-on-exec, so the commands started later do not inherit it.
    m_pidfd = static_cast<int>(::syscall(SYS_pidfd_open, static_cast<pid_t>(m_pid), 0));
    if (m_pidfd < 0) {
        if (errno != ESRCH)
            return false; // no pidfd here: polling instead
        m_ended = true;
        return true;
    }
    m_notifier = std::make_unique<QSocketNotifier>(m_pidfd, QSocketNotifier::Read);
    connect(m_notifier.get(), &QSocketNotifier::activated, this, &ProcessWatcher::end);
    return true;
#else
    return false;
#endif
}

void ProcessWatcher::poll() {
    if (isGone(m_pid))
        end();
}

void ProcessWatcher::end() {
    if (m_ended)
        return;
    m_ended = true;
    m_pollTimer.stop();
    if (m_notifier)
        m_notifier->setEnabled(false);
    Q_EMIT ended();
}
