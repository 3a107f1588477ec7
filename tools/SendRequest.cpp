#include "tools/SendRequest.h"

#include "platform/AnsiCodec.h"
#include "platform/DateTimeParser.h"
#include "platform/Errors.h"
#include "platform/FormatSettings.h"
#include "protocol/ActionNames.h"
#include "protocol/CommandParser.h"
#include "protocol/Commands.h"
#include "protocol/Framing.h"
#include "tools/HostsFile.h"

#include <QCommandLineParser>
#include <QFile>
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
    "  when-gone PATH MINUTES\n"
    "                         shut down once PATH (on the server) no longer exists, checked every\n"
    "                         MINUTES; PATH may not hold the word STOP_3\n"
    "  cancel                 cancel the pending shut-down\n"
    "\n"
    "Numbers run up to 999999999. What the server would misread or refuse anyway is not sent.\n"
    "\n"
    "Several hosts: give them before the command word (HOST... COMMAND), or one a line in --hosts FILE\n"
    "(\"#\" starts a comment); HOST:PORT and [IPv6]:PORT name another port. They are sent to in parallel,\n"
    "each with its own time-outs, and every host gets one line (host, result, answer; tab-separated), then a\n"
    "summary. Results: taken, error, no-answer (sent, nothing came back within --wait or --timeout), closed,\n"
    "unreachable.\n"
    "--json writes each line as a JSON object instead. A host name that is a command word (such as \"lock\")\n"
    "must come first (without --ssh) or be in the file.\n"
    "\n"
    "Through OpenSSH: a host ssh:[USER@]HOST[:PORT] (--ssh [USER@]HOST[:PORT]) is reached with \"ssh -W\" to the\n"
    "server on --port of that computer's loopback, with your own keys and known hosts; ssh never asks\n"
    "(BatchMode) and no shell runs. A host key that does not match, or any failure of ssh, is unreachable.\n"
    "\n"
    "At most 64 KiB of an answer is read: a longer one is cut there, and so is one still coming in when\n"
    "--timeout ends; the output says so after it (\"cut\": true in JSON). Control characters in the answer\n"
    "are shown as \\xHH (ESC as \\x1b), its line ends apart; a backslash before an \"x\" is shown as \\x5c.\n"
    "\n"
    "Exit status: 0 when the server took the command, 1 when it answered with an error, 2 for wrong\n"
    "arguments, 3 when the server could not be reached or closed the connection without an answer.\n"
    "With several hosts, the worst of these.\n");

// A number the server takes: it reads at most nine digits, and refuses what it cannot schedule.
int wholeNumber(const QString& text, const QString& what, int smallest = 0,
                int largest = Commands::CommandParser::largestNumber) {
    bool ok = false;
    const int value = text.toInt(&ok);
    if (!ok || value < smallest || value > largest)
        throw Exception(QStringLiteral("%1 must be a whole number from %2 to %3, not \"%4\"")
                            .arg(what)
                            .arg(smallest)
                            .arg(largest)
                            .arg(text));
    return value;
}

// An empty path names no file: the server would refuse it. What it would misread is framingFault's to tell.
QString watchedPath(const QString& path) {
    if (path.isEmpty())
        throw Exception(QStringLiteral("PATH is empty: the server watches no file"));
    return path;
}

// --codepage's value: a Windows ANSI code page that this system can convert.
int codePageNumber(const QString& text) {
    if (const std::optional<int> named = AnsiCodec::codePageNamed(text))
        return *named;
    throw Exception(QStringLiteral("--codepage: \"%1\" is not a Windows ANSI code page that this system can convert "
                                   "(874, 1250 to 1258, 932, 936, 949, 950)")
                        .arg(text));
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

bool isCommandWord(const QString& word) {
    if (word == u"cancel" || word == u"in" || word == u"when-gone" || word == u"at")
        return true;
    return Commands::actionFromCode(word) || Commands::actionFromName(word);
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
        return Commands::fileBlock(watchedPath(rest[0]), wholeNumber(rest[1], QStringLiteral("MINUTES"), 1));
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
    const QCommandLineOption port(QStringLiteral("port"),
                                  QStringLiteral("The server's TCP port (default %1).").arg(Protocol::defaultPort),
                                  QStringLiteral("port"));
    const QCommandLineOption wait(QStringLiteral("wait"),
                                  QStringLiteral("Wait this many milliseconds for more of the answer (default 2000)."),
                                  QStringLiteral("ms"));
    const QCommandLineOption timeout(
        QStringLiteral("timeout"),
        QStringLiteral("Give up on a host after this many seconds in all: connecting, sending and reading its "
                       "answer (default 10, at most 3600)."),
        QStringLiteral("seconds"));
    const QCommandLineOption locale(
        QStringLiteral("locale"),
        QStringLiteral("Write dates in this locale's regional format (such as hu_HU), the one the server reads, and "
                       "text in the code page Windows gives this locale (ko_KR: 949), instead of the system's."),
        QStringLiteral("name"));
    const QCommandLineOption codePage(QStringLiteral("codepage"),
                                      QStringLiteral("Send and read text in this Windows code page (such as 1250), "
                                                     "whatever the locale."),
                                      QStringLiteral("number"));
    const QCommandLineOption hostsFile(QStringLiteral("hosts"),
                                       QStringLiteral("Also send to the hosts in this file, one a line."),
                                       QStringLiteral("file"));
    const QCommandLineOption ssh(QStringLiteral("ssh"),
                                 QStringLiteral("Also send through OpenSSH (ssh -W) to the server on the loopback of "
                                                "this computer; port: its SSH server's. May be given again."),
                                 QStringLiteral("[user@]host[:port]"));
    const QCommandLineOption parallel(QStringLiteral("parallel"),
                                      QStringLiteral("Send to at most this many hosts at a time (default 16)."),
                                      QStringLiteral("n"));
    const QCommandLineOption json(QStringLiteral("json"),
                                  QStringLiteral("Write one JSON object a line: per host, then the summary."));
    parser.addOptions({help, port, wait, timeout, locale, codePage, hostsFile, ssh, parallel, json});
    parser.addPositionalArgument(QStringLiteral("host"), QStringLiteral("The servers' names or addresses."),
                                 QStringLiteral("HOST [HOST...]"));
    parser.addPositionalArgument(QStringLiteral("command"), QStringLiteral("What to send (below)."),
                                 QStringLiteral("COMMAND [ARGUMENTS...]"));
    if (!parser.parse(arguments))
        throw Exception(parser.errorText());

    SendRequest request;
    quint16 defaultPort = Protocol::defaultPort;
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
        defaultPort = static_cast<quint16>(value);
    }
    if (parser.isSet(wait))
        request.waitMs = wholeNumber(parser.value(wait), QStringLiteral("--wait"));
    if (parser.isSet(timeout))
        request.timeoutSeconds =
            wholeNumber(parser.value(timeout), QStringLiteral("--timeout"), 1, SendRequest::maxTimeoutSeconds);
    // The code page is the one a client under the locale would have; without --locale, the system's.
    std::optional<QLocale> chosen;
    request.codePage = AnsiCodec::system().codePage();
    if (parser.isSet(locale)) {
        chosen.emplace(parser.value(locale));
        if (chosen->language() == QLocale::C && parser.value(locale) != u"C")
            throw Exception(QStringLiteral("--locale: \"%1\" is not a known locale").arg(parser.value(locale)));
        request.codePage = AnsiCodec::codePageOf(*chosen);
    }
    if (parser.isSet(codePage))
        request.codePage = codePageNumber(parser.value(codePage));
    const AnsiCodec codec(request.codePage);
    // The regional settings as they are under that code page: designators it cannot carry are left out.
    const FormatSettings regional = chosen ? FormatSettings::fromLocale(*chosen, &codec) : settings;

    if (parser.isSet(parallel))
        request.parallel = wholeNumber(parser.value(parallel), QStringLiteral("--parallel"), 1);
    request.json = parser.isSet(json);

    const QStringList words = parser.positionalArguments();
    QStringList sshHosts;
    for (const QString& route : parser.values(ssh)) {
        SshRoute::parse(route); // refused as --ssh's
        sshHosts += sshPrefix() + route;
    }
    QStringList hosts;
    if (parser.isSet(hostsFile)) {
        QFile file(parser.value(hostsFile));
        if (!file.open(QIODevice::ReadOnly))
            throw Exception(QStringLiteral("--hosts: %1: %2").arg(file.fileName(), file.errorString()));
        hosts = hostsOfFile(QString::fromUtf8(file.readAll()), file.fileName());
        if (hosts.isEmpty())
            throw Exception(QStringLiteral("--hosts: %1 names no host").arg(file.fileName()));
    } else if (words.size() < 2 && sshHosts.isEmpty()) {
        throw Exception(QStringLiteral("give a host and a command"));
    }
    // The first word is always a host when no option gives them, so "tarnveil-send lock lock" still works.
    const qsizetype firstHost = parser.isSet(hostsFile) || !sshHosts.isEmpty() ? 0 : 1;
    qsizetype command = firstHost;
    while (command < words.size() && !isCommandWord(words[command]))
        ++command;
    if (command == words.size())
        command = firstHost; // no known command: report the word where one belongs
    if (command >= words.size())
        throw Exception(QStringLiteral("give a command"));
    hosts = words.first(command) + sshHosts + hosts;

    for (const QString& host : std::as_const(hosts))
        request.targets += targetOf(host, defaultPort);
    request.fanOut = request.targets.size() > 1 || parser.isSet(hostsFile) || request.json || parser.isSet(parallel);
    request.tokens = tokensOf(words.sliced(command), regional);
    // Whatever is sent must reach the server as the one message it was meant to be.
    if (const QString fault = Commands::framingFault(request.tokens, codec); !fault.isEmpty())
        throw Exception(fault);
    return request;
}

QStringList SendRequest::hostsOfFile(const QString& text, const QString& fileName) {
    QStringList hosts;
    for (const HostsFile::Entry& entry : HostsFile::parse(text, fileName)) {
        try {
            targetOf(entry.host, Protocol::defaultPort);
        } catch (const Exception& error) {
            throw Exception(QStringLiteral("%1:%2: %3").arg(fileName).arg(entry.line).arg(error.message()));
        }
        hosts += entry.host;
    }
    return hosts;
}

SendRequest::Target SendRequest::targetOf(const QString& text, quint16 port) {
    Target target{text, port, text, std::nullopt};
    if (text.startsWith(sshPrefix())) {
        try {
            target.ssh = SshRoute::parse(QStringView(text).sliced(sshPrefix().size()));
        } catch (const Exception&) {
            throw Exception(QStringLiteral("\"%1\" is not ssh:[USER@]HOST[:PORT]").arg(text));
        }
        target.host = target.ssh->host;
        return target;
    }
    qsizetype colon = -1;
    if (text.startsWith(u'[')) {
        const qsizetype close = text.indexOf(u']');
        if (close < 0 || (close + 1 < text.size() && text[close + 1] != u':'))
            throw Exception(QStringLiteral("\"%1\" is not a host").arg(text));
        target.host = text.sliced(1, close - 1);
        if (close + 1 < text.size())
            colon = close + 1;
    } else if (text.count(u':') == 1) { // more: an IPv6 address without a port
        colon = text.indexOf(u':');
        target.host = text.first(colon);
    }
    if (colon >= 0) {
        bool ok = false;
        const uint value = text.sliced(colon + 1).toUInt(&ok);
        if (!ok || value == 0 || value > 65535)
            throw Exception(QStringLiteral("\"%1\": \"%2\" is not a port number").arg(text, text.sliced(colon + 1)));
        target.port = static_cast<quint16>(value);
    }
    if (target.host.isEmpty())
        throw Exception(QStringLiteral("\"%1\" is not a host").arg(text));
    return target;
}
