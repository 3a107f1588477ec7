#include "platform/AnsiCodec.h"
#include "platform/Errors.h"
#include "platform/FormatSettings.h"
#include "platform/SystemClock.h"
#include "server/ActionCheck.h"
#include "server/ActionConfig.h"
#include "server/ActionRunner.h"
#include "server/CommandHandler.h"
#include "server/CompanionServer.h"
#include "server/LoginSessions.h"
#include "server/ScheduleStore.h"
#include "server/Scheduler.h"
#include "server/ServerLog.h"
#include "server/ServerOptions.h"
#include "server/SessionActions.h"
#include "server/TarnveilServer.h"
#include "server/TerminalNotice.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QFile>
#include <QLocale>
#include <QSocketNotifier>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <optional>

namespace {

// The signal handler only writes the signal's number into this pipe; the event loop reads it.
int stopPipe[2] = {-1, -1};

void onStopSignal(int signal) {
    const auto number = static_cast<unsigned char>(signal);
    [[maybe_unused]] const ssize_t written = ::write(stopPipe[1], &number, 1);
}

int fail(int status, const QString& message) {
    std::fprintf(stderr, "tarnveil-server: %s\n", qUtf8Printable(message));
    return status;
}

} // namespace

int main(int argc, char* argv[]) {
    QCoreApplication application(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("tarnveil-server"));

    ServerOptions options;
    std::optional<ActionConfig> config;
    try {
        options = ServerOptions::parse(QCoreApplication::arguments());
        if (!options.configFile.isEmpty())
            config = ActionConfig::load(options.configFile);
    } catch (const Exception& error) {
        return fail(2, error.message());
    }
    if (options.showHelp) {
        std::fputs(qUtf8Printable(options.helpText), stdout);
        return 0;
    }
    if (options.check) {
        // Asks logind who is at the computer, and prints what each action would do now.
        LoginSessions checkSessions(QDBusConnection::systemBus());
        ActionCheck check(config, checkSessions, options.notifySocket);
        check.run([](const QList<ActionCheck::Line>& lines) {
            std::fputs(qUtf8Printable(ActionCheck::report(lines)), stdout);
            QCoreApplication::exit(ActionCheck::allConfiguredWork(lines) ? 0 : 1);
        });
        return QCoreApplication::exec();
    }

    std::optional<AnsiCodec> chosenCodec;
    const AnsiCodec& codec = options.codePage != 0 ? chosenCodec.emplace(options.codePage) : AnsiCodec::system();
    const FormatSettings settings = FormatSettings::fromLocale(
        options.localeName.isEmpty() ? QLocale::system() : QLocale(options.localeName), &codec);
    SystemClock clock;
    QFile out;
    out.open(stdout, QIODevice::WriteOnly);
    ServerLog log(out, clock);
    Scheduler scheduler(clock, settings);
    ActionRunner runner(std::move(config), options.execute, log);
    // Terminal users are warned through logind on the system bus; a dry run asks it for nothing, and only logs what
    // they would see.
    const bool askLogind = options.execute && options.warnSeconds > 0;
    TerminalNotice terminals(askLogind ? std::optional(QDBusConnection::systemBus()) : std::nullopt, clock, settings,
                             log);
    CommandHandler handler(scheduler, runner, log);
    // logind tells which companions sit at the computer (DBUS_SYSTEM_BUS_ADDRESS names another bus for tests).
    LoginSessions sessions(QDBusConnection::systemBus());
    CompanionServer companions(log, sessions);
    // Session actions ("lock = session") go to the companion of the session at the computer.
    SessionActions sessionActions(companions, sessions, log);
    sessionActions.setAnswerTimeout(static_cast<int>(options.sessionTimeout.count() * 1000));
    const bool sessionActionsConfigured = runner.config() && runner.config()->hasSessionActions();
    if (runner.config())
        sessionActions.setTerminateAsLastResort(runner.config()->terminateAsLastResort());
    handler.setSessionActions(sessionActions);
    if (sessionActionsConfigured && options.warnSeconds == 0) {
        try {
            companions.listen(options.notifySocket);
            log.write(QStringLiteral("session actions through companions on %1").arg(companions.path()));
        } catch (const Exception& error) {
            log.write(error.message() + QStringLiteral("; the session actions cannot be carried out"));
        }
    }
    if (options.warnSeconds > 0) {
        scheduler.setWarning(options.warnSeconds);
        handler.setTerminalNotice(terminals);
        handler.setCompanions(companions, {options.allowPostpone, options.allowCancel, options.maxPostpones});
        if (!sessions.isBusConnected())
            log.write(QStringLiteral("the system bus cannot be reached, so logind cannot say who is at the computer: "
                                     "companions are warned, but nobody may postpone or cancel"));
        // Without the socket, warnings reach nobody, but shut-downs still run when they are due.
        try {
            companions.listen(options.notifySocket);
            log.write(QStringLiteral("warning %1 s before a scheduled shut-down, through companions on %2 "
                                     "(postpone %3, cancel %4)")
                          .arg(options.warnSeconds)
                          .arg(companions.path(),
                               options.allowPostpone
                                   ? QStringLiteral("allowed %1 time(s) a shut-down").arg(options.maxPostpones)
                                   : QStringLiteral("not allowed"),
                               options.allowCancel ? QStringLiteral("allowed") : QStringLiteral("not allowed")));
        } catch (const Exception& error) {
            log.write(error.message() + QStringLiteral("; nobody at the computer is warned"));
        }
    }
    // After the warning time is set: it decides how a restored shut-down is announced.
    ScheduleStore store(options.stateDir, log);
    store.attach(scheduler);
    TarnveilServer server(handler, codec, log);
    server.setAllowedPeers(options.allowedPeers);
    const LocalAccounts accounts(options.localGroup);
    server.setLocalAccounts(accounts);
    log.write(
        accounts.groupExists()
            ? QStringLiteral("accounts of this computer: root, the server's own and the group %1").arg(accounts.group())
            : QStringLiteral("accounts of this computer: root and the server's own only (there is no group %1)")
                  .arg(accounts.group()));
    server.setIdleTimeout(options.idleTimeout);
    try {
        server.listen(options.listenAddress, options.port);
    } catch (const Exception& error) {
        return fail(1, error.message());
    }
    // SIGTERM (how the service manager stops it) and SIGINT (Ctrl+C) end the event loop, so that the server
    // ends by returning from main: it logs that it stops, after the counts of the lines it still holds.
    if (::pipe2(stopPipe, O_CLOEXEC | O_NONBLOCK) != 0)
        return fail(1,
                    QStringLiteral("cannot watch for signals: %1").arg(QString::fromLocal8Bit(std::strerror(errno))));
    QSocketNotifier stopNotifier(stopPipe[0], QSocketNotifier::Read);
    QObject::connect(&stopNotifier, &QSocketNotifier::activated, [&] {
        unsigned char number = 0;
        if (::read(stopPipe[0], &number, 1) != 1)
            return;
        stopNotifier.setEnabled(false);
        log.writeAllSummaries();
        store.logStop();
        log.write(QStringLiteral("stopping on %1")
                      .arg(number == SIGINT ? QStringLiteral("SIGINT") : QStringLiteral("SIGTERM")));
        QCoreApplication::quit();
    });
    struct sigaction action {};
    action.sa_handler = onStopSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);

    log.write(QStringLiteral("listening on %1:%2, %3")
                  .arg(server.address().toString())
                  .arg(server.port())
                  .arg(options.execute ? QStringLiteral("executing the configured commands")
                                       : QStringLiteral("dry run (nothing is executed)")));
    return QCoreApplication::exec();
}
