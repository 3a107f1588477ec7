#include "notify/CompanionTranslator.h"
#include "notify/DesktopNotifier.h"
#include "notify/NotifyCompanion.h"
#include "notify/ServerLink.h"
#include "notify/StopSignals.h"
#include "protocol/CompanionProtocol.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDBusConnection>
#include <QTimer>

#include <cstdio>

namespace {

// How long an ending companion waits for the notification service to close its notifications.
constexpr int closeTimeoutMs = 2000;

void note(const QString& text) {
    std::fprintf(stderr, "tarnveil-notify: %s\n", qUtf8Printable(text));
}

} // namespace

int main(int argc, char* argv[]) {
    QCoreApplication application(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("tarnveil-notify"));
    // The session's language (LANGUAGE, LC_ALL, LC_MESSAGES, LANG) for the notification's words.
    CompanionTranslator translator;
    if (translator.loadFor(QLocale()))
        QCoreApplication::installTranslator(&translator);

    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Shows the warnings of tarnveil-server in this desktop session, before a scheduled shut-down,\n"
                       "and passes Postpone or Cancel back where the server's administrator allows them.\n"
                       "Started by the desktop at log-in; it connects to the server again whenever the server "
                       "restarts."));
    const QCommandLineOption help({QStringLiteral("h"), QStringLiteral("help")}, QStringLiteral("Show this help."));
    const QCommandLineOption socket(QStringLiteral("socket"),
                                    QStringLiteral("Connect to the server on this local socket (default %1).")
                                        .arg(QLatin1String(Companion::defaultSocketPath)),
                                    QStringLiteral("path"));
    parser.addOptions({help, socket});
    if (!parser.parse(QCoreApplication::arguments()) || !parser.positionalArguments().isEmpty()) {
        note(parser.errorText().isEmpty()
                 ? QStringLiteral("unexpected argument \"%1\"").arg(parser.positionalArguments().first())
                 : parser.errorText());
        return 2;
    }
    if (parser.isSet(help)) {
        std::fputs(qUtf8Printable(parser.helpText()), stdout);
        return 0;
    }

    ServerLink link(parser.isSet(socket) ? parser.value(socket) : QString::fromLatin1(Companion::defaultSocketPath));
    DesktopNotifier notifier(QDBusConnection::sessionBus());
    NotifyCompanion companion(link, notifier, QLocale::system());
    QObject::connect(&link, &ServerLink::note, &note);
    QObject::connect(&companion, &NotifyCompanion::note, &note);

    // Ending, it takes its notifications along: left on screen, their buttons would reach nobody.
    StopSignals stopSignals;
    QObject::connect(&stopSignals, &StopSignals::received, &application, [&](int number) {
        note(QStringLiteral("signal %1: closing the notifications and ending").arg(number));
        QObject::disconnect(&link, nullptr, &companion, nullptr);
        companion.closeAll();
        if (notifier.isIdle())
            return QCoreApplication::quit();
        QObject::connect(&notifier, &DesktopNotifier::becameIdle, &application, &QCoreApplication::quit);
        QTimer::singleShot(closeTimeoutMs, &application, &QCoreApplication::quit);
    });

    link.start();
    return QCoreApplication::exec();
}
