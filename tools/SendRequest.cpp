/*
 * Turns tarnveil-send's arguments into a SendRequest for one of four cases: help, a scan, waking
 * computers, or sending one command's tokens to some targets. parse defines the options, returns
 * early for help, and reads the port, the time limits and the code page. It then finds the command
 * word among the positional words, refuses options that do not fit the chosen mode, and branches.
 * The helpers in the anonymous namespace check numbers and ports, read a date and a time, locate
 * the command word, build the wake entries from MAC addresses and a hosts file, and turn the
 * command words into tokens. Every refusal is thrown as an Exception whose message is meant for
 * the user.
 */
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
#include "tools/SshRoute.h"
#include "tools/WakeOnLan.h"

#include <QCommandLineParser>
#include <QFile>
#include <QHostAddress>
#include <QLocale>

#include <algorithm>
#include <optional>
#include <tuple>

namespace {

// This text is added after the help that QCommandLineParser generates, when --help is given.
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
    "  wake [MAC...]          wake computers by Wake-on-LAN: the MAC addresses given, and each line of\n"
    "                         --hosts FILE that has one (HOST MAC)\n"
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
    "With several hosts, the worst of these.\n"
    "\n"
    "Waking: wake sends each computer its magic packet three times, to 255.255.255.255 port 9 unless\n"
    "--broadcast and --wol-port say otherwise. A line of --hosts without a MAC address is skipped (its line\n"
    "says so; the exit status stays). With --wait SECONDS it then waits until each host's server accepts a\n"
    "connection (for an ssh:[USER@]HOST[:PORT] entry: its SSH port, 22 unless given). One line per\n"
    "computer (name, result, detail; tab-separated, or JSON with --json), then a summary. Results: sent,\n"
    "up, no-answer (exit 3), failed (could not send; exit 3), skipped.\n"
    "\n"
    "Finding: --scan RANGE (192.168.1.0/24, 192.168.1.10-40 or 192.168.1.10-192.168.2.40; more than a /22\n"
    "needs --force) tries the server's port on each address, --parallel at a time (here 64 unless given),\n"
    "each for --timeout seconds (here 1 unless given), and prints a line for each address that accepts:\n"
    "address, name, MAC address from the neighbour table (\"-\" where unknown), tab-separated; the count\n"
    "goes to the error output. --write-hosts FILE also writes them as a hosts file for --hosts. Exit\n"
    "status 0 when some address accepts, 3 when none does (FILE is then left as it was).\n");

// A number the server takes: it reads at most nine digits, and refuses what it cannot schedule.
int wholeNumber(const QString& text, const QString& what, int smallest = 0,
                int largest = Commands::CommandParser::largestNumber) {
    bool ok = false;
    const int value = text.toInt(&ok);
    // A text that is not a number, and any value outside [smallest, largest], gets the same
    // message. For example, "-1" as HOURS names the allowed range and quotes the text as given.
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
    // The ISO path needs a date word followed by at least one more word for the time. A lone ISO
    // date falls through and is refused.
    if (isoDate.isValid() && words.size() >= 2) {
        const QString timeText = words.sliced(1).join(u' ');
        // The patterns are tried from longest to shortest: "18:05" fails "H:mm:ss" and then
        // matches "H:mm".
        for (const QString& pattern : {QStringLiteral("H:mm:ss"), QStringLiteral("H:mm")}) {
            const QTime time = QTime::fromString(timeText, pattern);
            if (time.isValid())
                return QDateTime(isoDate, time);
        }
        // A time in the regional form after an ISO date: the date is rewritten in the regional
        // format, so the regional parser can read date and time together.
        if (const std::optional<QDateTime> value =
                parseDateTime(formatDate(isoDate, settings) + u' ' + timeText, settings, today))
            return *value;
    }
    // The whole text is read with the regional settings. Two words are still required, so a value
    // found from one word alone is refused.
    if (const std::optional<QDateTime> value = parseDateTime(text, settings, today); value && words.size() >= 2)
        return *value;
    throw Exception(QStringLiteral("\"%1\" is not a date and a time (such as 2026-12-24 18:05)").arg(text));
}

bool isCommandWord(const QString& word) {
    // These five are the fixed command words. Every action, given by code or by name, is one as
    // well.
    if (word == u"cancel" || word == u"in" || word == u"when-gone" || word == u"at" || word == u"wake")
        return true;
    return Commands::actionFromCode(word) || Commands::actionFromName(word);
}

// Where the command word is among the positional words; words.size() when there is none. The first word is always a
// host when neither --hosts nor --ssh gives them, so "tarnveil-send lock lock" still works; but "wake" followed by no
// command word (MAC addresses, or nothing) is the command "wake".
qsizetype commandIndex(const QStringList& words, bool hostsElsewhere) {
    // "wake 3c:52:82:aa:bb:cc" returns 0. "wake lock" does not, because "lock" is a command word,
    // so "wake" is taken as a host and the command is found at 1.
    if (!hostsElsewhere && words.value(0) == u"wake" && std::none_of(words.begin() + 1, words.end(), isCommandWord))
        return 0;
    // Without hosts from elsewhere, the search starts after the first word, so "pc1 pc2 lock"
    // gives 2. It returns words.size() when no command word follows.
    qsizetype command = hostsElsewhere ? 0 : 1;
    while (command < words.size() && !isCommandWord(words[command]))
        ++command;
    return command;
}

quint16 portNumber(const QString& text, const QString& what) {
    bool ok = false;
    const uint value = text.toUInt(&ok);
    // toUInt fails on a sign or on non-digits. Port 0 and anything above 65535 are refused too.
    if (!ok || value == 0 || value > 65535)
        throw Exception(QStringLiteral("%1: \"%2\" is not a port number").arg(what, text));
    return static_cast<quint16>(value);
}

// The computers "wake" names: MAC addresses given after it, then the lines of the --hosts file (fileName, text).
// The host of a line is where its server is waited for: HOST[:PORT], or the SSH port of ssh:[USER@]HOST[:PORT].
QList<SendRequest::WakeEntry> wakeEntriesOf(const QStringList& macs, const QString& fileName, const QString& text,
                                            quint16 serverPort) {
    QList<SendRequest::WakeEntry> entries;
    for (const QString& word : macs) {
        const std::optional<MacAddress> mac = MacAddress::parse(word);
        if (!mac)
            throw Exception(
                QStringLiteral("wake: \"%1\" is not a MAC address (such as 3c:52:82:aa:bb:cc)%2")
                    .arg(word, word.startsWith(u'-') ? QStringLiteral("; options go before wake") : QString()));
        // A MAC address given on the command line has no host to wait for, so its target has an
        // empty host and port 0.
        entries += SendRequest::WakeEntry{{word, *mac, QString(), 0}, QString()};
    }
    if (fileName.isEmpty())
        return entries;
    for (const HostsFile::Entry& line : HostsFile::parse(text, fileName)) {
        // A line without a MAC address is kept as a skipped entry with its reason, so the output
        // can still give that computer a line.
        if (!line.mac) {
            entries +=
                SendRequest::WakeEntry{{line.host, MacAddress(), QString(), 0},
                                       QStringLiteral("no MAC address in %1 line %2").arg(fileName).arg(line.line)};
            continue;
        }
        WakeUp::Target target{line.host, *line.mac, QString(), 0};
        const QString where = QStringLiteral("%1:%2").arg(fileName).arg(line.line);
        try {
            const SendRequest::Target server = SendRequest::targetOf(line.host, serverPort);
            target.host = server.host;
            target.port = server.port;
            // For an ssh entry the port waited for is the SSH server's own, or 22 when the entry
            // names none.
            if (server.ssh) // up once its SSH server answers: the Tarnveil server there listens on loopback only
                target.port = server.ssh->port != 0 ? quint16(server.ssh->port) : quint16(22);
        } catch (const Exception& error) {
            // The file name and line number are added in front, so the user can find the line at
            // fault.
            throw Exception(where + QStringLiteral(": ") + error.message());
        }
        entries += SendRequest::WakeEntry{target, QString()};
    }
    return entries;
}

QStringList tokensOf(const QStringList& words, const FormatSettings& settings) {
    const QString& command = words.first();
    const QStringList rest = words.sliced(1);
    // expect checks only how many words follow the command word, not what they are.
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
        // MINUTES starts at 1 here, unlike the countdown's fields, which may be 0.
        return Commands::fileBlock(watchedPath(rest[0]), wholeNumber(rest[1], QStringLiteral("MINUTES"), 1));
    }
    if (command == u"at") {
        // "at" takes two or more words because a regional time can itself span several words.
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
    // Actions take no arguments, so "lock now" is refused with the ACTION usage.
    expect(0, "ACTION");
    return {Commands::actionToken(*action)};
}

} // namespace

SendRequest SendRequest::parse(const QStringList& arguments, const FormatSettings& settings) {
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Sends one command to Tarnveil servers and prints their answers; "
                                                    "wakes computers (wake) or finds them (--scan)."));
    // Everything after the first positional word stays positional. An option typed after "wake"
    // therefore reaches wakeEntriesOf as a word, whose message then points this out.
    parser.setOptionsAfterPositionalArgumentsMode(QCommandLineParser::ParseAsPositionalArguments);
    const QCommandLineOption help({QStringLiteral("h"), QStringLiteral("help")}, QStringLiteral("Show this help."));
    const QCommandLineOption port(QStringLiteral("port"),
                                  QStringLiteral("The server's TCP port (default %1).").arg(Protocol::defaultPort),
                                  QStringLiteral("port"));
    const QCommandLineOption wait(
        QStringLiteral("wait"),
        QStringLiteral("Commands: wait this many milliseconds for more of the answer (default 2000). wake: wait up to "
                       "this many seconds (at most 3600) for each woken host's server (default 0: do not wait)."),
        QStringLiteral("ms|seconds"));
    const QCommandLineOption timeout(
        QStringLiteral("timeout"),
        QStringLiteral("Give up on a host after this many seconds in all: connecting, sending and reading its "
                       "answer (default 10, at most 3600). --scan: on each address (default 1)."),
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
                                      QStringLiteral("Send to at most this many hosts at a time (default 16; "
                                                     "--scan: 64)."),
                                      QStringLiteral("n"));
    const QCommandLineOption json(QStringLiteral("json"),
                                  QStringLiteral("Write one JSON object a line: per host, then the summary."));
    parser.addOptions({help, port, wait, timeout, locale, codePage, hostsFile, ssh, parallel, json});
    const QCommandLineOption broadcast(QStringLiteral("broadcast"),
                                       QStringLiteral("wake: send the magic packets to this IPv4 address, such as a "
                                                      "subnet's broadcast address (default 255.255.255.255)."),
                                       QStringLiteral("address"));
    const QCommandLineOption wolPort(QStringLiteral("wol-port"),
                                     QStringLiteral("wake: send them to this UDP port (default 9)."),
                                     QStringLiteral("port"));
    const QCommandLineOption secureOn(QStringLiteral("secureon"),
                                      QStringLiteral("wake: add this SecureOn password, six bytes written as a MAC "
                                                     "address, or four as an IPv4 address."),
                                      QStringLiteral("password"));
    const QCommandLineOption scan(QStringLiteral("scan"),
                                  QStringLiteral("List the addresses of this subnet or range whose server port "
                                                 "accepts connections (below)."),
                                  QStringLiteral("range"));
    const QCommandLineOption force(QStringLiteral("force"),
                                   QStringLiteral("--scan: allow more than 1024 addresses (a /22)."));
    const QCommandLineOption writeHosts(QStringLiteral("write-hosts"),
                                        QStringLiteral("--scan: also write what was found to this file, as a hosts "
                                                       "file for --hosts."),
                                        QStringLiteral("file"));
    parser.addOptions({broadcast, wolPort, secureOn, scan, force, writeHosts});
    parser.addPositionalArgument(QStringLiteral("host"), QStringLiteral("The servers' names or addresses."),
                                 QStringLiteral("HOST [HOST...]"));
    parser.addPositionalArgument(QStringLiteral("command"), QStringLiteral("What to send (below)."),
                                 QStringLiteral("COMMAND [ARGUMENTS...]"));
    // An unknown option or a missing option value ends here, with Qt's own message.
    if (!parser.parse(arguments))
        throw Exception(parser.errorText());

    SendRequest request;
    quint16 defaultPort = Protocol::defaultPort;
    // Help is answered before any other check, so "--help" works next to arguments that would
    // otherwise be refused.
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
    const QStringList words = parser.positionalArguments();
    // Hosts from --hosts or --ssh: the first word is no longer always a host.
    const bool hostsElsewhere = parser.isSet(hostsFile) || parser.isSet(ssh);
    const qsizetype command = commandIndex(words, hostsElsewhere);
    const bool scans = parser.isSet(scan);
    // Waking requires that no scan was asked for, so with --scan the word "wake" never selects
    // wake mode.
    const bool wakes = !scans && command < words.size() && words[command] == u"wake";
    // For commands, --wait is in milliseconds. With wake it means seconds and is read again at the
    // wake step, with its own bound.
    if (parser.isSet(wait) && !wakes)
        request.waitMs = wholeNumber(parser.value(wait), QStringLiteral("--wait"));
    // The one --timeout serves both commands and scans, limited to 1..maxTimeoutSeconds.
    if (parser.isSet(timeout))
        request.timeoutSeconds =
            wholeNumber(parser.value(timeout), QStringLiteral("--timeout"), 1, SendRequest::maxTimeoutSeconds);
    // The code page is the one a client under the locale would have; without --locale, the system's.
    std::optional<QLocale> chosen;
    request.codePage = AnsiCodec::system().codePage();
    if (parser.isSet(locale)) {
        chosen.emplace(parser.value(locale));
        // QLocale turns a name it does not know into the C locale, so "C" as the language is a
        // refusal unless the user typed "C".
        if (chosen->language() == QLocale::C && parser.value(locale) != u"C")
            throw Exception(QStringLiteral("--locale: \"%1\" is not a known locale").arg(parser.value(locale)));
        request.codePage = AnsiCodec::codePageOf(*chosen);
    }
    // --codepage takes effect after --locale and so overrides the code page that the locale
    // implies.
    if (parser.isSet(codePage))
        request.codePage = codePageNumber(parser.value(codePage));
    const AnsiCodec codec(request.codePage);
    // The regional settings as they are under that code page: designators it cannot carry are left out.
    const FormatSettings regional = chosen ? FormatSettings::fromLocale(*chosen, &codec) : settings;

    if (parser.isSet(parallel))
        request.parallel = wholeNumber(parser.value(parallel), QStringLiteral("--parallel"), 1);
    request.json = parser.isSet(json);

    // Options that mean nothing to what was asked are refused, as a sign of a slip (a forgotten "wake").
    for (const auto& [option, applies, what] :
         {std::tuple(&broadcast, wakes, "wake"), std::tuple(&wolPort, wakes, "wake"),
          std::tuple(&secureOn, wakes, "wake"), std::tuple(&force, scans, "--scan"),
          std::tuple(&writeHosts, scans, "--scan"), std::tuple(&ssh, !wakes && !scans, "sending a command")}) {
        if (parser.isSet(*option) && !applies)
            throw Exception(
                QStringLiteral("--%1 is for %2 only").arg(option->names().constFirst(), QLatin1String(what)));
    }
    if (scans) {
        // A scan finds its own addresses, so any positional word or --hosts is refused.
        if (!words.isEmpty() || parser.isSet(hostsFile))
            throw Exception(QStringLiteral("--scan takes no hosts, --hosts or command"));
        request.mode = Mode::Scan;
        request.scanText = parser.value(scan);
        try {
            request.scanRange = AddressRange::parse(request.scanText, parser.isSet(force));
        } catch (const Exception& error) {
            throw Exception(QStringLiteral("--scan: ") + error.message());
        }
        request.scanPort = defaultPort;
        // Without --timeout, a scan waits defaultScanAttemptSeconds per address and not the
        // command default.
        request.scanAttemptSeconds = parser.isSet(timeout) ? request.timeoutSeconds : defaultScanAttemptSeconds;
        // A scan also has its own parallel default, used only when --parallel was not given.
        if (!parser.isSet(parallel))
            request.parallel = defaultScanParallel;
        request.writeHostsPath = parser.value(writeHosts);
        return request;
    }

    QStringList sshHosts;
    // Each route is checked up front so that a bad one fails here. It is then kept as an "ssh:"
    // host, which targetOf parses again.
    for (const QString& route : parser.values(ssh)) {
        SshRoute::parse(route); // refused as --ssh's
        sshHosts += sshPrefix() + route;
    }
    QStringList hosts;
    QString fileText;
    if (parser.isSet(hostsFile)) {
        QFile file(parser.value(hostsFile));
        if (!file.open(QIODevice::ReadOnly))
            throw Exception(QStringLiteral("--hosts: %1: %2").arg(file.fileName(), file.errorString()));
        fileText = QString::fromUtf8(file.readAll());
        hosts = hostsOfFile(fileText, file.fileName());
        if (hosts.isEmpty())
            throw Exception(QStringLiteral("--hosts: %1 names no host").arg(file.fileName()));
    } else if (words.size() < 2 && !wakes && sshHosts.isEmpty()) {
        throw Exception(QStringLiteral("give a host and a command"));
    }

    if (wakes) {
        // Any words before "wake" would be hosts. "pc1 wake" gives index 1 and is refused, because
        // a host to be woken needs its MAC address from a file.
        if (command > 0)
            throw Exception(QStringLiteral("wake takes MAC addresses, not hosts (\"%1\"): a host to wake goes into "
                                           "--hosts FILE with its MAC address")
                                .arg(words.first()));
        request.mode = Mode::Wake;
        WakeUp::Options& options = request.wakeOptions;
        if (parser.isSet(wait))
            options.waitSeconds = wholeNumber(parser.value(wait), QStringLiteral("--wait (seconds, with wake)"), 0,
                                              SendRequest::maxTimeoutSeconds);
        if (parser.isSet(broadcast)) {
            options.broadcast = QHostAddress(parser.value(broadcast));
            if (options.broadcast.protocol() != QAbstractSocket::IPv4Protocol)
                throw Exception(
                    QStringLiteral("--broadcast: \"%1\" is not an IPv4 address").arg(parser.value(broadcast)));
        }
        if (parser.isSet(wolPort))
            options.wolPort = portNumber(parser.value(wolPort), QStringLiteral("--wol-port"));
        if (parser.isSet(secureOn)) {
            const std::optional<QByteArray> password = WakeOnLan::parsePassword(parser.value(secureOn));
            if (!password)
                throw Exception(QStringLiteral("--secureon: \"%1\" is not a SecureOn password (six bytes as "
                                               "01:02:03:04:05:06, or four as 192.168.1.1)")
                                    .arg(parser.value(secureOn)));
            options.password = *password;
        }
        // Here "wake" is words[0], so every later word is taken as a MAC address.
        request.wakeEntries = wakeEntriesOf(words.sliced(1), parser.value(hostsFile), fileText, defaultPort);
        // all_of is true for an empty list too. So both "nothing given" and "only lines without a
        // MAC address" end here, each with its own message.
        if (std::all_of(request.wakeEntries.cbegin(), request.wakeEntries.cend(),
                        [](const WakeEntry& entry) { return !entry.skipped.isEmpty(); })) {
            throw Exception(request.wakeEntries.isEmpty()
                                ? QStringLiteral("wake: give MAC addresses (wake 3c:52:82:aa:bb:cc), or --hosts FILE")
                                : QStringLiteral("--hosts: %1 has no line with a MAC address: nothing to wake")
                                      .arg(parser.value(hostsFile)));
        }
        return request;
    }

    // No known command: report the word where one belongs.
    const qsizetype firstHost = hostsElsewhere ? 0 : 1;
    // When no command word was found, the word right after the hosts is taken as the command. For
    // example, "pc1 lokc" gives commandAt 1, and tokensOf then reports unknown command "lokc".
    const qsizetype commandAt = command < words.size() ? command : firstHost;
    if (commandAt >= words.size())
        throw Exception(QStringLiteral("give a command"));
    // Hosts keep the order command line, then --ssh, then --hosts file, and that order is the
    // order of the targets.
    hosts = words.first(commandAt) + sshHosts + hosts;

    for (const QString& host : std::as_const(hosts))
        request.targets += targetOf(host, defaultPort);
    // The per-host table is used for several targets, a hosts file, --json or --parallel, even
    // when only one host results.
    request.fanOut = request.targets.size() > 1 || parser.isSet(hostsFile) || request.json || parser.isSet(parallel);
    request.tokens = tokensOf(words.sliced(commandAt), regional);
    // Whatever is sent must reach the server as the one message it was meant to be.
    if (const QString fault = Commands::framingFault(request.tokens, codec); !fault.isEmpty())
        throw Exception(fault);
    return request;
}

QStringList SendRequest::hostsOfFile(const QString& text, const QString& fileName) {
    QStringList hosts;
    for (const HostsFile::Entry& entry : HostsFile::parse(text, fileName)) {
        try {
            // Only whether the host parses matters here; the result is dropped. The default port
            // is enough, since a port inside the entry overrides it.
            targetOf(entry.host, Protocol::defaultPort);
        } catch (const Exception& error) {
            throw Exception(QStringLiteral("%1:%2: %3").arg(fileName).arg(entry.line).arg(error.message()));
        }
        hosts += entry.host;
    }
    return hosts;
}

SendRequest::Target SendRequest::targetOf(const QString& text, quint16 port) {
    // The text is kept whole next to the host and port that are taken from it. Without a port in
    // the text, the given port is used.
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
        // For example, "[fe80::1]:4000" gives close 8, host "fe80::1" and colon 9. "[::1]x" and a
        // missing "]" are refused.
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
        // "pc1:" leaves an empty port text, which toUInt rejects, so a trailing colon is refused
        // and not read as the default port.
        if (!ok || value == 0 || value > 65535)
            throw Exception(QStringLiteral("\"%1\": \"%2\" is not a port number").arg(text, text.sliced(colon + 1)));
        target.port = static_cast<quint16>(value);
    }
    // ":4000" and "[]" leave an empty host, which is refused here.
    if (target.host.isEmpty())
        throw Exception(QStringLiteral("\"%1\" is not a host").arg(text));
    return target;
}
