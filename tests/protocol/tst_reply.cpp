/*
 * Checks the reply helpers. refusal() words an error answer as "Error: " plus its text.
 * isRefusal() tests a single line. holdsRefusal() tests whether any line of an answer begins with
 * exactly "Error:", where lines end at '\n', with or without a '\r' before it. quotedItem() puts
 * an item in quotes on one line, masking control characters and cutting long items.
 */
#include "protocol/Reply.h"

#include <QTest>

class TestReply : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // What a sender makes of an answer: one line, or several when a server answers in more than one.
    void aRefusalIsALineThatStartsWithError_data() {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<bool>("refused");
        const auto row = [](const char* tag, const QString& answer, bool refused) {
            QTest::newRow(tag) << answer << refused;
        };
        row("a refusal as the server words it", Commands::refusal("the server is busy (64 connections)."), true);
        row("a refusal of no words", Commands::refusal({}), true);
        // The colon alone is enough; nothing needs to follow it.
        row("the word and its colon alone", "Error:", true);
        row("no blank after the colon", "Error:busy", true);
        row("taken", "dry run: would power off", false);
        row("nothing", "", false);
        // The match is case-sensitive and must start at the very beginning of a line.
        row("lower case", "error: busy", false);
        row("another word", "Errors: none", false);
        row("a blank before it", " Error: busy", false);
        row("the word inside a line", "Replaced: Error: busy", false);
        row("the second line", "started: lock\nError: busy", true);
        row("the second of CR LF lines", "started: lock\r\nError: busy\r\n", true);
        row("the last of lines that end", "a\nb\nError: busy\n", true);
        // A lone '\r' does not start a new line, so "Error:" here is not at a line's start.
        row("after a carriage return alone, no new line", "fine\rError: busy", false);
        row("lines that all took it", "took it\n\n\n", false);
    }
    void aRefusalIsALineThatStartsWithError() {
        QFETCH(QString, answer);
        QFETCH(bool, refused);
        QCOMPARE(Commands::holdsRefusal(answer), refused);
        // isRefusal() looks at one line, so it is checked only on answers without a '\n'.
        if (!answer.contains(u'\n'))
            QCOMPARE(Commands::isRefusal(answer), refused);
    }

    // The bytes a client has always read.
    void aRefusalIsWordedAsBefore() {
        QCOMPARE(Commands::refusal("1/1/2001 is in the past."), "Error: 1/1/2001 is in the past.");
    }

    void anItemIsQuotedOnOneLine_data() {
        QTest::addColumn<QString>("item");
        QTest::addColumn<QString>("quoted");
        const QString forty(40, 'x');
        QTest::newRow("as it is") << "C:\\My Files"
                                  << "\"C:\\My Files\"";
        QTest::newRow("empty") << ""
                               << "\"\"";
        QTest::newRow("controls and line ends") << "a\r\nb\tc\x1b"
                                                   "d\x7f"
                                                << "\"a??b?c?d?\"";
        // 40 characters are kept whole; at 41 the item is cut back to 40 and "..." is added.
        QTest::newRow("forty characters whole") << forty << '"' + forty + '"';
        QTest::newRow("longer, cut") << forty + "y" << '"' + forty + "...\"";
        // Characters beyond ASCII are kept, the no-break space included.
        QTest::newRow("letters beyond ASCII stay")
            << QString::fromUtf8("ő\u00a0é") << QString::fromUtf8("\"ő\u00a0é\"");
    }
    void anItemIsQuotedOnOneLine() {
        QFETCH(QString, item);
        QFETCH(QString, quoted);
        QCOMPARE(Commands::quotedItem(item), quoted);
    }
};

QTEST_GUILESS_MAIN(TestReply)
#include "tst_reply.moc"
