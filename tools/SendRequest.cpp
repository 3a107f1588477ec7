#include "tools/SendRequest.h"

#include "link/ActionNames.h"
#include "link/Commands.h"
#include "platform/DateTimeParser.h"
#include "platform/Errors.h"
#include "platform/FormatSettings.h"

#include <QCommandLineParser>
#include <QLocale>

#include <optional>

namespace {

const QString commandsHelp = QStringLiteral(
    "Commands:\n"
    "  ACTION                 an action code 0..17 or its name: poweroff shutdown restart logoff standby\n"
    "                         hibernate lock screensaver alarm eject close-tray empty-recycle-bin\n"
    "                         empty-clipboard monitor-off monitor-on delete-temp-files shutdown-menu emergency\n"
    "  at DATE TIME           shut down at a date (YYYY-MM-DD or the regional short date) and time\n"
    "                         (H:MM[:SS] or the regional time)\n"
    "  in HOURS MINUTES SECONDS   shut down after a countdown\n"
    "  when-gone PATH MINUTES shut down once PATH (on the server) no longer exists, checked every MINUTES\n"
    "  cancel                 cancel the pending shut-down\n"
    "\n"
    "Exit status: 0 when the server took the command, 1 when it answered with an error, 2 for wrong\n"
    "arguments, 3 when the server could not be reached or closed the connection without an answer.\n");

int wholeNumber(const QString& text, const QString& what) {
    bool ok = false;
    const int value = text.toInt(&ok);
    if (!ok || value < 0)
        throw Exception(QStringLiteral("%1 must be a whole number of 0 or more, not \"%2\"").arg(what, text));
    return value;
}

QDateTime dateTimeOf(const QStringList& words, const FormatSettings& settings) {
    const QString text = words.join(u' ');
    const QDate today = QDate::currentDate();
    // The ISO date is the same everywhere, so scripts need not know the server's regional settings.
    const QDate isoDate = QDate::fromString(words.value(0), Qt::ISODate);
    if (isoDate.isValid() && words.size() >= 2) {
        const QString timeText = words.sliced(1).join(u' ');
        for (const QString& pattern : {QStringLiteral("H:mm:ss"), QStringLiteral("H:mm")}) {
            const QTime time = QTime::fromString(timeText, pattern);
            if (time.isValid())
                return QDateTime(isoDate, time);
        }
        if (const std::optional<QDateTime> value =
                parseDateTime(formatDate(isoDate, settings) + u' ' + timeText, settings, today))
            return *value;
    }
    if (const std::optional<QDateTime> value = parseDateTime(text, settings, today); value && words.size() >= 2)
        return *value;
    throw Exception(QStringLiteral("\"%1\" is not a date and a time (such as 2026-12-24 18:05)").arg(text));
}

QStringList tokensOf(const QStringList& words, const FormatSettings& settings) {
    const QString& command = words.first();
    const QStringList rest = words.sliced(1);
    const auto expect = [&](qsizetype count, const char* usage) {
        if (rest.size() != count)
            throw Exception(QStringLiteral("usage: %1").arg(QLatin1String(usage)));
    };
    if (command == u"cancel") {
        expect(0, "cancel");
        return {Commands::cancelToken()};
    }
    if (command == u"in") {
        expect(3, "in HOURS MINUTES SECONDS");
        return Commands::countdownBlock(wholeNumber(rest[0], QStringLiteral("HOURS")),
                                        wholeNumber(rest[1], QStringLiteral("MINUTES")),
                                        wholeNumber(rest[2], QStringLiteral("SECONDS")));
    }
    if (command == u"when-gone") {
        expect(2, "when-gone PATH MINUTES");
        return Commands::fileBlock(rest[0], wholeNumber(rest[1], QStringLiteral("MINUTES")));
    }
    if (command == u"at") {
        if (rest.size() < 2)
            throw Exception(QStringLiteral("usage: at DATE TIME"));
        const QDateTime when = dateTimeOf(rest, settings);
        return Commands::timeBlock(when.date(), when.time(), settings);
    }
    std::optional<Commands::Action> action = Commands::actionFromCode(command);
    if (!action)
        action = Commands::actionFromName(command);
    if (!action)
        throw Exception(QStringLiteral("unknown command \"%1\"").arg(command));
    expect(0, "ACTION");
    return {Commands::actionToken(*action)};
}

} // namespace

SendRequest SendRequest::parse(const QStringList& arguments, const FormatSettings& settings) {
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Sends one command to a Tarnveil server and prints its answer."));
    parser.setOptionsAfterPositionalArgumentsMode(QCommandLineParser::ParseAsPositionalArguments);
    const QCommandLineOption help({QStringLiteral("h"), QStringLiteral("help")}, QStringLiteral("Show this help."));
    const QCommandLineOption port(QStringLiteral("port"), QStringLiteral("The server's TCP port (default 38100)."),
                                  QStringLiteral("port"));
    const QCommandLineOption wait(QStringLiteral("wait"),
                                  QStringLiteral("Wait this many milliseconds for more of the answer (default 2000)."),
                                  QStringLiteral("ms"));
    const QCommandLineOption locale(QStringLiteral("locale"),
                                    QStringLiteral("Write dates in this locale's regional format (such as hu_HU), "
                                                   "the one the server reads, instead of the system's."),
                                    QStringLiteral("name"));
    parser.addOptions({help, port, wait, locale});
    parser.addPositionalArgument(QStringLiteral("host"), QStringLiteral("The server's name or address."));
    parser.addPositionalArgument(QStringLiteral("command"), QStringLiteral("What to send (below)."),
                                 QStringLiteral("COMMAND [ARGUMENTS...]"));
    if (!parser.parse(arguments))
        throw Exception(parser.errorText());

    SendRequest request;
    if (parser.isSet(help)) {
        request.showHelp = true;
        request.helpText = parser.helpText() + u'\n' + commandsHelp;
        return request;
    }
    if (parser.isSet(port)) {
        bool ok = false;
        const uint value = parser.value(port).toUInt(&ok);
        if (!ok || value == 0 || value > 65535)
            throw Exception(QStringLiteral("--port: \"%1\" is not a port number").arg(parser.value(port)));
        request.port = static_cast<quint16>(value);
    }
    if (parser.isSet(wait))
        request.waitMs = wholeNumber(parser.value(wait), QStringLiteral("--wait"));
    FormatSettings regional = settings;
    if (parser.isSet(locale)) {
        const QLocale chosen(parser.value(locale));
        if (chosen.language() == QLocale::C && parser.value(locale) != u"C")
            throw Exception(QStringLiteral("--locale: \"%1\" is not a known locale").arg(parser.value(locale)));
        regional = FormatSettings::fromLocale(chosen);
    }

    const QStringList words = parser.positionalArguments();
    if (words.size() < 2)
        throw Exception(QStringLiteral("give a host and a command"));
    request.host = words.first();
    request.tokens = tokensOf(words.sliced(1), regional);
    return request;
}
