#include "platform/AnsiCodec.h"
#include "platform/Errors.h"
#include "platform/FormatSettings.h"
#include "server/ActionConfig.h"
#include "server/ActionRunner.h"
#include "server/CommandHandler.h"
#include "server/CompanionServer.h"
#include "server/Scheduler.h"
#include "server/ServerLog.h"
#include "server/ServerOptions.h"
#include "server/SystemClock.h"
#include "server/TarnveilServer.h"

#include <QCoreApplication>
#include <QFile>
#include <QLocale>

#include <cstdio>
#include <optional>

namespace {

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

    const FormatSettings settings = options.localeName.isEmpty()
                                        ? FormatSettings::fromSystem()
                                        : FormatSettings::fromLocale(QLocale(options.localeName));
    SystemClock clock;
    QFile out;
    out.open(stdout, QIODevice::WriteOnly);
    ServerLog log(out, clock);
    Scheduler scheduler(clock, settings);
    ActionRunner runner(std::move(config), options.execute, log);
    CommandHandler handler(scheduler, runner, log);
    CompanionServer companions(log);
    if (options.warnSeconds > 0) {
        scheduler.setWarning(options.warnSeconds);
        handler.setCompanions(companions, {options.allowPostpone, options.allowCancel});
        // Without the socket, warnings reach nobody, but shut-downs still run when they are due.
        try {
            companions.listen(options.notifySocket);
            log.write(QStringLiteral("warning %1 s before a scheduled shut-down, through companions on %2 "
                                     "(postpone %3, cancel %4)")
                          .arg(options.warnSeconds)
                          .arg(companions.path(),
                               options.allowPostpone ? QStringLiteral("allowed") : QStringLiteral("not allowed"),
                               options.allowCancel ? QStringLiteral("allowed") : QStringLiteral("not allowed")));
        } catch (const Exception& error) {
            log.write(error.message() + QStringLiteral("; nobody at the computer is warned"));
        }
    }
    TarnveilServer server(handler, AnsiCodec::system(), log);
    server.setAllowedPeers(options.allowedPeers);
    server.setIdleTimeout(options.idleTimeout);
    try {
        server.listen(options.listenAddress, options.port);
    } catch (const Exception& error) {
        return fail(1, error.message());
    }
    log.write(QStringLiteral("listening on %1:%2, %3")
                  .arg(server.address().toString())
                  .arg(server.port())
                  .arg(options.execute ? QStringLiteral("executing the configured commands")
                                       : QStringLiteral("dry run (nothing is executed)")));
    return QCoreApplication::exec();
}
