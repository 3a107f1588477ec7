/*
 * Tests how SendRequest::parse turns tarnveil-send's command-line words into targets, tokens and
 * option values, and how SendRequest::hostsOfFile reads a hosts file. Each data-driven test pairs
 * a _data slot that builds rows with a slot that QFETCHes them, puts the program name first and
 * parses with hungarianSettings(). Those settings decide how dates and times are written unless
 * --locale is given. Every token ends with a blank, and a command with arguments is framed by
 * START_n and STOP_n tokens. A refusal comes as an Exception, and the tests compare its message or
 * search it for a phrase.
 */
#include "platform/AnsiCodec.h"
#include "platform/Errors.h"
#include "platform/FormatSettings.h"
#include "tools/SendRequest.h"

#include <QTest>

#include "support/CodePageOptions.h"
#include "support/PinnedSettings.h"

namespace {} // namespace

// Each private slot is a test case, and each slot ending in _data supplies the rows for the slot
// of the same name without that suffix.
class TestSendRequest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // The tokens are those the window's buttons send, with the regional settings the window would use.
    void commandsBecomeTheWindowsTokens_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QStringList>("tokens");
        // Adds one row: the words after the host, and the tokens the parse must give.
        const auto row = [](const char* tag, const QStringList& arguments, const QStringList& tokens) {
            QTest::newRow(tag) << arguments << tokens;
        };
        // A command may be given by its number or by its name, and both give the same code token:
        // "0" and "poweroff" both give "0 ".
        row("code", {"0"}, {"0 "});
        row("name", {"poweroff"}, {"0 "});
        // Names match whatever their case, so "Close-Tray" gives code 10.
        row("name in capitals", {"Close-Tray"}, {"10 "});
        // 17 is the highest code accepted, since the row at 239 refuses 18.
        row("the ambulance", {"emergency"}, {"17 "});
        row("cancel", {"cancel"}, {"CANCEL "});
        // "in" takes hours, minutes and seconds and frames them as block 2.
        row("countdown", {"in", "0", "30", "0"}, {"START_2 ", "0 ", "30 ", "0 ", "STOP_2 "});
        // Tokens of one block: START_n, the given ones, STOP_n.
        const auto block = [](const char* tag, const QStringList& arguments, int n, const QStringList& inner) {
            // For n = 3 this is "3 ", so the frame is "START_3 " … "STOP_3 ".
            const QString kind = QString::number(n) + ' ';
            QTest::newRow(tag) << arguments << QStringList{"START_" + kind} + inner + QStringList{"STOP_" + kind};
        };
        // A path keeps its blanks inside one token rather than being split into several.
        block("file with blanks", {"when-gone", "C:\\My Files\\a.txt", "10"}, 3, {"C:\\My Files\\a.txt ", "10 "});
        // The path holds "STOP_3x" and "STOP_1" but never the word "STOP_3" on its own, so it
        // stays one token; the row at 249 shows a whole "STOP_3" being refused.
        const QStringList wordsInAPath = {"when-gone", "/tmp/START_3 CANCEL 0 STOP_1 STOP_3x", "5"};
        block("protocol words that do not end the block are path", wordsInAPath, 3,
              {"/tmp/START_3 CANCEL 0 STOP_1 STOP_3x ", "5 "});
        // 999999999 is the largest value taken, since the row at 244 refuses 1000000000.
        block("the largest numbers the server reads", {"in", "999999999", "0", "999999999"}, 2,
              {"999999999 ", "0 ", "999999999 "});
        // An ISO date is rewritten in the regional form, and a time without seconds gets ":00".
        block("ISO date, 24-hour time", {"at", "2026-12-24", "18:05"}, 1, {"2026.\\RS/12.\\RS/24. ", "18:05:00 "});
        // A date and time already in the regional form are accepted and sent as given.
        block("regional date and time", {"at", "2026. 12. 24.", "6:05:09"}, 1, {"2026.\\RS/12.\\RS/24. ", "6:05:09 "});
        const QStringList usArguments = {"--locale", "en_US", "at", "2026-12-24", "6:05", "PM"};
        // With en_US the date becomes month/day/year and the time keeps its 12-hour form with
        // "PM".
        block("12-hour time of another locale", usArguments, 1, {"12/24/2026 ", "6:05:00 PM "});
        // Korean dates and times, in Korean's code page 949: the designator is a Korean word.
        const QStringList koreanArguments = {"--locale", "ko_KR", "at", "2026-12-24", "18:05"};
        block("a Korean time", koreanArguments, 1, {"2026.\\RS/12.\\RS/24. ", "오후 6:05:00 "});
    }
    void commandsBecomeTheWindowsTokens() {
        QFETCH(QStringList, arguments);
        QFETCH(QStringList, tokens);
        QStringList line{"tarnveil-send"};
        // When the words begin with --locale, its flag and value (two words) go before the host,
        // because options must come ahead of the hosts.
        const qsizetype options = arguments.startsWith("--locale") ? 2 : 0;
        line += arguments.first(options);
        line += "server.local";
        line += arguments.sliced(options);
        // The same regional settings are used for every row, so only --locale changes the date and
        // time format.
        const SendRequest request = SendRequest::parse(line, hungarianSettings());
        // With no --port the target gets port 38100, and the name it is shown under is the host
        // word itself.
        QCOMPARE(request.targets, QList<SendRequest::Target>({{"server.local", 38100, "server.local"}}));
        QCOMPARE(request.tokens, tokens);
    }

    void options() {
        const SendRequest request = SendRequest::parse(
            {"tarnveil-send", "--port", "4000", "--wait", "50", "10.0.0.1", "lock"}, hungarianSettings());
        QCOMPARE(request.targets, QList<SendRequest::Target>({{"10.0.0.1", 4000, "10.0.0.1"}}));
        QCOMPARE(request.waitMs, 50);
        QCOMPARE(request.tokens, QStringList{"6 "});
    }

    // --locale sets the code page too, as Windows gives it to that locale; --codepage overrides it.
    void theCodePageFollowsTheLocale_data() { codePageOptionRows(); }
    void theCodePageFollowsTheLocale() {
        QFETCH(QStringList, options);
        QFETCH(int, codePage);
        const SendRequest request =
            SendRequest::parse(QStringList{"tarnveil-send"} + options + QStringList{"a", "lock"}, hungarianSettings());
        // A row whose expected code page is 0 means no code page was set, so the system's ANSI
        // code page is expected.
        QCOMPARE(request.codePage, codePage == 0 ? AnsiCodec::system().codePage() : codePage);
    }

    // --timeout bounds the whole exchange with each host, in whole seconds.
    void theTimeoutIsWholeSeconds_data() {
        QTest::addColumn<QStringList>("options");
        QTest::addColumn<int>("seconds");
        // With no --timeout the limit is 10 seconds.
        QTest::newRow("not given") << QStringList{} << 10;
        QTest::newRow("the shortest") << QStringList{"--timeout", "1"} << 1;
        QTest::newRow("the longest") << QStringList{"--timeout", "3600"} << 3600;
        QTest::newRow("with several hosts") << QStringList{"--timeout", "45", "10.0.0.2"} << 45;
    }
    void theTimeoutIsWholeSeconds() {
        QFETCH(QStringList, options);
        QFETCH(int, seconds);
        const SendRequest request = SendRequest::parse(
            QStringList{"tarnveil-send"} + options + QStringList{"10.0.0.1", "lock"}, hungarianSettings());
        QCOMPARE(request.timeoutSeconds, seconds);
        // waitMs keeps its default of 2000 whatever --timeout is.
        QCOMPARE(request.waitMs, 2000); // --wait stays apart
    }

    // Hosts come before the command word; the first word is always a host.
    void hostsComeBeforeTheCommand_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QStringList>("targets"); // host:port
        QTest::addColumn<QStringList>("tokens");
        QTest::addColumn<bool>("fanOut");
        const auto row = [](const char* tag, const QStringList& arguments, const QStringList& targets,
                            const QStringList& tokens,
                            bool fanOut) { QTest::newRow(tag) << arguments << targets << tokens << fanOut; };
        row("one host", {"a", "lock"}, {"a:38100"}, {"6 "}, false);
        // The first word is taken as a host even when it spells a command.
        row("a host named like a command", {"lock", "lock"}, {"lock:38100"}, {"6 "}, false);
        row("a host named like a code", {"0", "cancel"}, {"0:38100"}, {"CANCEL "}, false);
        // More than one host sets fanOut.
        row("several", {"a", "b.example", "10.0.0.3", "in", "0", "5", "0"},
            {"a:38100", "b.example:38100", "10.0.0.3:38100"}, {"START_2 ", "0 ", "5 ", "0 ", "STOP_2 "}, true);
        // Empty tokens mean the row expects a refusal, so its targets and fanOut are never
        // checked: after "lock", "b" has no place.
        row("the second one named like a command is the command", {"a", "lock", "b"}, {"a:38100"}, {}, false);
        // --port applies only to hosts without a port of their own. A bracketed IPv6 address may
        // carry a port, and a bare "::1" is taken whole as a host with the --port value.
        row("ports", {"--port", "4000", "a", "b:5000", "[::1]:6000", "::1", "cancel"},
            {"a:4000", "b:5000", "::1:6000", "::1:4000"}, {"CANCEL "}, true);
        // --json, and --parallel at 117, set fanOut even with a single host.
        row("one host in JSON", {"--json", "a", "cancel"}, {"a:38100"}, {"CANCEL "}, true);
        row("one host, parallel", {"--parallel", "2", "a", "cancel"}, {"a:38100"}, {"CANCEL "}, true);
        // "wake" followed by a command word is a host; the refusals at 284 and 285 show "wake"
        // read as the wake command.
        row("a host named wake, then a command", {"wake", "lock"}, {"wake:38100"}, {"6 "}, false);
    }
    void hostsComeBeforeTheCommand() {
        QFETCH(QStringList, arguments);
        QFETCH(QStringList, targets);
        QFETCH(QStringList, tokens);
        QFETCH(bool, fanOut);
        QString message;
        try {
            const SendRequest request =
                SendRequest::parse(QStringList{"tarnveil-send"} + arguments, hungarianSettings());
            QStringList given;
            // Rebuilds each target as "host:port" so it can be compared with the row's strings.
            for (const SendRequest::Target& target : request.targets)
                given += target.host + ':' + QString::number(target.port);
            QCOMPARE(given, targets);
            QCOMPARE(request.tokens, tokens);
            QCOMPARE(request.fanOut, fanOut);
        } catch (const Exception& error) {
            message = error.message();
        }
        // No tokens: the words after the hosts are no command.
        QCOMPARE(message.isEmpty(), !tokens.isEmpty());
    }

    void aHostsFileHasOneHostALine() {
        // "#" starts a comment anywhere on a line. Blanks, tabs and "\r" are trimmed, and empty or
        // comment-only lines are dropped, so "d#" gives "d" and "b:4000" keeps its port as text.
        QCOMPARE(SendRequest::hostsOfFile("# lab\n  a  \n\n\tb:4000 # the old one\r\n#c\nd#\n"),
                 QStringList({"a", "b:4000", "d"}));
    }

    // --scan tries more addresses at a time than commands go out, each for a second, unless told otherwise.
    void scanOptions_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("expected"); // "addresses parallel attempt-seconds port"
        // A /24 gives 256 − 2 = 254 addresses, with 64 attempts at a time, 1 second each, on port
        // 38100.
        QTest::newRow("defaults") << QStringList{"--scan", "192.168.1.0/24"} << "254 64 1 38100";
        // "10-40" is inclusive, giving 31 addresses, while --parallel, --timeout and --port set
        // the other three values.
        QTest::newRow("given") << QStringList{"--parallel", "8",    "--timeout", "3",
                                              "--port",     "4000", "--scan",    "192.168.1.10-40"}
                               << "31 8 3 4000";
        // A /21 gives 2048 − 2 = 2046 addresses, accepted here because --force comes first; the
        // row at 266 refuses --force without --scan.
        QTest::newRow("more than a /22 with --force")
            << QStringList{"--force", "--scan", "10.0.0.0/21"} << "2046 64 1 38100";
    }
    void scanOptions() {
        QFETCH(QStringList, arguments);
        QFETCH(QString, expected);
        const SendRequest request = SendRequest::parse(QStringList{"tarnveil-send"} + arguments, hungarianSettings());
        QCOMPARE(request.mode, SendRequest::Mode::Scan);
        QCOMPARE(QStringLiteral("%1 %2 %3 %4")
                     .arg(request.scanRange.addresses().size())
                     .arg(request.parallel)
                     .arg(request.scanAttemptSeconds)
                     .arg(request.scanPort),
                 expected);
    }

    // --ssh and "ssh:" hosts: the server on --port of the far loopback, named in the output as given. A row's targets
    // are "name = host:port", with " via [user@]sshhost[:sshport]" for a route; no targets: refused with the message.
    void sshTargets_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QStringList>("targets");
        QTest::addColumn<QString>("message");
        // An ssh target is named "ssh:" plus the value. It connects to the route's host, without
        // the user part, on the server port, and the route keeps the user and has no port.
        QTest::newRow("--ssh alone") << QStringList{"--ssh", "alice@lab-07", "lock"}
                                     << QStringList{"ssh:alice@lab-07 = lab-07:38100 via alice@lab-07"} << QString();
        // --port reaches the far server only, while ":2222" is the ssh port. The brackets of
        // "[::1]" are dropped, and both --ssh targets are listed after the plain host words
        // although they came first.
        QTest::newRow("twice, among plain hosts, with --port")
            << QStringList{"--port", "4000", "--ssh", "lab-07:2222", "--ssh", "b@[::1]", "a", "b:5000", "cancel"}
            << QStringList{"a = a:4000", "b:5000 = b:5000", "ssh:lab-07:2222 = lab-07:4000 via lab-07:2222",
                           "ssh:b@[::1] = ::1:4000 via b@::1"}
            << QString();
        // An "ssh:" host word keeps its place among the plain hosts.
        QTest::newRow("ssh: as a host word") << QStringList{"a", "ssh:root@10.0.0.7:22", "lock"}
                                             << QStringList{"a = a:38100", "ssh:root@10.0.0.7:22 = 10.0.0.7:38100 via "
                                                                           "root@10.0.0.7:22"}
                                             << QString();
        // A value beginning with "-" is refused as --ssh, and so is an "ssh:" word with an empty
        // host or one beginning with "-" (191, 193).
        QTest::newRow("--ssh that could be an option")
            << QStringList{"--ssh", "-oProxyCommand=x", "lock"} << QStringList{}
            << "--ssh: \"-oProxyCommand=x\" is not [USER@]HOST[:PORT]";
        QTest::newRow("ssh: that could be an option")
            << QStringList{"ssh:-F/tmp/x", "lock"} << QStringList{} << "\"ssh:-F/tmp/x\" is not ssh:[USER@]HOST[:PORT]";
        QTest::newRow("ssh: without a host")
            << QStringList{"a", "ssh:", "lock"} << QStringList{} << "\"ssh:\" is not ssh:[USER@]HOST[:PORT]";
        // --ssh gives a target, but a command is still needed.
        QTest::newRow("--ssh without a command") << QStringList{"--ssh", "lab-07"} << QStringList{} << "give a command";
    }
    void sshTargets() {
        QFETCH(QStringList, arguments);
        QFETCH(QStringList, targets);
        QFETCH(QString, message);
        try {
            const SendRequest request =
                SendRequest::parse(QStringList{"tarnveil-send"} + arguments, hungarianSettings());
            QStringList given;
            for (const SendRequest::Target& target : request.targets) {
                QString text = QStringLiteral("%1 = %2:%3").arg(target.name, target.host).arg(target.port);
                if (const std::optional<SshRoute>& route = target.ssh) {
                    // The route is written "[user@]host[:port]", leaving out an empty user and a
                    // port of 0.
                    text += " via " + (route->user.isEmpty() ? QString() : route->user + '@') + route->host +
                            (route->port != 0 ? ':' + QString::number(route->port) : QString());
                }
                given += text;
            }
            QCOMPARE(given, targets);
            // In these rows fanOut is set exactly when there is more than one target.
            QCOMPARE(request.fanOut, targets.size() > 1);
        } catch (const Exception& error) {
            // A row that expects success has an empty message, so any exception fails this
            // comparison.
            QCOMPARE(error.message(), message);
        }
    }

    // An "ssh:" line keeps its MAC address for waking; a line that names no host to send to is refused at its number.
    void aHostsFileMayNameSshRoutes() {
        // Only the first word of an "ssh:" line is returned as a host, and a line without a MAC
        // address is accepted too.
        QCOMPARE(SendRequest::hostsOfFile("ssh:alice@lab-07 3c:52:82:aa:bb:cc\nssh:lab-08:2222\n"),
                 QStringList({"ssh:alice@lab-07", "ssh:lab-08:2222"}));
        QString message;
        try {
            // Given a file name, the refusal is prefixed with that name and a 1-based line number
            // that counts the blank line, so the third line here reports ":3".
            SendRequest::hostsOfFile("a\n\nssh:-oProxyCommand=x 3c:52:82:aa:bb:cc\n", "lab.txt");
        } catch (const Exception& error) {
            message = error.message();
        }
        QCOMPARE(message, "lab.txt:3: \"ssh:-oProxyCommand=x\" is not ssh:[USER@]HOST[:PORT]");
    }

    void badArgumentsAreRefusedWithAReason_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("reason");
        // With no words at all, or only a host, the same refusal asks for a host and a command.
        QTest::newRow("nothing") << QStringList{} << "host and a command";
        QTest::newRow("no command") << QStringList{"host"} << "host and a command";
        QTest::newRow("unknown name") << QStringList{"host", "reboot-now"} << "unknown command \"reboot-now\"";
        QTest::newRow("code out of range") << QStringList{"host", "18"} << "unknown command \"18\"";
        QTest::newRow("action with arguments") << QStringList{"host", "poweroff", "now"} << "usage: ACTION";
        QTest::newRow("countdown too short") << QStringList{"host", "in", "5"} << "usage: in HOURS MINUTES SECONDS";
        QTest::newRow("negative countdown") << QStringList{"host", "in", "0", "-5", "0"} << "MINUTES must be";
        QTest::newRow("minutes in words") << QStringList{"host", "when-gone", "/x", "ten"} << "MINUTES must be";
        QTest::newRow("hours beyond the server's nine digits")
            << QStringList{"host", "in", "1000000000", "0", "0"} << "HOURS must be a whole number from 0 to 999999999";
        // when-gone must check at least every minute, while the minutes of "in" may be 0 (row at
        // 30).
        QTest::newRow("checked every 0 minutes")
            << QStringList{"host", "when-gone", "/x", "0"} << "MINUTES must be a whole number from 1";
        QTest::newRow("empty path") << QStringList{"host", "when-gone", "", "5"} << "PATH is empty";
        // A whole "STOP_3" in a when-gone path is refused, since it would close block 3 early and
        // let the words after it pass as commands.
        QTest::newRow("a path with STOP_3 and commands after it")
            << QStringList{"host", "when-gone", "/etc/passwd STOP_3 0", "5"} << "holds the word STOP_3";
        QTest::newRow("a path that is STOP_3") << QStringList{"host", "when-gone", "STOP_3", "5"} << "STOP_3";
        // The path must be encodable in the chosen code page, here the default one.
        QTest::newRow("a path the code page cannot carry")
            << QStringList{"host", "when-gone", QString::fromUtf8("/tmp/文"), "5"} << "cannot carry";
        // --codepage 1252 overrides the code page of ko_KR, and the message names the page that
        // failed.
        QTest::newRow("a path the code page of --codepage cannot carry")
            << QStringList{"--locale", "ko_KR", "--codepage", "1252", "host", "when-gone", "/tmp/한국", "5"}
            << "code page 1252 cannot carry";
        // Each value from refusedCodePages() gets a row of its own, named after the value.
        for (const QString& value : refusedCodePages())
            QTest::addRow("code page \"%s\"", qPrintable(value))
                << QStringList{"--codepage", value, "host", "lock"}
                << "--codepage: \"" + value + "\" is not a Windows ANSI code page";
        // "/" plus 5000 characters is over the 4096-byte limit of one message.
        QTest::newRow("a path longer than a message")
            << QStringList{"host", "when-gone", "/" + QString(5000, 'x'), "5"} << "longer than 4096 bytes";
        QTest::newRow("no date") << QStringList{"host", "at", "18:05"} << "usage: at DATE TIME";
        QTest::newRow("no such day") << QStringList{"host", "at", "2026-02-30", "18:05"} << "not a date and a time";
        QTest::newRow("bad port") << QStringList{"--port", "x", "host", "0"} << "--port";
        QTest::newRow("unknown option") << QStringList{"--force", "host", "0"} << "force";
        // The refusal names "b", the word right after the first host, not "explode".
        QTest::newRow("unknown command after hosts") << QStringList{"a", "b", "explode"} << "unknown command \"b\"";
        QTest::newRow("a port of 0") << QStringList{"a", "b:0", "lock"} << "\"b:0\": \"0\" is not a port number";
        QTest::newRow("an empty host") << QStringList{"a", ":4000", "lock"} << "\":4000\" is not a host";
        QTest::newRow("an unclosed bracket") << QStringList{"a", "[::1", "lock"} << "\"[::1\" is not a host";
        // --timeout takes only whole numbers from 1 to 3600, and the message quotes the word
        // given.
        const QString timeoutRange = "--timeout must be a whole number from 1 to 3600, not ";
        QTest::newRow("no time at all") << QStringList{"--timeout", "0", "a", "lock"} << timeoutRange + "\"0\"";
        QTest::newRow("more than an hour")
            << QStringList{"--timeout", "3601", "a", "lock"} << timeoutRange + "\"3601\"";
        QTest::newRow("a fraction of a second")
            << QStringList{"--timeout", "2.5", "a", "lock"} << timeoutRange + "\"2.5\"";
        QTest::newRow("milliseconds meant") << QStringList{"--timeout", "5000ms", "a", "lock"} << timeoutRange;
        QTest::newRow("a negative time") << QStringList{"--timeout", "-1", "a", "lock"} << timeoutRange;
        QTest::newRow("no value") << QStringList{"--timeout"} << "Missing value after '--timeout'";
        QTest::newRow("no parallel") << QStringList{"--parallel", "0", "a", "lock"} << "--parallel must be";
        const QString mac = QStringLiteral("3c:52:82:aa:bb:cc");
        // wake takes MAC addresses only, and no host may come before it.
        QTest::newRow("wake after a host")
            << QStringList{"a", "wake", mac} << "wake takes MAC addresses, not hosts (\"a\")";
        QTest::newRow("wake of nothing") << QStringList{"wake"} << "wake: give MAC addresses";
        QTest::newRow("an option after wake")
            << QStringList{"wake", "--broadcast", "10.0.0.255"} << "options go before wake";
        // With wake, --wait counts seconds, from 0 to 3600.
        QTest::newRow("a wake of more than an hour")
            << QStringList{"--wait", "3601", "wake", mac}
            << "--wait (seconds, with wake) must be a whole number from 0 to 3600";
        QTest::newRow("an IPv6 broadcast")
            << QStringList{"--broadcast", "ff02::1", "wake", mac} << "--broadcast: \"ff02::1\" is not an IPv4 address";
        // --broadcast is refused with a command, as --write-hosts is without --scan (298) and
        // --ssh is with wake or --scan (302, 304).
        QTest::newRow("a broadcast for a command")
            << QStringList{"--broadcast", "10.0.0.255", "a", "lock"} << "--broadcast is for wake only";
        QTest::newRow("Wake-on-LAN port 0")
            << QStringList{"--wol-port", "0", "wake", mac} << "--wol-port: \"0\" is not a port number";
        QTest::newRow("a SecureOn password that is none")
            << QStringList{"--secureon", "secret", "wake", mac} << "--secureon: \"secret\" is not a SecureOn password";
        QTest::newRow("a hosts file to write without a scan")
            << QStringList{"--write-hosts", "x", "a", "lock"} << "--write-hosts is for --scan only";
        QTest::newRow("a scan with a command")
            << QStringList{"--scan", "10.0.0.0/24", "a", "lock"} << "--scan takes no hosts, --hosts or command";
        QTest::newRow("a wake through ssh")
            << QStringList{"--ssh", "lab-07", "wake", mac} << "--ssh is for sending a command only";
        QTest::newRow("a scan through ssh")
            << QStringList{"--ssh", "lab-07", "--scan", "10.0.0.0/24"} << "--ssh is for sending a command only";
        QTest::newRow("a scan of a name") << QStringList{"--scan", "lab"} << "--scan: \"lab\" is not an IPv4 subnet";
        // The hosts-file refusal names the path that could not be read.
        QTest::newRow("a hosts file that is not there")
            << QStringList{"--hosts", "/no/such/hosts", "lock"} << "--hosts: /no/such/hosts";
    }
    void badArgumentsAreRefusedWithAReason() {
        QFETCH(QStringList, arguments);
        QFETCH(QString, reason);
        QString message;
        try {
            SendRequest::parse(QStringList{"tarnveil-send"} + arguments, hungarianSettings());
        } catch (const Exception& error) {
            message = error.message();
        }
        // The reason only has to appear somewhere in the message, and on failure the whole message
        // is printed.
        QVERIFY2(message.contains(reason), qPrintable(message));
    }
};

QTEST_GUILESS_MAIN(TestSendRequest)
#include "tst_sendrequest.moc"
