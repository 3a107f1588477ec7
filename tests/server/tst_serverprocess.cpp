#include "ServerProcess.h"
#include "support/TestFiles.h"

#include <QFile>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace {

QStringList sendTo(const ServerProcess& server, const QStringList& command) {
    return QStringList{"--port", QString::number(server.port()), "--locale", "en_US", "127.0.0.1"} + command;
}

// A loopback port on which nothing listens.
quint16 closedPort() {
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

} // namespace

class TestServerProcess : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() {
        m_server = std::make_unique<ServerProcess>(QStringList{"--locale", "en_US"});
        QVERIFY(m_server->isListening());
    }
    void cleanupTestCase() { m_server.reset(); }

    // The rows run in order against one server, whose pending schedule they share.
    void theSenderPrintsTheAnswer_data() {
        QTest::addColumn<QStringList>("command");
        QTest::addColumn<QString>("answer"); // the start of it
        QTest::addColumn<int>("exitCode");
        const auto row = [](const char* tag, const QStringList& command, const QString& answer, int exitCode) {
            QTest::newRow(tag) << command << answer << exitCode;
        };
        row("action by name", {"poweroff"}, "dry run: would power off\n", 0);
        row("action by code", {"14"}, "dry run: would switch the monitor on\n", 0);
        row("nothing to cancel", {"cancel"}, "Nothing to cancel.\n", 0);
        row("countdown", {"in", "0", "30", "0"}, "Shut-down scheduled for ", 0);
        const QString replacedFor = "Replaced the pending schedule: shut-down scheduled for ";
        row("in the future", {"at", "2099-12-24", "6:05", "PM"}, replacedFor + "12/24/2099 6:05:00 PM", 0);
        row("in the past", {"at", "2001-01-01", "10:00"}, "Error: 1/1/2001 10:00:00 AM is in the past", 1);
        const QString noSuchFile = "Error: \"/no/such file\" does not exist";
        row("a file that is not there", {"when-gone", "/no/such file", "5"}, noSuchFile, 1);
        row("cancelled", {"cancel"}, "Shut-down cancelled.\n", 0);
    }
    void theSenderPrintsTheAnswer() {
        QFETCH(QStringList, command);
        QFETCH(QString, answer);
        QFETCH(int, exitCode);
        const SendResult result = runSend(sendTo(*m_server, command));
        QVERIFY2(result.out.startsWith(answer), qPrintable(result.out + result.err));
        QCOMPARE(result.exitCode, exitCode);
    }

    void theSenderExplainsFailures_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("message");
        QTest::addColumn<int>("exitCode");
        const auto row = [](const char* tag, const QStringList& arguments, const QString& message, int exitCode) {
            QTest::newRow(tag) << arguments << message << exitCode;
        };
        const QString closed = QString::number(closedPort());
        row("connection refused", {"--port", closed, "127.0.0.1", "poweroff"}, "connection refused", 3);
        row("unknown host", {"no-such-host.invalid", "poweroff"}, "unknown host \"no-such-host.invalid\"", 3);
        row("bad arguments", {"127.0.0.1", "explode"}, "unknown command \"explode\"", 2);
        row("a path that would end its block early",
            {"--port", closed, "127.0.0.1", "when-gone", "/etc/passwd STOP_3 0", "5"}, "holds the word STOP_3", 2);
    }
    void theSenderExplainsFailures() {
        QFETCH(QStringList, arguments);
        QFETCH(QString, message);
        QFETCH(int, exitCode);
        const SendResult result = runSend(arguments);
        QCOMPARE(result.exitCode, exitCode);
        QVERIFY2(result.err.startsWith("tarnveil-send: ") && result.err.contains(message), qPrintable(result.err));
        QCOMPARE(result.err.count('\n'), 1);
    }

    // Text goes over the wire in the code page of --locale, as a client's under that locale would, or of --codepage:
    // a Korean path and the Korean words of a time reach a Korean server, and its reply comes back, intact. Both
    // programs run in the C locale, whose own code page (1250) carries no Korean.
    void textTravelsInTheLocalesCodePage_data() {
        QTest::addColumn<QStringList>("serverOptions");
        QTest::addColumn<QStringList>("sendOptions");
        QTest::addColumn<QString>("command"); // "path": when-gone a Korean path; "time": at a time in the evening
        QTest::addColumn<QString>("out");     // the start of it; "%1": the path
        QTest::addColumn<QString>("err");     // a part of it
        QTest::addColumn<int>("exitCode");
        const auto row = [](const char* tag, const QStringList& serverOptions, const QStringList& sendOptions,
                            const QString& command, const QString& out, const QString& err, int exitCode) {
            QTest::newRow(tag) << serverOptions << sendOptions << command << out << err << exitCode;
        };
        const QStringList korean = {"--locale", "ko_KR"};
        const QString watched = "Shut-down scheduled when \"%1\" no longer exists, checked every 5 min.\n";
        row("a Korean path", korean, korean, "path", watched, "", 0);
        row("a Korean time", korean, korean, "time", "Shut-down scheduled for 2099. 12. 24. 오후 6:05:00 (in ", "", 0);
        row("--codepage on both sides", {"--locale", "en_US", "--codepage", "949"}, {"--codepage", "949"}, "path",
            watched, "", 0);
        // The server reads the bytes of code page 949 in 1250: another path, which does not exist.
        row("the server's --codepage overrides its locale", {"--locale", "ko_KR", "--codepage", "1250"}, korean, "path",
            "Error: \"", "", 1);
        row("the sender's --codepage overrides its locale", korean, {"--locale", "ko_KR", "--codepage", "1252"}, "path",
            "", "code page 1252 cannot carry", 2);
        row("no --locale: the system's code page", korean, {}, "path", "", "code page 1250 cannot carry", 2);
    }
    void textTravelsInTheLocalesCodePage() {
        QFETCH(QStringList, serverOptions);
        QFETCH(QStringList, sendOptions);
        QFETCH(QString, command);
        QFETCH(QString, out);
        QFETCH(QString, err);
        QFETCH(int, exitCode);
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        for (const char* name : {"TARNVEIL_CODEPAGE", "LANGUAGE", "LC_MESSAGES", "LC_CTYPE", "LC_TIME"})
            environment.remove(name);
        environment.insert("LANG", "C");
        environment.insert("LC_ALL", "C");
        QTemporaryDir directory;
        const QString path = directory.filePath("한국어 파일");
        QVERIFY(writeFileBytes(path, {}));
        ServerProcess server(serverOptions, environment);
        QVERIFY2(server.isListening(), qPrintable(server.output()));
        const QStringList words =
            command == "path" ? QStringList{"when-gone", path, "5"} : QStringList{"at", "2099-12-24", "18:05"};
        const SendResult result = runSend(QStringList{"--port", QString::number(server.port())} + sendOptions +
                                              QStringList{"127.0.0.1"} + words,
                                          environment);
        const QString expected = out.contains("%1") ? out.arg(path) : out;
        QVERIFY2(expected.isEmpty() ? result.out.isEmpty() : result.out.startsWith(expected),
                 qPrintable(result.out + result.err));
        QVERIFY2(result.err.contains(err), qPrintable(result.err));
        QCOMPARE(result.exitCode, exitCode);
    }

    void unsafeOrWrongOptionsKeepTheServerFromStarting_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("message");
        QTest::newRow("every address, no allow-list") << QStringList{"--listen", "0.0.0.0"} << "--allow";
        QTest::newRow("execute, no configuration") << QStringList{"--execute"} << "--config";
        QTest::newRow("missing configuration") << QStringList{"--config", "/no/such.conf"} << "/no/such.conf";
        QTest::newRow("endless configuration")
            << QStringList{"--config", "/dev/zero"} << "/dev/zero: not a regular file";
    }
    void unsafeOrWrongOptionsKeepTheServerFromStarting() {
        QFETCH(QStringList, arguments);
        QFETCH(QString, message);
        QProcess process;
        process.start(ServerProcess::binary(), arguments);
        QVERIFY(process.waitForFinished(10000));
        QCOMPARE(process.exitCode(), 2);
        const QString error = QString::fromUtf8(process.readAllStandardError());
        QVERIFY2(error.startsWith("tarnveil-server: ") && error.contains(message), qPrintable(error));
    }

    // "::" is every address, IPv4 included: an IPv4 peer arrives as ::ffff:a.b.c.d, and the allow-list knows it by its
    // IPv4 address. "0.0.0.0" and "::1" stay in their own family. A peer outside the allow-list is refused either way.
    void theListenAddressDecidesTheFamilies_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<bool>("ipv4Served");
        QTest::addColumn<bool>("ipv6Served");
        const auto row = [](const char* tag, const QStringList& arguments, bool ipv4Served, bool ipv6Served) {
            QTest::newRow(tag) << arguments << ipv4Served << ipv6Served;
        };
        row("every address", {"--listen", "::", "--allow", "127.0.0.1,::1"}, true, true);
        row("every address, IPv4 peer not allowed", {"--listen", "::", "--allow", "::1"}, false, true);
        row("every address, IPv6 peer not allowed", {"--listen", "::", "--allow", "127.0.0.0/8"}, true, false);
        row("every IPv4 address", {"--listen", "0.0.0.0", "--allow", "127.0.0.1,::1"}, true, false);
        row("IPv6 loopback", {"--listen", "::1"}, false, true);
    }
    void theListenAddressDecidesTheFamilies() {
        QFETCH(QStringList, arguments);
        QFETCH(bool, ipv4Served);
        QFETCH(bool, ipv6Served);
        ServerProcess server(arguments);
        QVERIFY2(server.isListening(), qPrintable(server.output()));
        // The log names the address as it was given: the dual-stack socket is no "0.0.0.0".
        QVERIFY2(server.output().contains(QString("listening on %1:%2,").arg(arguments[1]).arg(server.port())),
                 qPrintable(server.output()));
        for (const auto& [host, served] : {std::pair{QString("127.0.0.1"), ipv4Served}, {QString("::1"), ipv6Served}}) {
            const SendResult result = runSend({"--port", QString::number(server.port()), host, "cancel"});
            QVERIFY2(served ? result.out == "Nothing to cancel.\n" : result.exitCode == 3,
                     qPrintable(host + ": " + result.out + result.err));
        }
        // The allow-list refuses an IPv4 peer by its IPv4 address, whichever socket it came through.
        if (!ipv4Served && arguments.contains("::"))
            QTRY_VERIFY2(server.output().contains(" 127.0.0.1 refused: not on the allow-list"),
                         qPrintable(server.output()));
    }

    // A restart of the service (an upgrade of the package) keeps the pending shut-down: it is restored from the state
    // folder, logged, and can be cancelled as before.
    void aRestartKeepsThePendingShutDown() {
        QTemporaryDir state;
        QVERIFY(QFile::setPermissions(state.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        const QStringList arguments{"--locale", "en_US", "--state-dir", state.path()};
        auto before = std::make_unique<ServerProcess>(arguments);
        QVERIFY2(before->isListening(), qPrintable(before->output()));
        const SendResult scheduled = runSend(sendTo(*before, {"in", "1", "0", "0"}));
        QVERIFY2(scheduled.out.startsWith("Shut-down scheduled for "), qPrintable(scheduled.out + scheduled.err));
        const QString runAt = scheduled.out.section("Shut-down scheduled for ", 1).section(" (in", 0, 0);
        QCOMPARE(before->stop(), 0);
        QVERIFY2(
            before->output().contains(QString("the pending shut-down at %1 is kept for the next start").arg(runAt)),
            qPrintable(before->output()));
        before.reset();

        ServerProcess after(arguments);
        QVERIFY2(after.isListening(), qPrintable(after.output()));
        QVERIFY2(after.output().contains(
                     QString("restored the pending shut-down at %1 (set before the restart)").arg(runAt)),
                 qPrintable(after.output()));
        QCOMPARE(runSend(sendTo(after, {"cancel"})).out, "Shut-down cancelled.\n");
        QCOMPARE(after.stop(), 0);

        // Cancelled, nothing is kept: the next start has nothing to restore.
        ServerProcess again(arguments);
        QVERIFY2(again.isListening(), qPrintable(again.output()));
        QVERIFY2(again.output().contains("none was kept before this start"), qPrintable(again.output()));
        QCOMPARE(runSend(sendTo(again, {"cancel"})).out, "Nothing to cancel.\n");
    }

    // With --execute the configured argument lists run: for actions, and for the shut-down when it is due.
    void executingRunsTheConfiguredCommands() {
        QTemporaryDir directory;
        const QString config = directory.filePath("actions.conf");
        QVERIFY(writeFileBytes(config, QString("poweroff = touch \"%1\"\nshutdown = touch \"%2\"\n")
                                           .arg(directory.filePath("powered off"), directory.filePath("shut down"))
                                           .toUtf8()));

        ServerProcess server({"--execute", "--config", config});
        QVERIFY2(server.isListening(), qPrintable(server.output()));
        QCOMPARE(runSend(sendTo(server, {"poweroff"})).out, "started: power off\n");
        QTRY_VERIFY(QFile::exists(directory.filePath("powered off")));

        const SendResult unconfigured = runSend(sendTo(server, {"hibernate"}));
        QCOMPARE(unconfigured.out, "Error: \"hibernate\" is not configured on this server.\n");
        QCOMPARE(unconfigured.exitCode, 1);

        QCOMPARE(runSend(sendTo(server, {"in", "0", "0", "0"})).exitCode, 0);
        QTRY_VERIFY(QFile::exists(directory.filePath("shut down")));
        QTRY_VERIFY(server.output().contains("scheduled shut-down is due, the countdown ended: started: shut down"));
    }

    // A sender refused at once reads why, although it writes the rest of its block after the server has answered.
    void aRefusedSenderReadsWhy() {
        const qsizetype connectedBefore = m_server->output().count(" connected");
        const qsizetype disconnectedBefore = m_server->output().count(" disconnected");
        std::vector<std::unique_ptr<QTcpSocket>> places;
        for (int i = 0; i < 8; ++i) {
            places.push_back(std::make_unique<QTcpSocket>());
            places.back()->connectToHost(QHostAddress::LocalHost, m_server->port());
            QVERIFY(places.back()->waitForConnected(5000));
        }
        QTRY_COMPARE(m_server->output().count(" connected"), connectedBefore + 8);
        const SendResult refused = runSend(sendTo(*m_server, {"in", "0", "30", "0"}));
        QCOMPARE(refused.out, "Error: too many connections from this computer (at most 8).\n");
        QCOMPARE(refused.exitCode, 1);
        places.clear();
        QTRY_COMPARE(m_server->output().count(" disconnected"), disconnectedBefore + 8);
    }

    // A web page that a person at an allowed computer opens can make the browser post to the server: the request is
    // answered with one error and closed, and the action code in its body never runs.
    void aWebRequestRunsNothing_data() {
        QTest::addColumn<QStringList>("curlArguments");
        QTest::newRow("raw post") << QStringList{"-X", "POST", "--data-binary", " 0 "};
        QTest::newRow("text/plain form") << QStringList{"-H", "Content-Type: text/plain", "--data", "x= 0 "};
        QTest::newRow("get") << QStringList{"-X", "GET"};
    }
    void aWebRequestRunsNothing() {
        QFETCH(QStringList, curlArguments);
        QTemporaryDir directory;
        const QString config = directory.filePath("actions.conf");
        const QString poweredOff = directory.filePath("powered off");
        QVERIFY(writeFileBytes(config, QString("poweroff = touch \"%1\"\n").arg(poweredOff).toUtf8()));
        ServerProcess server({"--execute", "--config", config});
        QVERIFY2(server.isListening(), qPrintable(server.output()));

        QProcess curl;
        curl.start("curl", curlArguments + QStringList{"--silent", "--max-time", "10", "--http0.9",
                                                       QString("http://127.0.0.1:%1/").arg(server.port())});
        QVERIFY2(curl.waitForFinished(20000), "curl (scripts/setup installs it) did not run or end");
        QVERIFY2(curl.readAllStandardOutput().startsWith("Error: \""), "no error came back");
        QTRY_VERIFY(server.output().contains(" cut off"));
        const QString log = server.output();
        QVERIFY2(log.contains("is not a command; the rest is not read.") && !log.contains("started"), qPrintable(log));
        QVERIFY(!QFile::exists(poweredOff));
    }

    // A client that presses one button again and again starts one process, not one a press. And a command outlives
    // the server, which is stopped when the computer shuts down, maybe by that command.
    void aCommandRunsOnceAtATimeAndOutlivesTheServer() {
        QTemporaryDir directory;
        const QString script = directory.filePath("wait-for-gate");
        const QString gate = directory.filePath("gate");
        const QString done = directory.filePath("done");
        QVERIFY(writeFileBytes(script, "#!/bin/sh\nwhile [ -e \"$1\" ]; do sleep 0.05; done\ntouch \"$2\"\n"));
        QVERIFY(QFile::setPermissions(script, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        QVERIFY(writeFileBytes(gate, {}));
        const QString config = directory.filePath("actions.conf");
        QVERIFY(writeFileBytes(config, QString("lock = \"%1\" \"%2\" \"%3\"\n").arg(script, gate, done).toUtf8()));

        ServerProcess server({"--execute", "--config", config});
        QVERIFY2(server.isListening(), qPrintable(server.output()));
        QTcpSocket client;
        client.connectToHost(QHostAddress::LocalHost, server.port());
        QVERIFY(client.waitForConnected(10000));
        const int presses = 300;
        client.write(QByteArray("6 ").repeated(presses));
        QByteArray received;
        QVERIFY(QTest::qWaitFor(
            [&] {
                received += client.readAll();
                return received.count("\r\n") >= presses;
            },
            30000));
        const QList<QByteArray> replies = received.trimmed().split('\n');
        QCOMPARE(replies.size(), presses);
        QCOMPARE(replies.first().trimmed(), "started: lock the session");
        for (qsizetype index = 1; index < replies.size(); ++index)
            QCOMPARE(replies[index].trimmed(), "Error: the command to lock the session is already running.");
        QCOMPARE(server.output().count(" started "), 1);

        QCOMPARE(server.stop(), 0);
        QFile::remove(gate);
        QTRY_VERIFY(QFile::exists(done));
    }

    // Stopped as the service manager stops it, the server logs that and returns from main with 0. In the
    // sanitizer build that end is where the leak check runs over all that the rows above made it do.
    void aStoppedServerEndsCleanly() {
        QCOMPARE(runSend(sendTo(*m_server, {"in", "1", "0", "0"})).exitCode, 0);
        // A connection still open when the server stops has the count of its suppressed lines written before that.
        QTcpSocket flooding;
        flooding.connectToHost(QHostAddress::LocalHost, m_server->port());
        QVERIFY(flooding.waitForConnected(10000));
        flooding.write(QByteArray("0 1 ").repeated(50));
        QByteArray received;
        QVERIFY(QTest::qWaitFor(
            [&] {
                received += flooding.readAll();
                return received.count("\r\n") >= 100;
            },
            10000));
        const int exitCode = m_server->stop();
        const QString output = m_server->output();
        QVERIFY2(exitCode == 0, qPrintable(output));
        QVERIFY2(output.endsWith(" stopping on SIGTERM\n"), qPrintable(output.right(300)));
        const int linesAMinute = 10; // of each connection
        QVERIFY2(output.contains(QString(": %1 more lines suppressed").arg(100 - linesAMinute)),
                 qPrintable(output.right(300)));
    }

private:
    std::unique_ptr<ServerProcess> m_server;
};

QTEST_GUILESS_MAIN(TestServerProcess)
#include "tst_serverprocess.moc"
