/*
 * Checks the line protocol between the server and its companions. encode() writes a ServerMessage
 * or CompanionMessage as one line ending in '\n'. parseServerLine and parseCompanionLine read such
 * a line back without its '\n', and return an empty optional for anything outside the grammar.
 * Round-trip tests compare the exact bytes written, then parse the chopped line and compare it
 * field by field; rejection rows feed malformed lines to the matching parser. LineReader is tested
 * on its own: it must cut a byte stream into lines however the stream is split, and stay broken
 * once a line exceeds its bound.
 */
#include "protocol/CompanionProtocol.h"

#include <QTest>

using namespace Companion;

// QTest::addColumn and QFETCH can only carry types known to the meta-type system, so both structs
// are declared here to serve as column types.
Q_DECLARE_METATYPE(Companion::Warning)
Q_DECLARE_METATYPE(Companion::Run)

class TestCompanionProtocol : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void warningsReadBackAsWritten_data() {
        QTest::addColumn<Warning>("warning");
        QTest::addColumn<QByteArray>("line");
        // One UTC time shared by every row, so each expected line can spell it as
        // "2026-12-17T09:30:05Z".
        const QDateTime runAt(QDate(2026, 12, 17), QTime(9, 30, 5), Qt::UTC);
        // The row's arguments fill the Warning's fields in the order id, runAt, canPostpone,
        // canCancel, requester, action, postponesLeft, the same fields the read-back test compares
        // one by one.
        const auto row = [&](const char* tag, bool postpone, bool cancel, const QString& requester,
                             Commands::Action action, int postpones, const QByteArray& line) {
            QTest::newRow(tag) << Warning{7, runAt, postpone, cancel, requester, action, postpones} << line;
        };
        using Commands::Action;
        // The permission field is one of "none", "postpone", "cancel" or "postpone,cancel"; the
        // rejection rows below show that "cancel,postpone" and unknown words are refused, so the
        // order is fixed.
        row("nothing allowed", false, false, "192.168.1.10", Action::ShutDown, 0,
            "warn 7 2026-12-17T09:30:05Z shutdown none 0 192.168.1.10\n");
        row("postpone", true, false, "lab-07.example", Action::ShutDown, 3,
            "warn 7 2026-12-17T09:30:05Z shutdown postpone 3 lab-07.example\n");
        row("cancel", false, true, "::1", Action::Restart, 0, "warn 7 2026-12-17T09:30:05Z restart cancel 0 ::1\n");
        // 99 postpones are accepted, while "postpone 100" is among the rejected lines below.
        row("both", true, true, "-", Action::PowerOff, 99,
            "warn 7 2026-12-17T09:30:05Z poweroff postpone,cancel 99 -\n");
    }
    void warningsReadBackAsWritten() {
        QFETCH(Warning, warning);
        QFETCH(QByteArray, line);
        // encode() appends the '\n', but the parser is given the line without it; a trailing '\r'
        // is refused, so only the '\n' may be stripped.
        QCOMPARE(encode(ServerMessage{ServerMessage::Kind::Warn, warning}), line);
        const std::optional<ServerMessage> read = parseServerLine(line.chopped(1));
        QVERIFY(read);
        QCOMPARE(read->kind, ServerMessage::Kind::Warn);
        QCOMPARE(read->warning.id, warning.id);
        QCOMPARE(read->warning.runAt, warning.runAt);
        QCOMPARE(read->warning.canPostpone, warning.canPostpone);
        QCOMPARE(read->warning.canCancel, warning.canCancel);
        QCOMPARE(read->warning.requester, warning.requester);
        QCOMPARE(read->warning.action, warning.action);
        QCOMPARE(read->warning.postponesLeft, warning.postponesLeft);
    }

    void aTimeInAnotherZoneGoesOutInUtc() {
        Warning warning;
        // 10:30 at an offset of 3600 s (+01:00) is 09:30 UTC, which encode() writes with a Z. A
        // default Warning gives id 0, shutdown, "none" and 0, and a requester holding blanks is
        // written as "-".
        warning.runAt = QDateTime(QDate(2026, 12, 17), QTime(10, 30), Qt::OffsetFromUTC, 3600);
        warning.requester = "host with blanks"; // never one: it would make the line ambiguous
        QCOMPARE(encode(ServerMessage{ServerMessage::Kind::Warn, warning}),
                 "warn 0 2026-12-17T09:30:00Z shutdown none 0 -\n");
    }

    // The time on the wire is UTC whatever the zone of the reader: a time that the local clock skips (the hour a
    // summer time starts) is still read as it was written.
    void theTimeIsReadAsUtcInAnyZone() {
        // TZ is restored before the first QVERIFY, because a failing QVERIFY returns from the
        // function and would leave the other tests running in the Budapest zone.
        const QByteArray oldZone = qgetenv("TZ");
        qputenv("TZ", "Europe/Budapest");
        const std::optional<ServerMessage> read = parseServerLine("warn 1 2026-03-29T02:30:00Z shutdown none 0 -");
        // isNull() tells an unset TZ from one set to an empty value, so each case is put back as
        // it was.
        if (oldZone.isNull())
            qunsetenv("TZ");
        else
            qputenv("TZ", oldZone);
        QVERIFY(read);
        QCOMPARE(read->warning.runAt, QDateTime(QDate(2026, 3, 29), QTime(2, 30), Qt::UTC));
        // QDateTime equality compares instants, so a local time at the same instant would already
        // pass the check above; this check also demands that the zone read is UTC.
        QCOMPARE(read->warning.runAt.timeSpec(), Qt::UTC);
    }

    void otherMessagesReadBack() {
        Warning ended;
        // 18446744073709551615 is 2^64-1, the largest unsigned 64-bit id; the rejection row "end
        // 18446744073709551616" shows that one more is refused.
        ended.id = 18446744073709551615u;
        QCOMPARE(encode(ServerMessage{ServerMessage::Kind::End, ended}), "end 18446744073709551615\n");
        const std::optional<ServerMessage> end = parseServerLine("end 18446744073709551615");
        QVERIFY(end && end->kind == ServerMessage::Kind::End && end->warning.id == ended.id);

        using Kind = CompanionMessage::Kind;
        // Each of these four kinds carries only an id and is written as its word, a blank and the
        // id.
        for (const auto& [kind, line] : {std::pair{Kind::Shown, QByteArray("shown 3\n")},
                                         {Kind::Unshown, "unshown 3\n"},
                                         {Kind::Postpone, "postpone 3\n"},
                                         {Kind::Cancel, "cancel 3\n"}}) {
            QCOMPARE(encode(CompanionMessage{kind, 3}), line);
            const std::optional<CompanionMessage> read = parseCompanionLine(line.chopped(1));
            // The line is given as the failure text so that a failure names the kind that went
            // wrong.
            QVERIFY2(read && read->kind == kind && read->id == 3, line.constData());
        }
    }

    // The session actions: the server hands one over, the companion says what became of it.
    void runsAndResultsReadBackAsWritten_data() {
        QTest::addColumn<Run>("run");
        QTest::addColumn<QByteArray>("line");
        using Commands::Action;
        // A terminate fallback of false is written as "-".
        QTest::newRow("lock") << Run{1, Action::Lock, false} << QByteArray("run 1 lock -\n");
        QTest::newRow("log off, terminate as last resort") << Run{18446744073709551615u, Action::LogOff, true}
                                                           << QByteArray("run 18446744073709551615 logoff terminate\n");
        // The flag is set here, but with MonitorOff the line carries "-": terminate is written
        // only for LogOff, and "run 1 lock terminate" is rejected below.
        QTest::newRow("terminate only goes with log off")
            << Run{2, Action::MonitorOff, true} << QByteArray("run 2 monitor-off -\n");
    }
    void runsAndResultsReadBackAsWritten() {
        QFETCH(Run, run);
        QFETCH(QByteArray, line);
        ServerMessage message;
        message.kind = ServerMessage::Kind::Run;
        message.run = run;
        QCOMPARE(encode(message), line);
        const std::optional<ServerMessage> read = parseServerLine(line.chopped(1));
        QVERIFY(read && read->kind == ServerMessage::Kind::Run);
        QCOMPARE(read->run.id, run.id);
        QCOMPARE(read->run.action, run.action);
        // The expected flag is true only when it was set and the action is LogOff; the MonitorOff
        // row sets it true and reads it back false.
        QCOMPARE(read->run.terminateFallback, run.terminateFallback && run.action == Commands::Action::LogOff);
    }

    void resultsReadBackAsWritten_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QByteArray>("line");
        using Status = CompanionMessage::Status;
        // The status is carried as an int and turned back into a Status in the test.
        QTest::newRow("ok") << int(Status::Ok) << "removed 3 file(s) (12.00 KiB)"
                            << QByteArray("result 4 ok removed 3 file(s) (12.00 KiB)\n");
        QTest::newRow("refused, blanks inside kept")
            << int(Status::Refused) << "logind:  no" << QByteArray("result 4 refused logind:  no\n");
        QTest::newRow("unsupported, UTF-8") << int(Status::Unsupported) << "kein Laufwerk für Ströme"
                                            << QByteArray("result 4 unsupported kein Laufwerk für Ströme\n");
        // \n, \t and \x7f each become a blank, then the ends are trimmed: " a\nb\tc\x7f " becomes
        // " a b c ", then "a b c".
        QTest::newRow("control characters become blanks, the ends are trimmed")
            << int(Status::Ok) << " a\nb\tc\x7f " << QByteArray("result 4 ok a b c\n");
        // An empty text is written as "-".
        QTest::newRow("nothing to say") << int(Status::Ok) << "" << QByteArray("result 4 ok -\n");
        // Cut at a character's boundary: "é" is two bytes, and the 256th byte would split one.
        QTest::newRow("overlong") << int(Status::Ok) << "a" + QString(200, u'é')
                                  << "result 4 ok a" + QString(127, u'é').toUtf8() + '\n';
    }
    void resultsReadBackAsWritten() {
        QFETCH(int, status);
        QFETCH(QString, text);
        QFETCH(QByteArray, line);
        CompanionMessage message;
        message.kind = CompanionMessage::Kind::Result;
        message.id = 4;
        message.status = CompanionMessage::Status(status);
        message.text = text;
        QCOMPARE(encode(message), line);
        // Every encoded result line fits the reader's bound, and that bound counts the '\n'.
        QVERIFY(line.size() <= maxCompanionLine);
        const std::optional<CompanionMessage> read = parseCompanionLine(line.chopped(1));
        QVERIFY(read && read->kind == CompanionMessage::Kind::Result);
        QCOMPARE(read->id, 4u);
        QCOMPARE(int(read->status), status);
        // "result 4 " fills indices 0 to 8, so searching from 9 finds the blank after the status
        // word. The text read must equal the bytes after it, less the '\n', "-" included for the
        // empty row.
        QCOMPARE(read->text.toUtf8(), line.sliced(line.indexOf(' ', 9) + 1).chopped(1));
    }

    // Each row is one line that the named side's parser must refuse; together they pin down the
    // grammar: single blanks, no sign or leading zero, lower-case words and no '\r'.
    void anythingElseIsNoMessage_data() {
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<bool>("fromServer");
        // The tag is the line itself, so a failure shows which line was accepted.
        const auto server = [](const char* line) { QTest::newRow(line) << QByteArray(line) << true; };
        const auto companion = [](const char* line) { QTest::newRow(line) << QByteArray(line) << false; };
        server("");
        server("end");
        server("end 1 2");
        // A trailing blank leaves an empty last field, which is refused.
        server("end 1 ");
        server("end -1");
        server("end +1");
        // A leading zero is refused, so each number has a single spelling.
        server("end 01");
        server("end 18446744073709551616"); // one beyond the largest number
        server("END 1");
        server("warn 1 2026-12-17T09:30:05Z shutdown none 0");
        server("warn 1 2026-12-17T09:30:05Z shutdown none 0 10.0.0.1 extra");
        server("warn 1 2026-12-17 09:30:05Z shutdown none 0 10.0.0.1");
        server("warn 1 2026-13-17T09:30:05Z shutdown none 0 10.0.0.1");
        server("warn 1 2026-12-17T09:30:05Z shutdown reboot 0 10.0.0.1");
        server("warn 1 2026-12-17T09:30:05Z shutdown cancel,postpone 0 10.0.0.1");
        // Two blanks between fields are refused, just as a trailing one is.
        server("warn 1  2026-12-17T09:30:05Z shutdown none 0 10.0.0.1");
        server("warn 1 2026-12-17T09:30:05Z shutdown none 0 10.0.0.1\r");
        server("warn 1 2026-12-17T09:30:05Z none 10.0.0.1"); // the line of old, without what runs and postpones
        server("warn 1 2026-12-17T09:30:05Z 1 none 0 10.0.0.1");
        server("warn 1 2026-12-17T09:30:05Z SHUTDOWN none 0 10.0.0.1");
        server("warn 1 2026-12-17T09:30:05Z self-destruct none 0 10.0.0.1");
        // 100 postpones are refused; the round-trip rows accept 99.
        server("warn 1 2026-12-17T09:30:05Z shutdown postpone 100 10.0.0.1");
        server("warn 1 2026-12-17T09:30:05Z shutdown postpone -1 10.0.0.1");
        server("warn 1 2026-12-17T09:30:05Z shutdown postpone 03 10.0.0.1");
        server("run 1 lock");
        server("run 1 lock - x");
        server("run 1 lock terminate"); // only log off may end the session
        server("run 1 poweroff -");     // the whole computer is no session's
        server("run 1 LOCK -");
        server("run 1 6 -");
        server("run 01 lock -");
        server("run 1  lock -");
        companion("");
        companion("shown");
        companion("result 1 ok");
        // A result must have text after the status, even if it is only "-"; a bare blank is not
        // enough.
        companion("result 1 ok ");
        companion("result 1 fine done");
        companion("result x ok done");
        companion("result 1 ok  two blanks first");
        companion("result 1 ok trailing blank ");
        companion("result 1 ok tab\there");
        companion("result 1 ok bad \xff byte");
        // The text may hold at most maxResultText bytes; one more is refused.
        companion(("result 1 ok " + QByteArray(maxResultText + 1, 'x')).constData());
        companion("shown x");
        companion("cancel 1 2");
        companion("cancel 1\r");
        companion("CANCEL 1");
        companion("poweroff 1");
        companion("warn 1");
    }
    void anythingElseIsNoMessage() {
        QFETCH(QByteArray, line);
        QFETCH(bool, fromServer);
        // The column picks which of the two parsers must refuse the line.
        QVERIFY(fromServer ? !parseServerLine(line) : !parseCompanionLine(line));
    }

    void theReaderCutsLinesWhereverTheStreamSplits() {
        // The stream is 31 bytes (8 + 12 + 11), so the chunk sizes run from single bytes up to the
        // whole stream in one feed.
        const QByteArray stream = "shown 1\npostpone 22\ncancel 333\n";
        for (qsizetype piece = 1; piece <= stream.size(); ++piece) {
            LineReader reader(maxCompanionLine);
            QList<QByteArray> lines;
            for (qsizetype at = 0; at < stream.size(); at += piece)
                lines += reader.feed(QByteArrayView(stream).sliced(at, std::min(piece, stream.size() - at)));
            // Lines come back without their '\n', whatever chunk boundaries cut through them.
            QCOMPARE(lines, QList<QByteArray>({"shown 1", "postpone 22", "cancel 333"}));
            QVERIFY(!reader.broken());
        }
    }

    // The bound counts the line end: a peer cannot make the reader keep more than maxLine bytes.
    void theReaderBreaksOnAnOverlongLine_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("broken");
        // maxCompanionLine - 1 bytes plus '\n' is exactly maxCompanionLine bytes, the longest line
        // allowed.
        const QByteArray longest(maxCompanionLine - 1, 'x');
        QTest::newRow("the longest line") << longest + '\n' << false;
        QTest::newRow("one byte more") << longest + "x\n" << true;
        // No '\n' has come yet, but maxCompanionLine bytes are already held, so the reader breaks
        // without waiting for the line to end.
        QTest::newRow("no line end within the bound") << longest + 'x' << true;
        // The good line before the overlong one is not returned either: a feed that breaks the
        // reader yields nothing.
        QTest::newRow("an overlong line after a good one") << "shown 1\n" + longest + "x\n" << true;
    }
    void theReaderBreaksOnAnOverlongLine() {
        QFETCH(QByteArray, bytes);
        QFETCH(bool, broken);
        LineReader reader(maxCompanionLine);
        const QList<QByteArray> lines = reader.feed(bytes);
        QCOMPARE(reader.broken(), broken);
        // A feed returns no lines at all exactly when it left the reader broken.
        QCOMPARE(lines.isEmpty(), broken);
        if (broken)
            QVERIFY(reader.feed("shown 2\n").isEmpty()); // broken for good
    }
};

QTEST_GUILESS_MAIN(TestCompanionProtocol)
#include "tst_companionprotocol.moc"
