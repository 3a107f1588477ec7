#include "link/ActionNames.h"
#include "platform/Errors.h"
#include "server/ActionConfig.h"
#include "server/ActionRunner.h"
#include "server/ServerLog.h"
#include "server/ServerOptions.h"
#include "server/SystemClock.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using Commands::Action;

namespace {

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
    SystemClock clock;
    QBuffer buffer;
    ServerLog log{buffer, clock};
    ActionRunner runner;

    Runner(std::optional<ActionConfig> config, bool execute)
        : runner(std::move(config), execute, log) {
        buffer.open(QIODevice::WriteOnly);
    }
    QString logText() const { return QString::fromUtf8(buffer.data()); }
};

} // namespace

class TestServerSetup : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void defaultsAreLoopbackAndDryRun() {
        const ServerOptions options = ServerOptions::parse({"tarnveil-server"});
        QCOMPARE(options.listenAddress, QHostAddress(QHostAddress::LocalHost));
        QCOMPARE(options.port, quint16(38100));
        QVERIFY(options.allowedPeers.isEmpty());
        QVERIFY(!options.execute);
    }

    void options_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("error"); // a part of the message; empty when the options are accepted
        QTest::addColumn<int>("allowed");
        QTest::newRow("all addresses need an allow-list") << QStringList{"--listen", "0.0.0.0"} << "--allow" << 0;
        QTest::newRow("so does a LAN address") << QStringList{"--listen", "192.168.1.2"} << "--allow" << 0;
        QTest::newRow("all addresses with an allow-list")
            << QStringList{"--listen", "0.0.0.0", "--allow", "192.168.1.10,192.168.1.11"} << "" << 2;
        QTest::newRow("subnets, repeated option")
            << QStringList{"--listen", "::", "--allow", "10.0.0.0/8", "--allow", "fd00::/8"} << "" << 2;
        QTest::newRow("IPv6 loopback needs none") << QStringList{"--listen", "::1"} << "" << 0;
        QTest::newRow("allow-list on loopback") << QStringList{"--allow", "127.0.0.2"} << "" << 1;
        QTest::newRow("not an address") << QStringList{"--allow", "192.168.1.300"} << "192.168.1.300" << 0;
        QTest::newRow("host names are not trusted") << QStringList{"--allow", "example.com"} << "example.com" << 0;
        QTest::newRow("bad port") << QStringList{"--port", "70000"} << "--port" << 0;
        QTest::newRow("execute needs a configuration") << QStringList{"--execute"} << "--config" << 0;
        QTest::newRow("unknown locale") << QStringList{"--locale", "xx_nowhere"} << "--locale" << 0;
        QTest::newRow("unknown option") << QStringList{"--shell"} << "shell" << 0;
        QTest::newRow("stray argument") << QStringList{"poweroff"} << "poweroff" << 0;
    }
    void options() {
        QFETCH(QStringList, arguments);
        QFETCH(QString, error);
        QFETCH(int, allowed);
        ServerOptions options;
        const QString message =
            errorOf([&] { options = ServerOptions::parse(QStringList{"tarnveil-server"} + arguments); });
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
        QTest::newRow("program and arguments")
            << "poweroff = systemctl poweroff" << QStringList{"systemctl", "poweroff"} << "";
        QTest::newRow("comments, blank lines, case of names")
            << "# the desktop\n\n; old style\r\n  PowerOff=systemctl  poweroff  \r\n"
            << QStringList{"systemctl", "poweroff"} << "";
        QTest::newRow("quotes keep blanks")
            << "poweroff = /opt/my tools/off \"a b\"" << QStringList{"/opt/my", "tools/off", "a b"} << "";
        QTest::newRow("no shell: metacharacters are plain arguments")
            << "poweroff = systemctl poweroff; rm -rf ~ | $(id) > x"
            << QStringList{"systemctl", "poweroff;", "rm", "-rf", "~", "|", "$(id)", ">", "x"} << "";
        QTest::newRow("unknown action") << "\n\npower-off = systemctl poweroff" << QStringList{}
                                        << "actions.conf:3: unknown action";
        QTest::newRow("no equals sign") << "poweroff systemctl poweroff" << QStringList{} << "actions.conf:1: expected";
        QTest::newRow("no command") << "poweroff = " << QStringList{} << "has no command";
        QTest::newRow("given twice") << "poweroff = a\npoweroff = b" << QStringList{}
                                     << "actions.conf:2: \"poweroff\" is given twice";
    }
    void configuration() {
        QFETCH(QString, text);
        QFETCH(QStringList, poweroff);
        QFETCH(QString, error);
        std::optional<ActionConfig> config;
        const QString message = errorOf([&] { config = ActionConfig::parse(text, "actions.conf"); });
        QVERIFY2(error.isEmpty() ? message.isEmpty() : message.contains(error), qPrintable(message));
        if (config) {
            QCOMPARE(config->command(Action::PowerOff), poweroff);
            QCOMPARE(config->command(Action::ShutDown), QStringList());
        }
    }

    // The packaged service runs this file as is: the power actions through logind, and nothing that needs a
    // desktop session, which the service does not have.
    void theShippedExampleConfigurationGivesOnlyThePowerActions() {
        const ActionConfig config = ActionConfig::load(TARNVEIL_EXAMPLE_CONFIG);
        const QHash<Action, QStringList> expected{{Action::PowerOff, {"systemctl", "poweroff"}},
                                                  {Action::ShutDown, {"systemctl", "poweroff"}},
                                                  {Action::Restart, {"systemctl", "reboot"}},
                                                  {Action::Standby, {"systemctl", "suspend"}},
                                                  {Action::Hibernate, {"systemctl", "hibernate"}}};
        for (int code = 0; code <= 17; ++code) {
            const auto action = static_cast<Action>(code);
            QVERIFY2(config.command(action) == expected.value(action), qPrintable(Commands::actionName(action)));
        }
    }

    void aDryRunOnlySaysWhatItWouldDo() {
        Runner withoutConfig(std::nullopt, false);
        QCOMPARE(withoutConfig.runner.run(Action::PowerOff), "dry run: would power off");
        QCOMPARE(withoutConfig.runner.run(Action::CloseTray), "dry run: would close the disc tray");

        QTemporaryDir directory;
        const QString marker = directory.filePath("ran");
        Runner withConfig(ActionConfig::parse("poweroff = touch " + marker, "test"), false);
        QCOMPARE(withConfig.runner.run(Action::PowerOff), "dry run: would power off");
        QVERIFY(withConfig.logText().contains("would run touch " + marker));
    }

    void executingRunsTheConfiguredArgumentListWithoutAShell() {
        QTemporaryDir directory;
        // Were a shell involved, ";" would end the command and "$(...)" would run.
        const QString literalName = directory.filePath("a b;c $(touch x)");
        const QString config = QString("poweroff = touch \"%1\"\nlock = /no/such/program").arg(literalName);
        Runner runner(ActionConfig::parse(config, "test"), true);

        QCOMPARE(runner.runner.run(Action::PowerOff), "started: power off");
        QTRY_VERIFY(QFile::exists(literalName));
        QCOMPARE(QDir(directory.path()).entryList(QDir::Files), QStringList{"a b;c $(touch x)"});

        QCOMPARE(runner.runner.run(Action::Lock), "Error: could not start the command to lock the session.");
        QCOMPARE(runner.runner.run(Action::Hibernate), "Error: \"hibernate\" is not configured on this server.");
    }
};

QTEST_GUILESS_MAIN(TestServerSetup)
#include "tst_serversetup.moc"
