/*
 * Tests the server's setup in-process: option parsing through ServerOptions::parse, reading the
 * action configuration through ActionConfig::parse and ActionConfig::load, and what ActionRunner
 * answers and logs in dry-run and execute mode. Failures arrive as thrown Exception objects.
 * errorOf turns each one into its message, so a data row can name a fragment of the expected
 * error, with an empty fragment meaning success. Runner wires a clock and an in-memory buffer into
 * a ServerLog for ActionRunner, so a test can read the log back. The file-reading rows share
 * m_files, whose pipe, link and sized files are made in the _data slot and read in the test slot.
 */
#include "platform/Errors.h"
#include "platform/SystemClock.h"
#include "protocol/ActionNames.h"
#include "protocol/CompanionProtocol.h"
#include "server/ActionConfig.h"
#include "server/ActionRunner.h"
#include "server/ServerLog.h"
#include "server/ServerOptions.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

#include "support/CodePageOptions.h"

using Commands::Action;

namespace {

// Returns the message of an Exception thrown by step, or an empty string when step returns
// normally; an exception of any other type is not caught and ends the test.
QString errorOf(const std::function<void()>& step) {
    try {
        step();
    } catch (const Exception& error) {
        return error.message();
    }
    return {};
}

// A runner that logs into memory.
struct Runner {
    // Members are built in declaration order: clock and buffer first, then bufferOpen opens the
    // buffer, then log takes both, and runner, declared last, is built after log exists.
    SystemClock clock;
    QBuffer buffer;
    bool bufferOpen = buffer.open(QIODevice::WriteOnly); // before the runner, which may log as it is made
    ServerLog log{buffer, clock};
    ActionRunner runner;

    // A nullopt config means no configuration at all; execute picks between starting commands and
    // a dry run.
    Runner(std::optional<ActionConfig> config, bool execute)
        : runner(std::move(config), execute, log) {}
    // buffer.data() holds everything written so far, whatever the write position, so each call
    // sees the whole log.
    QString logText() const { return QString::fromUtf8(buffer.data()); }
};

} // namespace

// Qt Test runs each private slot as a test; a slot ending in _data fills the rows for the slot of
// the same name, which QFETCH reads column by column.
class TestServerSetup : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Only the program name gives the defaults: loopback, port 38100, an empty allow-list, a dry
    // run, an idle timeout count of 60 and the group "tarnveil". The last two checks show that
    // each option changes its own field.
    void defaultsAreLoopbackAndDryRun() {
        const ServerOptions options = ServerOptions::parse({"tarnveil-server"});
        QCOMPARE(options.listenAddress, QHostAddress(QHostAddress::LocalHost));
        QCOMPARE(options.port, quint16(38100));
        QVERIFY(options.allowedPeers.isEmpty());
        QVERIFY(!options.execute);
        QCOMPARE(options.idleTimeout.count(), 60);
        QCOMPARE(options.localGroup, "tarnveil");
        QCOMPARE(ServerOptions::parse({"tarnveil-server", "--idle-timeout", "5"}).idleTimeout.count(), 5);
        QCOMPARE(ServerOptions::parse({"tarnveil-server", "--local-group", "wheel"}).localGroup, "wheel");
    }

    // Nothing changes for an existing installation: no warning, and nobody at the computer can postpone or cancel.
    void warningsAreOffUnlessAskedFor() {
        const ServerOptions defaults = ServerOptions::parse({"tarnveil-server"});
        QCOMPARE(defaults.warnSeconds, 0);
        QVERIFY(!defaults.allowPostpone);
        QVERIFY(!defaults.allowCancel);
        QCOMPARE(defaults.maxPostpones, 3);
        QCOMPARE(defaults.notifySocket, "/run/tarnveil/notify.sock");
        // --allow-cancel sets only allowCancel; allowPostpone stays off because it was not given.
        const ServerOptions asked = ServerOptions::parse(
            {"tarnveil-server", "--warn-seconds", "60", "--allow-cancel", "--notify-socket", "/tmp/n.sock"});
        QCOMPARE(asked.warnSeconds, 60);
        QVERIFY(!asked.allowPostpone);
        QVERIFY(asked.allowCancel);
        QCOMPARE(asked.notifySocket, "/tmp/n.sock");
        // A limit of 0 is accepted, so postponing can be allowed with no postpone left to use.
        QCOMPARE(ServerOptions::parse(
                     {"tarnveil-server", "--warn-seconds", "60", "--allow-postpone", "--max-postpones", "0"})
                     .maxPostpones,
                 0);
    }

    // --locale sets the clients' code page too, as Windows gives it to that locale; --codepage overrides it.
    void theCodePageFollowsTheLocale_data() { codePageOptionRows(); }
    void theCodePageFollowsTheLocale() {
        QFETCH(QStringList, options);
        QFETCH(int, codePage);
        // The rows come from the shared codePageOptionRows, each with the options and the code
        // page they should yield.
        QCOMPARE(ServerOptions::parse(QStringList{"tarnveil-server"} + options).codePage, codePage);
    }

    // allowed is the expected size of allowedPeers. A comma list of two addresses counts 2, and so
    // do two --allow options with one subnet each. Any listen address other than a loopback one
    // needs an allow-list.
    void options_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("error"); // a part of the message; empty when the options are accepted
        QTest::addColumn<int>("allowed");
        const auto row = [](const char* tag, const QStringList& arguments, const QString& error, int allowed) {
            QTest::newRow(tag) << arguments << error << allowed;
        };
        row("all addresses need an allow-list", {"--listen", "0.0.0.0"}, "--allow", 0);
        row("so does a LAN address", {"--listen", "192.168.1.2"}, "--allow", 0);
        row("all addresses with an allow-list", {"--listen", "0.0.0.0", "--allow", "192.168.1.10,192.168.1.11"}, "", 2);
        row("subnets, repeated option", {"--listen", "::", "--allow", "10.0.0.0/8", "--allow", "fd00::/8"}, "", 2);
        row("IPv6 loopback needs none", {"--listen", "::1"}, "", 0);
        row("allow-list on loopback", {"--allow", "127.0.0.2"}, "", 1);
        row("not an address", {"--allow", "192.168.1.300"}, "192.168.1.300", 0);
        row("host names are not trusted", {"--allow", "example.com"}, "example.com", 0);
        row("bad port", {"--port", "70000"}, "--port", 0);
        row("no local group", {"--local-group", ""}, "--local-group", 0);
        row("execute needs a configuration", {"--execute"}, "--config", 0);
        row("unknown locale", {"--locale", "xx_nowhere"}, "--locale", 0);
        // One row for each value from refusedCodePages, each expecting a message that quotes that
        // value.
        for (const QString& value : refusedCodePages())
            QTest::addRow("code page \"%s\"", qPrintable(value))
                << QStringList{"--codepage", value} << "--codepage: \"" + value + "\" is not a Windows ANSI code page"
                << 0;
        row("no idle timeout", {"--idle-timeout", "0"}, "--idle-timeout", 0);
        row("idle timeout in words", {"--idle-timeout", "1m"}, "--idle-timeout", 0);
        row("idle timeout over a day", {"--idle-timeout", "86401"}, "--idle-timeout", 0);
        // The bounds are inclusive: 3600 seconds of warning passes and 3601 fails, just as 99
        // postpones pass and 100 fail.
        row("warning of an hour", {"--warn-seconds", "3600", "--allow-postpone"}, "", 0);
        row("warning over an hour", {"--warn-seconds", "3601"}, "--warn-seconds", 0);
        row("negative warning", {"--warn-seconds", "-5"}, "--warn-seconds", 0);
        row("postponing without a warning", {"--allow-postpone"}, "need --warn-seconds", 0);
        row("cancelling without a warning", {"--warn-seconds", "0", "--allow-cancel"}, "need --warn-seconds", 0);
        row("99 postpones", {"--warn-seconds", "60", "--allow-postpone", "--max-postpones", "99"}, "", 0);
        row("100 postpones", {"--warn-seconds", "60", "--allow-postpone", "--max-postpones", "100"}, "--max-postpones",
            0);
        row("postpones in words", {"--warn-seconds", "60", "--allow-postpone", "--max-postpones", "three"},
            "--max-postpones", 0);
        row("a postpone limit without postponing", {"--warn-seconds", "60", "--max-postpones", "2"},
            "--max-postpones needs --allow-postpone", 0);
        row("no socket path", {"--notify-socket", ""}, "--notify-socket", 0);
        row("no state folder", {"--state-dir", ""}, "--state-dir", 0);
        row("unknown option", {"--shell"}, "shell", 0);
        row("stray argument", {"poweroff"}, "poweroff", 0);
    }
    void options() {
        QFETCH(QStringList, arguments);
        QFETCH(QString, error);
        QFETCH(int, allowed);
        // Stays default-constructed when parse throws, because the assignment inside the lambda
        // never happens.
        ServerOptions options;
        const QString message =
            errorOf([&] { options = ServerOptions::parse(QStringList{"tarnveil-server"} + arguments); });
        // Only accepted options are inspected further; for refused ones the message fragment is
        // all that is checked.
        if (error.isEmpty()) {
            QCOMPARE(message, QString());
            QCOMPARE(options.allowedPeers.size(), allowed);
        } else {
            QVERIFY2(message.contains(error), qPrintable(message));
        }
    }

    void configuration_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("poweroff");
        QTest::addColumn<QString>("error");
        const auto row = [](const char* tag, const QString& text, const QStringList& poweroff, const QString& error) {
            QTest::newRow(tag) << text << poweroff << error;
        };
        // poweroff is the expected argument list for that action: the value is split on blanks
        // into program and arguments.
        row("program and arguments", "poweroff = systemctl poweroff", {"systemctl", "poweroff"}, "");
        // Lines starting with # or ; are comments, blank lines are skipped, CRLF endings are
        // taken, names ignore case and runs of blanks collapse.
        const QString commented = "# the desktop\n\n; old style\r\n  PowerOff=systemctl  poweroff  \r\n";
        row("comments, blank lines, case of names", commented, {"systemctl", "poweroff"}, "");
        row("quotes keep blanks", "poweroff = /opt/my tools/off \"a b\"", {"/opt/my", "tools/off", "a b"}, "");
        const QString shellLine = "poweroff = systemctl poweroff; rm -rf ~ | $(id) > x";
        const QStringList plainArguments = {"systemctl", "poweroff;", "rm", "-rf", "~", "|", "$(id)", ">", "x"};
        row("no shell: metacharacters are plain arguments", shellLine, plainArguments, "");
        row("unknown action", "\n\npower-off = systemctl poweroff", {}, "actions.conf:3: unknown action");
        row("no equals sign", "poweroff systemctl poweroff", {}, "actions.conf:1: expected");
        row("no command", "poweroff = ", {}, "has no command");
        row("given twice", "poweroff = a\npoweroff = b", {}, "actions.conf:2: \"poweroff\" is given twice");
    }
    void configuration() {
        QFETCH(QString, text);
        QFETCH(QStringList, poweroff);
        QFETCH(QString, error);
        std::optional<ActionConfig> config;
        const QString message = errorOf([&] { config = ActionConfig::parse(text, "actions.conf"); });
        QVERIFY2(error.isEmpty() ? message.isEmpty() : message.contains(error), qPrintable(message));
        // config is set only when parse returned; ShutDown is never given in these rows, so its
        // command must be an empty list.
        if (config) {
            QCOMPARE(config->command(Action::PowerOff), poweroff);
            QCOMPARE(config->command(Action::ShutDown), QStringList());
        }
    }

    // Only a regular file is read, and only up to a limit: a device, a pipe or a huge file would never end.
    void theConfigurationIsReadOnlyFromARegularFileOfLimitedSize_data() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("error"); // a part of the message; empty when the file is read
        // Writes "#", then size-2 x's, then a newline, a comment of exactly size bytes; with
        // maxFileBytes + 1 it is one byte over the limit. The name is returned even if the file
        // could not be opened.
        const auto commentFile = [&](const QString& name, qint64 size) {
            QFile file(m_files.filePath(name));
            if (file.open(QIODevice::WriteOnly))
                file.write("#" + QByteArray(size - 2, 'x') + "\n");
            return file.fileName();
        };
        const QString pipe = m_files.filePath("pipe.conf");
        const QString link = m_files.filePath("link.conf");
        // The && skips the link when mkfifo fails; a failed QVERIFY in a _data slot stops this
        // test before any row runs.
        const bool made = ::mkfifo(QFile::encodeName(pipe).constData(), 0600) == 0 && QFile::link("/dev/zero", link);
        QVERIFY(made);
        QTest::newRow("endless device") << "/dev/zero"
                                        << "/dev/zero: not a regular file";
        QTest::newRow("link to a device") << link << "link.conf: not a regular file";
        QTest::newRow("pipe without a writer") << pipe << "pipe.conf: not a regular file";
        QTest::newRow("directory") << m_files.path() << "not a regular file";
        QTest::newRow("missing") << m_files.filePath("none.conf") << "none.conf: no such file";
        // The expected message names 1048576, so the row passes only while maxFileBytes equals
        // that number.
        QTest::newRow("one byte too large")
            << commentFile("large.conf", ActionConfig::maxFileBytes + 1) << "large.conf: larger than 1048576 bytes";
        QTest::newRow("as large as allowed") << commentFile("full.conf", ActionConfig::maxFileBytes) << "";
    }
    void theConfigurationIsReadOnlyFromARegularFileOfLimitedSize() {
        QFETCH(QString, path);
        QFETCH(QString, error);
        // The loaded configuration is discarded: only whether load throws, and with what message,
        // matters here.
        const QString message = errorOf([&] { ActionConfig::load(path); });
        QVERIFY2(error.isEmpty() ? message.isEmpty() : message.contains(error), qPrintable(message));
    }

    // "session" hands an action to the companion of the session at the computer; only an action on a session may have
    // it, and only log off may end the session through logind as a last resort.
    void sessionValues_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("inSession");
        QTest::addColumn<bool>("terminate");
        QTest::addColumn<QString>("error"); // a part of the message; empty when the file is read
        QTest::newRow("lock") << "lock = session" << true << false << "";
        // Blanks around the comma are accepted.
        QTest::newRow("log off, terminate as last resort")
            << "logoff = session , terminate-if-no-session-manager" << true << true << "";
        QTest::newRow("a power action") << "poweroff = session" << false << false
                                        << "\"poweroff\" acts on the whole computer, not on a session";
        QTest::newRow("terminate for another action")
            << "lock = session, terminate-if-no-session-manager" << false << false << "expected \"session\" alone";
        QTest::newRow("an unknown choice") << "logoff = session, force" << false << false
                                           << "expected \"session\" or \"session, terminate-if-no-session-manager\"";
        // "session" followed by anything else is refused rather than run as a program called
        // session.
        QTest::newRow("a program named session")
            << "lock = session --now" << false << false << "expected \"session\" alone";
        QTest::newRow("given twice") << "lock = session\nlock = xdg-screensaver lock" << false << false
                                     << "actions.conf:2: \"lock\" is given twice";
        // A command line for lock gives an ordinary command, so inSession is false for it.
        QTest::newRow("a command for a session action stays a command")
            << "lock = loginctl lock-session" << false << false << "";
    }
    void sessionValues() {
        QFETCH(QString, text);
        QFETCH(bool, inSession);
        QFETCH(bool, terminate);
        QFETCH(QString, error);
        std::optional<ActionConfig> config;
        const QString message = errorOf([&] { config = ActionConfig::parse(text, "actions.conf"); });
        QVERIFY2(error.isEmpty() ? message.isEmpty() : message.contains(error), qPrintable(message));
        if (!config)
            return;
        // The action name is the text before the first '='; the row with two lines never gets here
        // because its parse throws.
        const std::optional<Action> action = Commands::actionFromName(text.section(u'=', 0, 0).trimmed());
        QVERIFY(action);
        QCOMPARE(config->inSession(*action), inSession);
        QCOMPARE(config->terminateAsLastResort(), terminate);
        // A session action carries no command, yet isConfigured still reports it as configured.
        QCOMPARE(config->command(*action).isEmpty(), inSession);
        QVERIFY(config->isConfigured(*action));
    }

    // The packaged service runs this file as is: the power actions through logind, and each action on the desktop
    // session of the person at the computer through that session's companion; nothing else.
    void theShippedExampleConfigurationGivesThePowerAndTheSessionActions() {
        // The path comes from the TARNVEIL_EXAMPLE_CONFIG macro given to the build.
        const ActionConfig config = ActionConfig::load(TARNVEIL_EXAMPLE_CONFIG);
        const QHash<Action, QStringList> expected{{Action::PowerOff, {"systemctl", "poweroff"}},
                                                  {Action::ShutDown, {"systemctl", "poweroff"}},
                                                  {Action::Restart, {"systemctl", "reboot"}},
                                                  {Action::Standby, {"systemctl", "suspend"}},
                                                  {Action::Hibernate, {"systemctl", "hibernate"}}};
        // Every action code from 0 to lastActionCode is checked. expected.value gives an empty
        // list for actions missing from the hash, so no other action may have a command, and each
        // one's inSession must match Companion::runsInSession.
        for (int code = 0; code <= Commands::lastActionCode; ++code) {
            const auto action = static_cast<Action>(code);
            QVERIFY2(config.command(action) == expected.value(action), qPrintable(Commands::actionName(action)));
            QVERIFY2(config.inSession(action) == Companion::runsInSession(action),
                     qPrintable(Commands::actionName(action)));
        }
        QVERIFY(!config.isConfigured(Action::ShutDownMenu) && !config.isConfigured(Action::Emergency));
        // The session's programs are asked to save; logind's ending of the session is a choice of one's own.
        QVERIFY(!config.terminateAsLastResort());
    }

    void aDryRunOnlySaysWhatItWouldDo() {
        // Without a configuration the runner only describes the action, even for one such as
        // CloseTray.
        Runner withoutConfig(std::nullopt, false);
        QCOMPARE(withoutConfig.runner.run(Action::PowerOff), "dry run: would power off");
        QCOMPARE(withoutConfig.runner.run(Action::CloseTray), "dry run: would close the disc tray");

        QTemporaryDir directory;
        const QString marker = directory.filePath("ran");
        // Building the runner with a configuration logs what poweroff would run, before any action
        // is asked for.
        Runner withConfig(ActionConfig::parse("poweroff = touch " + marker, "test"), false);
        // Said once, so that a repeated action leaves one log line to count.
        QVERIFY(withConfig.logText().contains("dry run: poweroff would run touch " + marker));
        const QString logged = withConfig.logText();
        // Running the action afterwards adds nothing to the log, as the unchanged text shows.
        QCOMPARE(withConfig.runner.run(Action::PowerOff), "dry run: would power off");
        QCOMPARE(withConfig.logText(), logged);
    }

    void executingRunsTheConfiguredArgumentListWithoutAShell() {
        QTemporaryDir directory;
        // Were a shell involved, ";" would end the command and "$(...)" would run.
        const QString literalName = directory.filePath("a b;c $(touch x)");
        // lock names a program that does not exist, and hibernate is left unconfigured, to reach
        // both error answers.
        const QString config = QString("poweroff = touch \"%1\"\nlock = /no/such/program").arg(literalName);
        Runner runner(ActionConfig::parse(config, "test"), true);

        QCOMPARE(runner.runner.run(Action::PowerOff), "started: power off");
        QTRY_VERIFY(QFile::exists(literalName));
        // Exactly one file, with the whole name as written: no file x was created and the name was
        // not cut at the blank or the semicolon.
        QCOMPARE(QDir(directory.path()).entryList(QDir::Files), QStringList{"a b;c $(touch x)"});

        // A command that cannot start is reported in the returned text, not thrown.
        QCOMPARE(runner.runner.run(Action::Lock), "Error: could not start the command to lock the session.");
        QCOMPARE(runner.runner.run(Action::Hibernate), "Error: \"hibernate\" is not configured on this server.");
    }

private:
    // Lives as long as the test object, so files made in a _data slot still exist when the
    // matching test slot reads them.
    QTemporaryDir m_files;
};

// Builds main on a QCoreApplication with no GUI; the .moc include gives the meta-object code for
// the Q_OBJECT class declared in this .cpp.
QTEST_GUILESS_MAIN(TestServerSetup)
#include "tst_serversetup.moc"
