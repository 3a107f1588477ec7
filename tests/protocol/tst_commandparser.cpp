/*
 * Tests CommandParser, which reads a byte stream in code page 1250 and yields Message values. Each
 * row renders every message as one line, so expected output reads like the stream. The main test
 * checks that any split of the stream yields the same messages as a single feed. It tries every
 * single cut point and one byte per feed, so the parser must carry half-read items across feed
 * calls. Other tests check that what the Commands builders write reads back unchanged, the limits
 * on message size, block length and path length, and that a broken parser yields nothing more.
 */
#include "platform/AnsiCodec.h"
#include "platform/DateTimeParser.h"
#include "platform/FormatSettings.h"
#include "protocol/CommandParser.h"
#include "protocol/Commands.h"

#include <QTest>

using namespace Commands;

namespace {

const AnsiCodec& codec() {
    // Built once on first use; parser and wire share it, so bytes are encoded and decoded with the
    // same code page.
    static const AnsiCodec cp1250(1250);
    return cp1250;
}

// One line per message, so that a row reads like the stream it comes from. Errors are not restated word for word.
QString render(const Message& message) {
    switch (message.kind) {
    case Message::Kind::Action:
        return QString("action %1").arg(static_cast<int>(message.action));
    case Message::Kind::Cancel:
        return "cancel";
    case Message::Kind::AtTime:
        return QString("at [%1] [%2]").arg(message.date, message.time);
    case Message::Kind::Countdown:
        return QString("countdown %1 %2 %3").arg(message.hours).arg(message.minutes).arg(message.seconds);
    case Message::Kind::FileGone:
        return QString("file [%1] %2").arg(message.path).arg(message.minutes);
    // Malformed falls out of the switch to the common "error" line, so a row does not depend on
    // the wording of the error.
    case Message::Kind::Malformed:
        break;
    }
    return "error";
}

QStringList render(const QList<Message>& messages) {
    QStringList lines;
    for (const Message& message : messages)
        lines.append(render(message));
    return lines;
}

// Cuts must be ascending and within the stream; its size is added as the last cut so the final
// piece reaches the end. For example, size 10 with cuts {4} feeds bytes 0–3 and then 4–9 to the
// same parser. No cuts means one feed of the whole stream.
QList<Message> parseInPieces(const QByteArray& stream, const QList<qsizetype>& cuts) {
    CommandParser parser(codec());
    QList<Message> messages;
    qsizetype from = 0;
    for (const qsizetype cut : cuts + QList<qsizetype>{stream.size()}) {
        messages += parser.feed(QByteArrayView(stream).sliced(from, cut - from));
        from = cut;
    }
    return messages;
}

QByteArray wire(const QStringList& tokens) {
    // Tokens are joined with no separator because each one already ends in its blank.
    return codec().encode(tokens.join(QString()));
}

} // namespace

class TestCommandParser : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void readsEveryMessageHoweverTheStreamIsSplit_data() {
        QTest::addColumn<QByteArray>("stream");
        QTest::addColumn<QStringList>("expected");
        const auto row = [](const char* tag, const QByteArray& stream, const QStringList& expected) {
            QTest::newRow(tag) << stream << expected;
        };

        // One block: START_n, what it holds, STOP_n.
        const auto block = [](const char* tag, int n, const QByteArray& inner, const QStringList& expected) {
            const QByteArray kind = QByteArray::number(n) + ' ';
            // For example, n = 2 and inner "1 2 3" give "START_2 1 2 3 STOP_2 ".
            QTest::newRow(tag) << "START_" + kind + inner + " STOP_" + kind << expected;
        };

        QByteArray allCodes;
        QStringList allActions;
        // Codes 0 to 17, each followed by a blank; each must read as an action with the same
        // number.
        for (int code = 0; code <= 17; ++code) {
            allCodes += QByteArray::number(code) + ' ';
            allActions.append(QString("action %1").arg(code));
        }
        row("every action code", allCodes, allActions);
        row("cancel", "CANCEL ", {"cancel"});
        // The \RS/ marks in the date come back as blanks in the date.
        block("date with escaped blanks", 1, "2026.\\RS/12.\\RS/24. 18:05:00", {"at [2026. 12. 24.] [18:05:00]"});
        block("12-hour time, designator after", 1, "12/24/2026 6:05:00 PM", {"at [12/24/2026] [6:05:00 PM]"});
        block("12-hour time, designator first", 1, "2026/12/24 du. 6:05:00", {"at [2026/12/24] [du. 6:05:00]"});
        row("countdown", "START_2 0 30 0 STOP_2 ", {"countdown 0 30 0"});
        row("negative countdown is read, the server judges it", "START_2 -1 0 59 STOP_2 ", {"countdown -1 0 59"});
        row("file", "START_3 C:\\autoexec.bat 10 STOP_3 ", {"file [C:\\autoexec.bat] 10"});
        const QByteArray blankPath = "START_3 C:\\Program Files\\a  b  60 STOP_3 ";
        // Only the last item before STOP_3 is the minutes. Everything between START_3's blank and
        // the blank before 60 is path, so the double blank inside and the trailing blank are kept.
        row("path with blanks inside and at the end", blankPath, {"file [C:\\Program Files\\a  b ] 60"});
        row("empty path: two blanks in a row", "START_3  25 STOP_3 ", {"file [] 25"});
        block("numbers and CANCEL inside a path are path", 3, "/tmp/5 CANCEL 17 7", {"file [/tmp/5 CANCEL 17] 7"});
        // The code-page bytes must decode to the letters in the expected line.
        row("code-page letters", "START_3 /tmp/\xF5r\xE1k 1 STOP_3 ", {QString::fromUtf8("file [/tmp/őrák] 1")});
        const QStringList fourMessages = {"action 5", "countdown 1 2 3", "cancel", "action 17"};
        row("messages back to back", "5 START_2 1 2 3 STOP_2 CANCEL 17 ", fourMessages);

        // An item that starts no message is not ours: one error, and nothing after it is read, let alone run.
        row("garbage, then a code", "hello world 3 ", {"error"});
        // Leading zeros, signs, codes past 17, letters and an empty item are all refused. Only the
        // first is reported, because reading stops there.
        row("codes not written as the client writes them", "01 +1 -1 18 100 1a  5 ", {"error"});
        row("an empty item", " 4 ", {"error"});
        row("cancel in lower case", "cancel 0 ", {"error"});
        row("STOP without START", "STOP_1 6 ", {"error"});
        row("START_4 is no block", "START_4 x STOP_4 1 ", {"error"});
        // Messages read before the bad item are still delivered; only what follows is dropped.
        row("a message, then garbage, then a code", "5 CANCEL x 0 ", {"action 5", "cancel", "error"});
        row("a web form's request", "POST / HTTP/1.1\r\nHost: 127.0.0.1:38100\r\n\r\n 0 ", {"error"});
        // The first item, "GET", starts no message, so the code after it is never read.
        row("a request line with a code for its path", "GET 0 HTTP/1.0\r\n\r\n", {"error"});
        // A block whose items do not fit it was still meant as a block: it is refused whole, and its STOP shows
        // where reading goes on.
        row("date without time", "START_1 1/2/2026 STOP_1 ", {"error"});
        row("countdown of words", "START_2 a b c STOP_2 ", {"error"});
        row("countdown with a leading zero", "START_2 01 0 0 STOP_2 ", {"error"});
        row("countdown one short", "START_2 1 2 STOP_2 ", {"error"});
        row("file without minutes", "START_3 /tmp/x STOP_3 ", {"error"});
        row("file with words for minutes", "START_3 /tmp/x ten STOP_3 ", {"error"});
        // The first item after START_1 is the date; all items up to STOP_1 form the time, however
        // many there are.
        row("a time of several words", "START_1 2026-12-24 13 h 11 min 15 s STOP_1 ",
            {"at [2026-12-24] [13 h 11 min 15 s]"});
        row("codes, CANCEL and other blocks' words inside a time are time",
            "START_1 d 0 CANCEL START_2 STOP_3 17 STOP_1 ", {"at [d] [0 CANCEL START_2 STOP_3 17]"});
        row("START and other STOPs inside a path are path", "START_3 /a START_3 /b STOP_2 1 STOP_3 ",
            {"file [/a START_3 /b STOP_2] 1"});
        // The fourth number makes the countdown one item too long. The whole block becomes a
        // single error, and 5 after STOP_2 is still read.
        row("a countdown one long is refused whole, reading goes on after its STOP", "START_2 1 2 3 4 STOP_2 5 ",
            {"error", "action 5"});
        row("a START inside a block is data: the block is refused at its own STOP",
            "START_2 1 START_1 d t STOP_1 STOP_2 6 ", {"error", "action 6"});
        // Without STOP_2 the trailing CANCEL is held as block data, so nothing is yielded yet.
        row("missing STOP: what follows is held as the block's, never run", "START_2 1 2 3 4 CANCEL ", {});
        row("missing STOP at the end of the stream", "START_1 1/2/2026 10:00:00 ", {});
        // With no trailing blank the item is not finished, so nothing is yielded.
        row("an item not ended yet", "CANCEL", {});
    }
    void readsEveryMessageHoweverTheStreamIsSplit() {
        QFETCH(QByteArray, stream);
        QFETCH(QStringList, expected);

        // The single feed is the baseline every split must reproduce.
        const QList<Message> whole = parseInPieces(stream, {});
        QCOMPARE(render(whole), expected);
        for (qsizetype cut = 1; cut < stream.size(); ++cut) {
            const QList<Message> split = parseInPieces(stream, {cut});
            if (split != whole)
                QFAIL(qPrintable(QString("split after byte %1: %2").arg(cut).arg(render(split).join(" | "))));
        }
        QList<qsizetype> everyByte;
        for (qsizetype cut = 1; cut < stream.size(); ++cut)
            everyByte.append(cut);
        // Feeding one byte at a time is the extreme case of carrying partial items across calls.
        QCOMPARE(parseInPieces(stream, everyByte), whole);
    }

    // What the window writes, the server reads back unchanged.
    void readsBackWhatTheClientWrites_data() {
        QTest::addColumn<QString>("path");
        // The paths cover empty, a lone blank, leading and trailing blanks, double blanks, the
        // literal \RS/ text and code-page letters. Each must come back exactly as given.
        for (const char* path : {"", " ", "a b", " leading", "trailing ", "C:\\x  y", "\\RS/ stays", "ő ű"})
            QTest::newRow(path) << QString::fromUtf8(path);
    }
    void readsBackWhatTheClientWrites() {
        QFETCH(QString, path);
        FormatSettings hungarian;
        hungarian.shortDatePattern = "yyyy. MM. dd.";
        // With the designator pattern first, the time token starts with the designator, as the
        // expected "du. 6:05:00" shows.
        hungarian.longTimePattern = "AP h:mm:ss";
        hungarian.dateSeparator = '.';
        hungarian.timeSeparator = ':';
        hungarian.amDesignator = "de.";
        hungarian.pmDesignator = "du.";
        const QByteArray stream =
            wire(fileBlock(path, 15)) + wire(timeBlock(QDate(2026, 12, 24), QTime(18, 5), hungarian)) +
            wire(countdownBlock(23, 59, 0)) + wire({cancelToken(), actionToken(Action::Emergency)});

        CommandParser parser(codec());
        const QList<Message> messages = parser.feed(stream);
        QCOMPARE(render(messages), (QStringList{QString("file [%1] 15").arg(path), "at [2026. 12. 24.] [du. 6:05:00]",
                                                "countdown 23 59 0", "cancel", "action 17"}));
        // Joining the date and time items with a blank and parsing them with the same settings
        // gives back 18:05 on 24 December; the reference date is the third argument.
        QCOMPARE(parseDateTime(messages[1].date + ' ' + messages[1].time, hungarian, QDate(2026, 12, 1)),
                 QDateTime(QDate(2026, 12, 24), QTime(18, 5)));
    }

    void aMessageUpToTheLimitIsRead_data() {
        QTest::addColumn<QByteArray>("head");
        QTest::addColumn<QByteArray>("tail");
        QTest::addColumn<QString>("expected");
        QTest::newRow("path") << QByteArray("START_3 ") << QByteArray(" 1 STOP_3 ") << "file";
    }
    void aMessageUpToTheLimitIsRead() {
        QFETCH(QByteArray, head);
        QFETCH(QByteArray, tail);
        QFETCH(QString, expected);
        // The fill is sized so that head, fill and tail together make exactly maxMessageBytes.
        const QByteArray fill(CommandParser::maxMessageBytes - head.size() - tail.size(), 'x');

        CommandParser fits(codec());
        const QList<Message> read = fits.feed(head + fill + tail + "CANCEL ");
        QCOMPARE(read.size(), 2);
        QVERIFY(render(read[0]).startsWith(expected));
        QVERIFY(!fits.broken());

        CommandParser tooLong(codec());
        // One more byte passes the limit: the message becomes an error, the parser is broken, and
        // later feeds yield nothing, even valid items.
        const QList<Message> cut = tooLong.feed(head + fill + 'x' + tail + "CANCEL ");
        QCOMPARE(render(cut), QStringList{"error"});
        QVERIFY(tooLong.broken());
        QVERIFY(tooLong.feed("CANCEL 0 ").isEmpty());
    }

    void anEndlessItemBreaksTheStreamWithoutBeingHeld() {
        CommandParser parser(codec());
        const QByteArray piece(1000, 'x');
        QList<Message> messages;
        // Pieces of 1000 bytes with no blank never finish an item; at most 100 feeds are made,
        // stopping once the parser breaks. The error text must name 4096.
        for (int i = 0; i < 100 && !parser.broken(); ++i)
            messages += parser.feed(piece);
        QVERIFY(parser.broken());
        QCOMPARE(render(messages), QStringList{"error"});
        QVERIFY(messages[0].error.contains("4096"));
    }

    // Where a block without its STOP was meant to end cannot be told, so nothing after it is read, let alone run.
    void aShortBlockWithoutItsStopBreaksTheStream_data() {
        QTest::addColumn<QByteArray>("start");
        QTest::newRow("time") << QByteArray("START_1 ");
        QTest::newRow("countdown") << QByteArray("START_2 ");
    }
    void aShortBlockWithoutItsStopBreaksTheStream() {
        QFETCH(QByteArray, start);
        CommandParser parser(codec());
        // Exactly maxShortBlockItems items after the START are still accepted and held without
        // breaking the parser.
        const QByteArray items = QByteArray("0 ").repeated(CommandParser::maxShortBlockItems);
        QVERIFY(parser.feed(start + items).isEmpty());
        QVERIFY(!parser.broken());

        // The next item passes the limit before any STOP arrives, so a single error is yielded and
        // the later CANCEL and STOPs are dropped.
        const QList<Message> messages = parser.feed("0 CANCEL STOP_1 STOP_2 ");
        QCOMPARE(render(messages), QStringList{"error"});
        QVERIFY(parser.broken());
    }

    void anEndlessPathBreaksTheStream() {
        CommandParser parser(codec());
        QList<Message> messages = parser.feed("START_3 ");
        for (int i = 0; i < 2000 && !parser.broken(); ++i)
            messages += parser.feed("dir ");
        QVERIFY(parser.broken());
        QCOMPARE(render(messages), QStringList{"error"});
    }

    // Whatever follows an item that starts no message is dropped unread, however much of it comes.
    void garbageBreaksTheStreamAtItsFirstItem() {
        CommandParser parser(codec());
        QList<Message> messages = parser.feed("x");
        QVERIFY(messages.isEmpty());
        for (int i = 0; i < 1000; ++i)
            messages += parser.feed(QByteArray(500, ' ').replace(0, 250, QByteArray(250, 'x')));
        messages += parser.feed("12 CANCEL START_2 0 0 1 STOP_2 ");
        QVERIFY(parser.broken());
        QCOMPARE(render(messages), QStringList{"error"});
        // A broken parser is no longer in the middle of a message.
        QVERIFY(!parser.inMessage());
    }

    void errorsQuoteTheItemOnOneLine() {
        CommandParser parser(codec());
        const QList<Message> messages = parser.feed("bad\r\nitem" + QByteArray(100, 'z') + " ");
        QCOMPARE(messages.size(), 1);
        const QString error = messages[0].error;
        QVERIFY2(error.startsWith("\"bad??item"), qPrintable(error));
        QVERIFY(!error.contains('\r') && !error.contains('\n'));
        QVERIFY(error.size() < 100);
    }
};

QTEST_GUILESS_MAIN(TestCommandParser)
#include "tst_commandparser.moc"
