/*
 * Entry point of the desktop-session companion. It loads the session's translation, parses the
 * command line, and then connects the pieces. ServerLink carries the server's messages,
 * NotifyCompanion shows its warnings through DesktopNotifier, and SessionActionRunner hands each
 * Commands::Action to the operation object registered for it. Every object lives on main's stack
 * until the event loop returns. On a stop signal the companion first closes its notifications and
 * only then lets the loop end.
 */
#include "notify/AlarmSound.h"
#include "notify/CompanionTranslator.h"
#include "notify/DesktopNotifier.h"
#include "notify/DesktopSession.h"
#include "notify/DiscDrive.h"
#include "notify/DisplayControl.h"
#include "notify/NotifyCompanion.h"
#include "notify/ServerLink.h"
#include "notify/SessionActionRunner.h"
#include "notify/StopSignals.h"
#include "notify/TemporaryFiles.h"
#include "notify/TrashCan.h"
#include "protocol/CompanionProtocol.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDBusConnection>
#include <QProcessEnvironment>
#include <QTimer>

#include <cstdio>

namespace {

// How long an ending companion waits for the notification service to close its notifications.
constexpr int closeTimeoutMs = 2000;

// Writes one line to stderr, prefixed with the program name. It also serves as the slot for every
// note signal below.
void note(const QString& text) {
    std::fprintf(stderr, "tarnveil-notify: %s\n", qUtf8Printable(text));
}

} // namespace

int main(int argc, char* argv[]) {
    QCoreApplication application(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("tarnveil-notify"));
    // The session's language (LANGUAGE, LC_ALL, LC_MESSAGES, LANG) for the notification's words.
    CompanionTranslator translator;
    // The translator is installed only when loadFor succeeds; otherwise tr() returns the English
    // source texts.
    if (translator.loadFor(QLocale()))
        QCoreApplication::installTranslator(&translator);

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Shows the warnings of tarnveil-server in this desktop session, before a scheduled shut-down,\n"
        "and passes Postpone or Cancel back where the server's administrator allows them. Carries out\n"
        "the session actions that the server hands it (lock, log off, monitor off, ...) in this session,\n"
        "each with a fixed operation of its own.\n"
        "Started by the desktop at log-in; it connects to the server again whenever the server "
        "restarts."));
    const QCommandLineOption help({QStringLiteral("h"), QStringLiteral("help")}, QStringLiteral("Show this help."));
    const QCommandLineOption socket(QStringLiteral("socket"),
                                    QStringLiteral("Connect to the server on this local socket (default %1).")
                                        .arg(QLatin1String(Companion::defaultSocketPath)),
                                    QStringLiteral("path"));
    parser.addOptions({help, socket});
    // Positional arguments are never accepted. "tarnveil-notify extra" parses without error but
    // leaves "extra" positional, so errorText() is empty and the message names that argument. Exit
    // code 2 marks a usage error.
    if (!parser.parse(QCoreApplication::arguments()) || !parser.positionalArguments().isEmpty()) {
        note(parser.errorText().isEmpty()
                 ? QStringLiteral("unexpected argument \"%1\"").arg(parser.positionalArguments().first())
                 : parser.errorText());
        return 2;
    }
    // Help is checked only after the argument checks, so "--help extra" still ends with 2.
    if (parser.isSet(help)) {
        std::fputs(qUtf8Printable(parser.helpText()), stdout);
        return 0;
    }

    ServerLink link(parser.isSet(socket) ? parser.value(socket) : QString::fromLatin1(Companion::defaultSocketPath));
    DesktopNotifier notifier(QDBusConnection::sessionBus());
    NotifyCompanion companion(link, notifier, QLocale::system());
    // These are connected to a free function with no context object, so the connections last as
    // long as their senders.
    QObject::connect(&link, &ServerLink::note, &note);
    QObject::connect(&companion, &NotifyCompanion::note, &note);

    // The session actions, each family through the interface the desktops share.
    SessionActionRunner actions(link);
    QObject::connect(&actions, &SessionActionRunner::note, &note);
    DesktopSession desktop(QDBusConnection::systemBus(), QDBusConnection::sessionBus());
    DisplayControl display(QDBusConnection::sessionBus(), QProcessEnvironment::systemEnvironment());
    AlarmSound alarm(AlarmSound::dataDirsOfSession());
    TrashCan trash = TrashCan::forThisUser();
    TemporaryFiles temporaryFiles = TemporaryFiles::forThisUser();
    DiscDrive drive;
    using Commands::Action;
    // Each action gets exactly one operation; an action never registered here is not handled by
    // any of these objects.
    for (const Action action : {Action::Lock, Action::ScreenSaver, Action::LogOff})
        actions.setOperation(action, desktop);
    for (const Action action : {Action::MonitorOff, Action::MonitorOn, Action::EmptyClipboard})
        actions.setOperation(action, display);
    for (const Action action : {Action::EjectDisc, Action::CloseTray})
        actions.setOperation(action, drive);
    actions.setOperation(Action::Alarm, alarm);
    actions.setOperation(Action::EmptyRecycleBin, trash);
    actions.setOperation(Action::DeleteTemporaryFiles, temporaryFiles);

    // Ending, it takes its notifications along: left on screen, their buttons would reach nobody.
    StopSignals stopSignals;
    // The lambda captures by reference; this is sound because everything it touches outlives the
    // event loop.
    QObject::connect(&stopSignals, &StopSignals::received, &application, [&](int number) {
        note(QStringLiteral("signal %1: closing the notifications and ending").arg(number));
        // Cutting the link off from the companion first keeps a warning that arrives now from
        // opening a new notification.
        QObject::disconnect(&link, nullptr, &companion, nullptr);
        companion.closeAll();
        // When nothing is pending, the loop ends at once. Otherwise it ends on becameIdle or after
        // closeTimeoutMs, whichever comes first.
        if (notifier.isIdle())
            return QCoreApplication::quit();
        QObject::connect(&notifier, &DesktopNotifier::becameIdle, &application, &QCoreApplication::quit);
        QTimer::singleShot(closeTimeoutMs, &application, &QCoreApplication::quit);
    });

    // Started before exec(), so the connection itself proceeds inside the event loop.
    link.start();
    return QCoreApplication::exec();
}
