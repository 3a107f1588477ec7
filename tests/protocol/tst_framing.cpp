/*
 * Checks framingFault, which inspects the tokens of one command and the code page they will be
 * encoded in, against CommandParser, the server's reader of the same bytes. Each row gives the
 * tokens, a code page, the rendering of the message they were meant as, and a substring of the
 * fault expected. The test encodes the joined tokens with AnsiCodec, feeds them to a parser and
 * renders every message read. It then requires that the check finds no fault exactly when the
 * parser read that one message and is not left inside an unfinished one.
 */
#include "platform/AnsiCodec.h"
#include "protocol/CommandParser.h"
#include "protocol/Commands.h"
#include "protocol/Framing.h"

#include <QTest>

using namespace Commands;

namespace {

// One message in one line; brackets show where a date, time or path begins and ends.
QString render(const Message& message) {
    // Malformed falls out of the switch and renders as "error: " plus the parser's error.
    switch (message.kind) {
    case Message::Kind::Action:
        // The action renders as its enum value; the Lock row expects "action 6".
        return QString("action %1").arg(static_cast<int>(message.action));
    case Message::Kind::Cancel:
        return "cancel";
    case Message::Kind::AtTime:
        return QString("at [%1] [%2]").arg(message.date, message.time);
    case Message::Kind::Countdown:
        return QString("countdown %1 %2 %3").arg(message.hours).arg(message.minutes).arg(message.seconds);
    case Message::Kind::FileGone:
        return QString("file [%1] %2").arg(message.path).arg(message.minutes);
    case Message::Kind::Malformed:
        break;
    }
    return "error: " + message.error;
}

} // namespace

class TestFraming : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Each row: the tokens of one message, the code page they go through, the message they were written as, and the
    // fault the check finds (empty: none). The check and the server's parser must agree: what the check accepts the
    // parser reads back as that message, and what it refuses the parser would read otherwise.
    void theCheckRefusesWhatTheServerWouldMisread_data() {
        QTest::addColumn<QStringList>("tokens");
        QTest::addColumn<int>("codePage");
        QTest::addColumn<QString>("meant");
        QTest::addColumn<QString>("fault");
        const auto row = [](const char* tag, const QStringList& tokens, int codePage, const QString& meant,
                            const QString& fault) { QTest::newRow(tag) << tokens << codePage << meant << fault; };
        const auto path = [&row](const char* tag, const QString& name, int codePage, const QString& fault) {
            row(tag, fileBlock(name, 5), codePage, "file [" + name + "] 5", fault);
        };
        // Single tokens carry their own trailing blank; the parser needs that blank to end the
        // message.
        row("an action", {actionToken(Action::Lock)}, 1250, "action 6", "");
        row("cancel", {cancelToken()}, 1250, "cancel", "");
        row("the largest countdown", countdownBlock(999999999, 0, 999999999), 1250, "countdown 999999999 0 999999999",
            "");
        // Inside a date token "\\RS/" is read back as a blank, so the parser yields "2026. 12.
        // 24.".
        row("a date of blanks", {"START_1 ", "2026.\\RS/12.\\RS/24. ", "18:05:00 ", "STOP_1 "}, 1250,
            "at [2026. 12. 24.] [18:05:00]", "");
        row("a 12-hour time", {"START_1 ", "12/24/2026 ", "6:05:00 PM ", "STOP_1 "}, 1252,
            "at [12/24/2026] [6:05:00 PM]", "");
        // A designator equal to STOP_1 would end the block early, so the check refuses it.
        row("a designator that is the block's STOP", {"START_1 ", "1/2/2026 ", "6:05:00 STOP_1 ", "STOP_1 "}, 1252,
            "at [1/2/2026] [6:05:00 STOP_1]", "the time \"6:05:00 STOP_1\" holds the word STOP_1");

        path("a path with blanks", "C:\\My Files\\a.txt", 1250, "");
        path("blanks around and doubled", "  a  b  ", 1250, "");
        path("an empty path", "", 1250, "");
        // Other words of the grammar, and STOP_3x, are harmless in a path; only the whole word
        // STOP_3 ends it.
        path("other words of the grammar", "/tmp/START_3 CANCEL 0 STOP_1 STOP_3x", 1250, "");
        path("control characters", "/tmp/a\tb\nc\x1b", 1250, "");
        path("STOP_3 and commands after it", "/etc/passwd STOP_3 0", 1250,
             "the path \"/etc/passwd STOP_3 0\" holds the word STOP_3, which would end the command early");
        path("STOP_3 alone", "STOP_3", 1250, "the path \"STOP_3\" holds the word STOP_3");
        path("STOP_3 at the end", "/tmp/a STOP_3", 1250, "holds the word STOP_3");
        // A path must be representable in the chosen code page: ő is in 1250 but not in 1252.
        path("Hungarian in 1250", "/tmp/őrző", 1250, "");
        path("Hungarian in 1252", "/tmp/őrző", 1252, "code page 1252 cannot carry");
        path("Chinese in 1250", "/tmp/文", 1250, "code page 1250 cannot carry");
        path("Chinese in 936", "/tmp/文件", 936, "");
        path("Korean in 949", "/tmp/한국어", 949, "");
        path("Korean in 1250", "/tmp/한국어", 1250, "code page 1250 cannot carry");
        // In 932 the second byte of "ソ" is a backslash, and "表" holds one too: the reader splits at blanks only.
        path("Japanese whose bytes hold backslashes", "/tmp/ソ 表", 932, "");
        // "START_3 " path " 5 STOP_3 ": 18 bytes besides the path.
        const qsizetype longestPath = CommandParser::maxMessageBytes - 18;
        // The path is longestPath bytes, which brings the message to exactly maxMessageBytes; one
        // more byte goes over the bound.
        path("a message of the longest", "/" + QString(longestPath - 1, 'x'), 1250, "");
        path("one byte longer", "/" + QString(longestPath, 'x'), 1250, "longer than 4096 bytes");

        // Two action tokens are read as two messages, not the one that was meant.
        row("two messages", {"0 ", "1 "}, 1250, "action 0", "it would be read as 2 commands");
        row("a message and the start of another", {"0 ", "START_2 "}, 1250, "action 0", "it does not end");
        row("a block without its STOP", {"START_2 ", "1 ", "2 ", "3 "}, 1250, "countdown 1 2 3", "it does not end");
        // Without its blank the token never ends, so the parser is left with inMessage() true.
        row("a token without its blank", {"6"}, 1250, "action 6", "it does not end");
        row("a word for a number", {"START_2 ", "1 ", "x ", "3 ", "STOP_2 "}, 1250, "countdown 1 x 3",
            "START_2 needs hours, minutes and seconds");
    }
    void theCheckRefusesWhatTheServerWouldMisread() {
        QFETCH(QStringList, tokens);
        QFETCH(int, codePage);
        QFETCH(QString, meant);
        QFETCH(QString, fault);
        const AnsiCodec codec(codePage);
        const QString found = framingFault(tokens, codec);
        // The fault is matched as a substring; an empty expected fault means the check must find
        // none.
        QVERIFY2(fault.isEmpty() ? found.isEmpty() : found.contains(fault), qPrintable(found));
        // A fault must fit on one line.
        QVERIFY2(!found.contains(u'\n'), qPrintable(found));

        CommandParser parser(codec);
        const QList<Message> messages = parser.feed(codec.encode(tokens.join(QString())));
        QStringList read;
        for (const Message& message : messages)
            read += render(message);
        // A read counts as meant only if exactly one message came back and no partial message is
        // pending.
        const bool readAsMeant = read == QStringList{meant} && !parser.inMessage();
        // The check must hold both ways: no fault if and only if the parser read the message
        // meant.
        QVERIFY2(readAsMeant == found.isEmpty(), qPrintable(read.join(" | ") + " / " + found));
    }
};

QTEST_GUILESS_MAIN(TestFraming)
#include "tst_framing.moc"
