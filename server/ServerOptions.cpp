/*
 * Turns tarnveil-server's command line into a ServerOptions, throwing Exception with a one-line
 * message at the first bad value or unsafe combination. parse declares every option with its help
 * text, lets QCommandLineParser split the arguments and then checks the values in a fixed order,
 * because several checks depend on options read before them: --allow before the loopback check,
 * --execute after --config, --codepage after --locale, and --max-postpones after --allow-postpone
 * and --warn-seconds. An option that is not given leaves the default that ServerOptions starts
 * with.
 */
#include "server/ServerOptions.h"

#include "platform/AnsiCodec.h"
#include "platform/Errors.h"

#include <QCommandLineParser>
#include <QLocale>

namespace {

TarnveilServer::Subnet subnetOf(const QString& text) {
    if (text.contains(u'/')) {
        TarnveilServer::Subnet subnet = QHostAddress::parseSubnet(text);
        if (subnet.second < 0)
            throw Exception(QStringLiteral("--allow: \"%1\" is not an address or subnet").arg(text));
        return subnet;
    }
    const QHostAddress address(text);
    if (address.isNull())
        throw Exception(QStringLiteral("--allow: \"%1\" is not an address or subnet").arg(text));
    return {address, address.protocol() == QAbstractSocket::IPv6Protocol ? 128 : 32};
}

} // namespace

ServerOptions ServerOptions::parse(const QStringList& arguments) {
    // The description and each option's text below make up the text that --help shows, taken from
    // parser.helpText.
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("The Tarnveil server: carries out what Tarnveil Client and tarnveil-send ask for.\n"
                       "By default it listens on 127.0.0.1 only and runs nothing (a dry run): it replies and logs\n"
                       "what it would do. The protocol has no login: of the accounts of this computer only root,\n"
                       "the server's own account and the members of --local-group may command it; other computers\n"
                       "only when --allow names them."));
    const QCommandLineOption help({QStringLiteral("h"), QStringLiteral("help")}, QStringLiteral("Show this help."));
    const QCommandLineOption listen(QStringLiteral("listen"),
                                    QStringLiteral("Listen on this address (default 127.0.0.1): \"::\" is every "
                                                   "address, IPv4 and IPv6, \"0.0.0.0\" every IPv4 address. Any "
                                                   "address other than loopback needs --allow."),
                                    QStringLiteral("address"));
    const QCommandLineOption port(QStringLiteral("port"),
                                  QStringLiteral("Listen on this TCP port (default %1).").arg(Protocol::defaultPort),
                                  QStringLiteral("port"));
    const QCommandLineOption allow(QStringLiteral("allow"),
                                   QStringLiteral("Only these peers may connect: addresses or subnets (a.b.c.d/n), "
                                                  "separated by commas; the option may be repeated."),
                                   QStringLiteral("peers"));
    const QCommandLineOption localGroup(
        QStringLiteral("local-group"),
        QStringLiteral("Of the accounts of this computer, serve root, the server's own account and the members of "
                       "this group (default %1); every other account that connects is refused.")
            .arg(QLatin1String(LocalAccounts::defaultGroup)),
        QStringLiteral("group"));
    const QCommandLineOption config(QStringLiteral("config"),
                                    QStringLiteral("Read the command of each action from this file."),
                                    QStringLiteral("file"));
    const QCommandLineOption execute(
        QStringLiteral("execute"), QStringLiteral("Run the configured commands instead of a dry run; needs --config."));
    const QCommandLineOption locale(QStringLiteral("locale"),
                                    QStringLiteral("Read and write dates in this locale's regional format (such as "
                                                   "hu_HU), and text in the code page Windows gives this locale "
                                                   "(ko_KR: 949), instead of the system's."),
                                    QStringLiteral("name"));
    const QCommandLineOption codePage(QStringLiteral("codepage"),
                                      QStringLiteral("Read and write the clients' text in this Windows code page "
                                                     "(such as 1250), whatever the locale."),
                                      QStringLiteral("number"));
    const QCommandLineOption idleTimeout(
        QStringLiteral("idle-timeout"),
        QStringLiteral("Close a connection that takes longer than this many seconds to complete a command; one "
                       "that sends nothing for this long gives its place to a new connection (default 60)."),
        QStringLiteral("seconds"));
    const QCommandLineOption warnSeconds(
        QStringLiteral("warn-seconds"),
        QStringLiteral("Warn the people logged in at this computer this many seconds before a scheduled shut-down "
                       "runs, through tarnveil-notify in their desktop sessions (default 0: no warning)."),
        QStringLiteral("seconds"));
    const QCommandLineOption allowPostpone(
        QStringLiteral("allow-postpone"),
        QStringLiteral("Let the person at the computer postpone a warned shut-down by 10 minutes, at most "
                       "--max-postpones times; needs --warn-seconds."));
    const QCommandLineOption maxPostpones(
        QStringLiteral("max-postpones"),
        QStringLiteral("Let one shut-down be postponed at most this many times (0 to %1, default %2); needs "
                       "--allow-postpone. A new schedule starts the count again.")
            .arg(Companion::maxPostpones)
            .arg(CommandHandler::defaultMaxPostpones),
        QStringLiteral("count"));
    const QCommandLineOption allowCancel(
        QStringLiteral("allow-cancel"),
        QStringLiteral("Let the person at the computer cancel a warned shut-down; needs --warn-seconds."));
    const QCommandLineOption notifySocket(
        QStringLiteral("notify-socket"),
        QStringLiteral("The local socket on which tarnveil-notify connects (default %1).")
            .arg(QLatin1String(Companion::defaultSocketPath)),
        QStringLiteral("path"));
    const QCommandLineOption stateDir(
        QStringLiteral("state-dir"),
        QStringLiteral("Keep a pending shut-down in this folder, which only the server's account may write to, so "
                       "that it survives a restart of the server (never one of the computer). Without it a pending "
                       "shut-down ends with the server."),
        QStringLiteral("folder"));
    const QCommandLineOption sessionTimeout(
        QStringLiteral("session-timeout"),
        QStringLiteral("Wait at most this many seconds (1 to %1, default 8) for the companion that carries out a "
                       "session action (\"lock = session\") before the client is told that it did not answer.")
            .arg(longestSessionTimeout.count()),
        QStringLiteral("seconds"));
    const QCommandLineOption check(
        QStringLiteral("check"),
        QStringLiteral("Say for each action whether it would work now, and why not; exit with 1 when a configured "
                       "action cannot work."));
    // An option must be added here to be recognised; any other is reported by parse as unknown.
    parser.addOptions({help, listen, port, allow, localGroup, config, execute, locale, codePage, idleTimeout,
                       warnSeconds, allowPostpone, maxPostpones, allowCancel, notifySocket, stateDir, sessionTimeout,
                       check});
    // An unknown option, or one missing its value, stops here before any value is checked.
    if (!parser.parse(arguments))
        throw Exception(parser.errorText());
    if (!parser.positionalArguments().isEmpty())
        throw Exception(QStringLiteral("unexpected argument \"%1\"").arg(parser.positionalArguments().first()));

    ServerOptions options;
    // Help returns before any value is checked, so --help with a bad --port still shows the help;
    // only the parser's own errors and positional arguments come before it.
    if (parser.isSet(help)) {
        options.showHelp = true;
        options.helpText = parser.helpText();
        return options;
    }
    if (parser.isSet(listen)) {
        // Text that is not an address gives a null QHostAddress, which is refused.
        options.listenAddress = QHostAddress(parser.value(listen));
        if (options.listenAddress.isNull())
            throw Exception(QStringLiteral("--listen: \"%1\" is not an address").arg(parser.value(listen)));
    }
    if (parser.isSet(port)) {
        bool ok = false;
        // toUInt fails on anything but a number; 0 passes and 65536 is refused by the bound.
        const uint value = parser.value(port).toUInt(&ok);
        if (!ok || value > 65535)
            throw Exception(QStringLiteral("--port: \"%1\" is not a port number").arg(parser.value(port)));
        options.port = static_cast<quint16>(value);
    }
    for (const QString& list : parser.values(allow)) {
        for (const QString& peer : list.split(u',', Qt::SkipEmptyParts))
            options.allowedPeers.append(subnetOf(peer.trimmed()));
    }
    if (!options.listenAddress.isLoopback() && options.allowedPeers.isEmpty())
        throw Exception(QStringLiteral("listening on %1 lets other computers in: name them with --allow "
                                       "(the protocol has no login)")
                            .arg(options.listenAddress.toString()));
    if (parser.isSet(localGroup)) {
        options.localGroup = parser.value(localGroup);
        // An option given with an empty value, as "--local-group=", counts as set but names
        // nothing.
        if (options.localGroup.isEmpty())
            throw Exception(QStringLiteral("--local-group: no group given"));
    }
    // value gives an empty string when --config is absent, which is what the --execute check looks
    // for.
    options.configFile = parser.value(config);
    options.execute = parser.isSet(execute);
    if (options.execute && options.configFile.isEmpty())
        throw Exception(QStringLiteral("--execute needs --config: the file that gives each action its command"));
    if (parser.isSet(locale)) {
        options.localeName = parser.value(locale);
        // An unknown name gives a locale whose language is C, so only the name "C" itself may
        // stand for that locale.
        if (QLocale(options.localeName).language() == QLocale::C && options.localeName != u"C")
            throw Exception(QStringLiteral("--locale: \"%1\" is not a known locale").arg(options.localeName));
        // The locale also picks the code page, such as 949 for ko_KR, unless --codepage replaces
        // it below.
        options.codePage = AnsiCodec::codePageOf(QLocale(options.localeName));
    }
    if (parser.isSet(codePage)) {
        const std::optional<int> named = AnsiCodec::codePageNamed(parser.value(codePage));
        if (!named)
            throw Exception(QStringLiteral("--codepage: \"%1\" is not a Windows ANSI code page that this system can "
                                           "convert (874, 1250 to 1258, 932, 936, 949, 950)")
                                .arg(parser.value(codePage)));
        // Read after --locale, so --codepage wins when both are given.
        options.codePage = *named;
    }
    if (parser.isSet(idleTimeout)) {
        bool ok = false;
        const uint seconds = parser.value(idleTimeout).toUInt(&ok);
        // Allowed from 1 up to longestIdleTimeout, which is 86400 seconds.
        if (!ok || seconds < 1 || seconds > longestIdleTimeout.count())
            throw Exception(QStringLiteral("--idle-timeout: \"%1\" is not a number of seconds from 1 to %2")
                                .arg(parser.value(idleTimeout))
                                .arg(longestIdleTimeout.count()));
        options.idleTimeout = std::chrono::seconds(seconds);
    }
    if (parser.isSet(warnSeconds)) {
        bool ok = false;
        const uint seconds = parser.value(warnSeconds).toUInt(&ok);
        // 0 is allowed and means no warning; the upper bound is longestWarning, 3600 seconds.
        if (!ok || seconds > longestWarning)
            throw Exception(QStringLiteral("--warn-seconds: \"%1\" is not a number of seconds from 0 to %2")
                                .arg(parser.value(warnSeconds))
                                .arg(longestWarning));
        options.warnSeconds = seconds;
    }
    options.allowPostpone = parser.isSet(allowPostpone);
    options.allowCancel = parser.isSet(allowCancel);
    // Checked against the value read just above, so "--warn-seconds 0 --allow-cancel" is refused
    // just as --allow-cancel alone is.
    if ((options.allowPostpone || options.allowCancel) && options.warnSeconds == 0)
        throw Exception(QStringLiteral("--allow-postpone and --allow-cancel need --warn-seconds: without a warning "
                                       "nobody at the computer is asked"));
    if (parser.isSet(maxPostpones)) {
        bool ok = false;
        const uint count = parser.value(maxPostpones).toUInt(&ok);
        // The range is checked before the dependency, so a bad count is reported even without
        // --allow-postpone.
        if (!ok || count > uint{Companion::maxPostpones})
            throw Exception(QStringLiteral("--max-postpones: \"%1\" is not a number from 0 to %2")
                                .arg(parser.value(maxPostpones))
                                .arg(Companion::maxPostpones));
        if (!options.allowPostpone)
            throw Exception(QStringLiteral("--max-postpones needs --allow-postpone"));
        // Without --max-postpones the field keeps CommandHandler::defaultMaxPostpones, whether or
        // not postponing is allowed.
        options.maxPostpones = static_cast<int>(count);
    }
    if (parser.isSet(notifySocket)) {
        options.notifySocket = parser.value(notifySocket);
        // Refused so that an empty value such as "--notify-socket=" does not replace the default
        // path with nothing.
        if (options.notifySocket.isEmpty())
            throw Exception(QStringLiteral("--notify-socket: no path given"));
    }
    if (parser.isSet(stateDir)) {
        options.stateDir = parser.value(stateDir);
        // Refused rather than taken as no folder, which is what leaving the option out means.
        if (options.stateDir.isEmpty())
            throw Exception(QStringLiteral("--state-dir: no folder given"));
    }
    if (parser.isSet(sessionTimeout)) {
        bool ok = false;
        const uint seconds = parser.value(sessionTimeout).toUInt(&ok);
        // Allowed from 1 up to longestSessionTimeout, which is 120 seconds.
        if (!ok || seconds < 1 || seconds > longestSessionTimeout.count())
            throw Exception(QStringLiteral("--session-timeout: \"%1\" is not a number of seconds from 1 to %2")
                                .arg(parser.value(sessionTimeout))
                                .arg(longestSessionTimeout.count()));
        options.sessionTimeout = std::chrono::seconds(seconds);
    }
    // parse only records --check; what it does is left to the caller.
    options.check = parser.isSet(check);
    return options;
}
