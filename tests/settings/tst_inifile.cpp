/*
 * Checks IniFile and IniSnapshot against real files in temporary directories: each case writes the
 * exact bytes it starts from, calls a reader or writer, then compares the file's bytes and the
 * values read back. Each data slot builds a table of rows that its same-named slot fetches with
 * QFETCH, so one body covers many file shapes, encodings and line ends. Writes meant to fail go
 * through a FailingWriter that refuses creation, renaming or bytes past a set room. The checks
 * then require the old bytes, an unchanged directory listing and an EIniFileException naming the
 * path. Snapshot checks pair each snapshot write with the same write through a plain IniFile on a
 * twin file and require identical bytes.
 */
#include "settings/IniFile.h"

#include "settings/IniSnapshot.h"

#include "platform/AnsiCodec.h"
#include "platform/Errors.h"
#include "platform/FormatSettings.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>

#include "FailingWriter.h"
#include "support/PinnedSettings.h"
#include "support/SmallDisk.h"
#include "support/TestFiles.h"

#include <limits>

#ifdef Q_OS_UNIX
#include <unistd.h>
#endif

using namespace Qt::StringLiterals;

namespace {

// A function-local static, so every IniFile built here gets the same codec object, constructed on
// first use and alive for the whole run.
const AnsiCodec& cp1250() {
    static const AnsiCodec codec(1250);
    return codec;
}

// The plain IniFile of most cases: the shared code page and no writer argument. The failure cases
// instead pass a FailingWriter as a third argument.
IniFile iniAt(const QString& path) {
    return IniFile(path, cp1250());
}

// A settings file of three sections, whose IP a failing write is to change from 10.0.0.1 to 10.0.0.9.
QByteArray threeSections() {
    return "[AutoShutdown]\r\nIP=10.0.0.1\r\n[AutoCountShutdown]\r\nHour=1\r\n[Settings]\r\nLanguage=English\r\n";
}

// Hidden entries are listed and . and .. are left out, so a temporary file left by a write changes
// the list and fails the comparison, even if its name starts with a dot.
QStringList entriesOf(const QString& directory) {
    return QDir(directory).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
}

// Permission bits stop a write only for an ordinary user; root writes regardless.
bool permissionsBind() {
#ifdef Q_OS_UNIX
    // An effective user id of zero is root, for whom mode bits do not stop writes.
    return geteuid() != 0;
#else
    return false; // a read-only directory does not stop writes on Windows
#endif
}

// Regional settings by name, so that table rows stay short; never the machine's own.
FormatSettings regional(const QString& name) {
    // "hu" gets year-first dates with dots and its own day-half markers. Any other name, "us"
    // included, gets month-first dates with slashes and AM/PM, so a misspelt name silently picks
    // the second set.
    if (name == u"hu")
        return pinnedSettings(u"yyyy. MM. dd."_s, u"H:mm:ss"_s, u'.', u"de."_s, u"du."_s);
    return pinnedSettings(u"M/d/yyyy"_s, u"h:mm:ss AP"_s, u'/', u"AM"_s, u"PM"_s);
}

// Missing time parts are zero, so at(2024, 3, 5) is midnight of that day, the value a date-only
// text must read as.
QDateTime at(int year, int month, int day, int hour = 0, int minute = 0, int second = 0) {
    return QDateTime(QDate(year, month, day), QTime(hour, minute, second));
}

// The day the reader is told it is, for values that leave the year out.
const QDate today(2031, 6, 15);

// The default of the schedule's "Time" key.
QDateTime emptyTime() {
    // The default passed to every readDateTime call here, so a row expecting it means the stored
    // text was missing or rejected.
    return at(1899, 12, 30);
}

} // namespace

// QtTest runs the private slots in declaration order; a slot with a _data twin runs once per row
// of the table its twin builds, each row reported under its own name.
class TestIniFile : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void writeString_data();
    void writeString();
    void writesInCallOrderAndLeavesNoTemporaryFile();
    void readString_data();
    void readString();
    void missingFileSectionOrKeyGivesDefaults();
    void everyCallSeesTheFileAsItIsNow();
    void readInteger_data();
    void readInteger();
    void writeInteger_data();
    void writeInteger();
    void readDateTime_data();
    void readDateTime();
    void writeDateTime_data();
    void writeDateTime();
    void lineBreaksBecomeBlanks_data();
    void lineBreaksBecomeBlanks();
    void refusedWriteThrowsAndKeepsOldFile_data();
    void refusedWriteThrowsAndKeepsOldFile();
    void failedWriteKeepsOldFile_data();
    void failedWriteKeepsOldFile();
    void unchangedFileIsNotWritten_data();
    void unchangedFileIsNotWritten();
    void fullDiskKeepsOldFile_data();
    void fullDiskKeepsOldFile();
    void snapshotFollowsItsWrites_data();
    void snapshotFollowsItsWrites();
    void snapshotWriteKeepsWhatOthersWrote();
    void failedSnapshotWriteChangesNothing();
    void snapshotAgreesWithTheFileOnRandomWrites();
    void aLinkedFileIsWrittenThroughItsLink_data();
    void aLinkedFileIsWrittenThroughItsLink();
};

// Each row gives whether the file exists first, its starting bytes, the section, key and value to
// write, and the exact bytes expected afterwards; the lambdas only fill in shared columns.
void TestIniFile::writeString_data() {
    QTest::addColumn<bool>("exists");
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<QString>("section");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QByteArray>("after");

    // A file that does not exist yet, or one with content whose key or section the write changes or adds.
    const auto create = [](const char* name, const QString& section, const QString& key, const QString& value,
                           const QByteArray& after) {
        // before stays empty and is never written, because exists is false and the write must
        // create the file.
        QTest::newRow(name) << false << QByteArray() << section << key << value << after;
    };
    const auto edit = [](const char* name, const QByteArray& before, const QString& section, const QString& key,
                         const QString& value, const QByteArray& after) {
        QTest::newRow(name) << true << before << section << key << value << after;
    };
    // Section S of an existing file.
    const auto inS = [](const char* name, const QByteArray& before, const QString& key, const QString& value,
                        const QByteArray& after) {
        QTest::newRow(name) << true << before << u"S"_s << key << value << after;
    };
    // A missing file gets one header and one key line, each ended with CRLF.
    create("missing file is created", "AutoShutdown", "IP", "127.0.0.1", "[AutoShutdown]\r\nIP=127.0.0.1\r\n");
    inS("empty file", "", "K", "v", "[S]\r\nK=v\r\n");
    // The expected bytes are what cp1250() gives for the path's two accented letters; the file
    // stays in the code page because every character of the write fits in it.
    const QByteArray hungarianPath = "[AutoPingShutdown]\r\nPath=C:\\Dokumentumok\\\xF5\xFB.txt\r\n";
    create("Windows-1250 bytes", "AutoPingShutdown", "Path", u"C:\\Dokumentumok\\őű.txt"_s, hungarianPath);
    // What the code page cannot hold makes the file UTF-16LE rather than be lost; every line it had reads as
    // before, its line ends and the bytes the code page leaves undefined included.
    create("characters the code page lacks", "S", "K", u"a€б"_s, utf16LeFile(u"[S]\r\nK=a€б\r\n"_s));
    // A section name alone can force UTF-16LE, not only a value.
    create("a section name the code page lacks", u"Ελληνικά"_s, "Mins", "x",
           utf16LeFile(u"[Ελληνικά]\r\nMins=x\r\n"_s));
    // An existing code-page file is converted whole: its old lines are decoded into UTF-16LE with
    // their bare LF and lone CR ends kept, the unended B=1 gets CRLF, and the new key follows with
    // CRLF.
    edit("a file in the code page becomes UTF-16LE", "; \xF5\r\n[S]\nA=\xF5\x81\r[T]\r\nB=1", "T", u"Kő"_s, u"б"_s,
         utf16LeFile(u"; ő\r\n[S]\nA=ő\u0081\r[T]\r\nB=1\r\nKő=б\r\n"_s));
    // Section and key lose their spaces and tabs before writing, but the value is stored as given;
    // writeString's read-back allows for the reader trimming it.
    create("names lose their blanks, the value is written as given", " \tS ", "  K\t", "  v  ", "[S]\r\nK=  v  \r\n");

    // Replacing: only the key's line changes, in the file's own spelling of the key.
    const QByteArray othersLines = "; written by hand\r\n"
                                   "\r\n"
                                   "[Other]\r\n"
                                   "IP=10.0.0.1\r\n"
                                   "Name=\xF5\xFB\x81\x98\r\n"
                                   "\t\r\n"
                                   "[ autoshutdown ]\r\n";
    const QByteArray othersTail = "Time=2024. 03. 05.\r\n"
                                  "\r\n"
                                  "[Last]\r\n"
                                  "x = y\r\n";
    // The key line has blanks around name and value; the replacement drops them and keeps the
    // file's spelling Ip. The header [ autoshutdown ], with blanks inside the brackets and lower
    // case, still matches AutoShutdown.
    const QByteArray othersBefore = othersLines + "  Ip  =  old value  \r\n" + othersTail;
    const QByteArray othersAfter = othersLines + "Ip=1.2.3.4\r\n" + othersTail;
    edit("replace among others' lines", othersBefore, "AutoShutdown", "IP", "1.2.3.4", othersAfter);
    // Only the replaced line gets CRLF; the untouched LF ends stay as they were.
    inS("replace in LF-only file", "[S]\nA=1\nB=2\n", "A", "9", "[S]\nA=9\r\nB=2\n");
    // A replaced last line without a line end gains CRLF.
    inS("replace last line without line end", "[S]\r\nA=1", "A", "2", "[S]\r\nA=2\r\n");
    // Key names match without letter case, so a is the same key as A, and only the first match is
    // replaced.
    inS("replace first of duplicate keys", "[S]\r\nA=1\r\na=2\r\n", "A", "3", "[S]\r\nA=3\r\na=2\r\n");
    const QByteArray duplicateSections = "[S]\r\nA=1\r\n[s]\r\nA=2\r\n";
    // Section names match without letter case too; only the first [S] is searched.
    inS("replace in first of duplicate sections", duplicateSections, "A", "3", "[S]\r\nA=3\r\n[s]\r\nA=2\r\n");
    // Text after the closing bracket does not stop the header matching, and the header line keeps
    // its bytes.
    inS("replace under header with text after it", "[ S ] ; main\r\nA=1\r\n", "A", "2", "[ S ] ; main\r\nA=2\r\n");
    // An empty QString writes the key with nothing after the equals sign.
    inS("replace with empty value", "[S]\r\nA=1\r\n", "A", QString(), "[S]\r\nA=\r\n");

    // Adding a key: directly after the section's last non-blank line.
    inS("new key before next section", "[S]\r\nA=1\r\n[T]\r\nC=3\r\n", "B", "2", "[S]\r\nA=1\r\nB=2\r\n[T]\r\nC=3\r\n");
    // The blank lines, one of them a single space, stay between the new key and the next header.
    const QByteArray blanksBeforeNext = "[S]\r\nA=1\r\n\r\n \r\n[T]\r\n";
    inS("new key before blank lines", blanksBeforeNext, "B", "2", "[S]\r\nA=1\r\nB=2\r\n\r\n \r\n[T]\r\n");
    inS("new key before blank lines at end", "[S]\r\nA=1\r\n\r\n", "B", "2", "[S]\r\nA=1\r\nB=2\r\n\r\n");
    const QByteArray closingComment = "[S]\r\nA=1\r\n; end\r\n\r\n[T]\r\n";
    // A comment counts as non-blank, so the new key goes after it rather than after A=1.
    inS("new key after a closing comment", closingComment, "B", "2", "[S]\r\nA=1\r\n; end\r\nB=2\r\n\r\n[T]\r\n");
    // In a section with only blank lines, the key goes directly under the header, before the blank
    // line.
    inS("new key in empty section", "[S]\r\n\r\n[T]\r\n", "A", "1", "[S]\r\nA=1\r\n\r\n[T]\r\n");
    // The new line ends with CRLF even in an LF-only file, while every other line keeps its LF.
    inS("new key in LF-only file", "[S]\nA=1\n\n[T]\nC=3\n", "B", "2", "[S]\nA=1\nB=2\r\n\n[T]\nC=3\n");
    inS("new key after last line without line end", "[S]\r\nA=1", "B", "2", "[S]\r\nA=1\r\nB=2\r\n");
    // A header without a line end first gets CRLF, then the key follows.
    inS("new key under header without line end", "[S]", "A", "1", "[S]\r\nA=1\r\n");
    const QByteArray otherKeyFirst = "[S]\r\nX=1\r\n[s]\r\nA=2\r\n";
    // The first [S] gets the new key even though the later [s] already holds A.
    inS("new key in first of duplicate sections", otherKeyFirst, "A", "3", "[S]\r\nX=1\r\nA=3\r\n[s]\r\nA=2\r\n");
    // A line without = is no key, so A=1 is added after it rather than replacing it.
    inS("line without = is no key", "[S]\r\nA\r\n", "A", "1", "[S]\r\nA\r\nA=1\r\n");
    // A line starting with a semicolon is a comment, so ;A=1 stays and A=2 is added.
    edit("commented key is no key", "[S]\r\n;A=1\r\n", "S", "A", "2", "[S]\r\n;A=1\r\nA=2\r\n");
    const QByteArray longerNames = "[SS]\r\nA=1\r\n[S]\r\nAA=1\r\n";
    // Names match whole only: SS is not S, and AA is not A.
    inS("longer names do not match", longerNames, "A", "2", "[SS]\r\nA=1\r\n[S]\r\nAA=1\r\nA=2\r\n");

    // Adding a section: at the end of the file.
    edit("new section at end", "; c\r\n[S]\r\nA=1\r\n", "T", "B", "2", "; c\r\n[S]\r\nA=1\r\n[T]\r\nB=2\r\n");
    // A trailing blank line stays where it is; the new section goes after it, not in its place.
    edit("new section after a blank end", "[S]\r\nA=1\r\n\r\n", "T", "B", "2", "[S]\r\nA=1\r\n\r\n[T]\r\nB=2\r\n");
    // The unended last line first gets CRLF so that the header starts its own line.
    edit("new section when last line has no line end", "[S]\r\nA=1", "T", "B", "2", "[S]\r\nA=1\r\n[T]\r\nB=2\r\n");
    // The old LF ends stay; the new header and key get CRLF.
    edit("new section in LF-only file", "[S]\nA=1\n", "T", "B", "2", "[S]\nA=1\n[T]\r\nB=2\r\n");
    // A=1 before any header belongs to no section, so S is created at the end rather than taken to
    // be there.
    inS("keys before the first section belong to none", "A=1\r\n", "A", "2", "A=1\r\n[S]\r\nA=2\r\n");
    // [S without a closing bracket is no header, so A=1 below it is in no section and [S] is
    // appended.
    inS("header without closing bracket is no section", "[S\r\nA=1\r\n", "A", "2", "[S\r\nA=1\r\n[S]\r\nA=2\r\n");

    // Files of other programs: a lone CR ends a line, a NUL ends a line's text, UTF-16LE stays UTF-16LE;
    // the lines a write does not replace keep their bytes.
    inS("lone CRs: replace", "[S]\rA=1\rK=v\r", "K", "w", "[S]\rA=1\rK=w\r\n");
    // In a file of lone CRs the new key line ends with CRLF; the blank line made by the second CR
    // stays after it, and the other lines keep their single CR.
    inS("lone CRs: new key", "[S]\rA=1\r\r[T]\r", "B", "2", "[S]\rA=1\rB=2\r\n\r[T]\r");
    // The unended last line gets CRLF, not a lone CR, before the new key.
    inS("lone CRs: new key after last line without line end", "[S]\rA=1", "B", "2", "[S]\rA=1\r\nB=2\r\n");
    // The last line's own CR is kept and counts as its end, so the new section follows directly.
    edit("lone CRs: new section", "[S]\rA=1\r", "T", "B", "2", "[S]\rA=1\r[T]\r\nB=2\r\n");
    // A NUL ends a line's text for reading, but a line the write does not replace is copied back
    // with its bytes after the NUL.
    inS("NUL tail of another line kept", "[S]\r\nA=1\0tail\r\nK=v\r\n"_ba, "K", "w", "[S]\r\nA=1\0tail\r\nK=w\r\n"_ba);
    // The replaced line is built anew from key and value, so the tail after its NUL is gone.
    inS("NUL tail of the replaced line goes", "[S]\r\nK=v\0tail\r\n"_ba, "K", "w", "[S]\r\nK=w\r\n");
    // A line starting with NUL counts as blank, so the B=2 in it is no key; the new B goes right
    // after A=1, before that line.
    inS("line starting with NUL is blank", "[S]\r\nA=1\r\n\0B=2\r\n"_ba, "B", "3", "[S]\r\nA=1\r\nB=3\r\n\0B=2\r\n"_ba);
    // A UTF-16LE file stays UTF-16LE, and its other lines, characters beyond the code page
    // included, are unchanged.
    inS("UTF-16LE: replace", utf16LeFile(u"[S]\r\nK=v\r\nőű=€\r\n"_s), "K", "w",
        utf16LeFile(u"[S]\r\nK=w\r\nőű=€\r\n"_s));
    inS("UTF-16LE: new key beyond the code page", utf16LeFile(u"[S]\r\nA=1\r\n"_s), u"Kб"_s, u"€б"_s,
        utf16LeFile(u"[S]\r\nA=1\r\nKб=€б\r\n"_s));
    // A lone CR ending the first line is kept; the unended last line gets CRLF before the new
    // section.
    edit("UTF-16LE: new section", utf16LeFile(u"[S]\rA=1"_s), u"Tő"_s, "B", "2",
         utf16LeFile(u"[S]\rA=1\r\n[Tő]\r\nB=2\r\n"_s));
    // A file of only the UTF-16LE byte-order mark counts as an empty UTF-16LE file and stays in
    // that encoding.
    inS("UTF-16LE: byte-order mark alone", "\xFF\xFE", "K", "v", utf16LeFile(u"[S]\r\nK=v\r\n"_s));
    // A trailing odd byte, half of a UTF-16 code unit, is dropped rather than kept.
    inS("UTF-16LE: half a character at the end goes", utf16LeFile(u"[S]\r\nA=1"_s) + 'x', "B", "2",
        utf16LeFile(u"[S]\r\nA=1\r\nB=2\r\n"_s));
    // Read in the code page, its last line is a NUL without a line end.
    const QByteArray withoutMark = utf16LeFile(u"[S]\r\nA=1\r\n"_s).sliced(2);
    // Each ASCII byte is followed by a NUL, which ends that line's text, so no line reads as the
    // header [S] and the write appends a new section after a CRLF.
    inS("UTF-16LE without its mark is in the code page", withoutMark, "A", "2", withoutMark + "\r\n[S]\r\nA=2\r\n");
}

void TestIniFile::writeString() {
    QFETCH(bool, exists);
    QFETCH(QByteArray, before);
    QFETCH(QString, section);
    QFETCH(QString, key);
    QFETCH(QString, value);
    QFETCH(QByteArray, after);

    // A fresh temporary directory per row, so no row sees another row's file; it is removed when
    // the slot returns.
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(u"TarnveilC.ini"_s);
    // Rows with exists false leave the path missing, so the write itself must create the file.
    if (exists)
        QVERIFY(writeFileBytes(path, before));

    const IniFile ini = iniAt(path);
    ini.writeString(section, key, value);
    QCOMPARE(fileBytes(path), after);
    // What was written reads back as the file holds it, whatever the blanks the file had around it.
    const QString held = after.startsWith("\xFF\xFE") ? value : cp1250().decode(cp1250().encode(value));
    // Trimmed because the reader strips the blanks around a value, as in the row that writes "  v
    // ".
    QCOMPARE(ini.readString(section, key, u"<default>"_s), held.trimmed());
}

// Five writes to a file that does not exist yet: the first creates it, later ones add keys, add a
// section and replace Hour, each one reading what the previous write left.
void TestIniFile::writesInCallOrderAndLeavesNoTemporaryFile() {
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(u"TarnveilC.ini"_s);
    const IniFile ini = iniAt(path);

    ini.writeInteger(u"AutoCountShutdown"_s, u"Hour"_s, 1);
    ini.writeInteger(u"AutoCountShutdown"_s, u"Minute"_s, 30);
    ini.writeInteger(u"AutoCountShutdown"_s, u"Second"_s, 0);
    ini.writeString(u"AutoShutdown"_s, u"IP"_s, u"szerver.példa.hu"_s);
    // Hour keeps its first position but takes the last value, 5.
    ini.writeInteger(u"AutoCountShutdown"_s, u"Hour"_s, 5);

    // The host name's accented letter is stored as one code-page byte, since every character of it
    // fits the code page.
    QCOMPARE(fileBytes(path), QByteArray("[AutoCountShutdown]\r\nHour=5\r\nMinute=30\r\nSecond=0\r\n"
                                         "[AutoShutdown]\r\nIP=szerver.p\xE9lda.hu\r\n"));
    // Only the settings file remains, so none of the five replacements leaves a temporary file
    // behind.
    QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             QStringList{u"TarnveilC.ini"_s});
}

void TestIniFile::readString_data() {
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("section");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("expected");

    // The default, so a row expecting it means the key must not be found.
    const QString fallback = u"<default>"_s;
    const auto row = [](const char* name, const QByteArray& content, const QString& expected) {
        // Rows read key K of section S; the named lambda below gives rows their own names.
        QTest::newRow(name) << content << u"S"_s << u"K"_s << expected;
    };
    row("plain", "[S]\r\nK=v\r\n", u"v"_s);
    // Blanks around the header name, the key, the equals sign and the value are ignored; the blank
    // inside the value stays.
    row("blanks around everything", " [ S ]\t\r\n \t K \t= \t a b \t\r\n", u"a b"_s);
    row("LF-only", "[S]\nK=v\n", u"v"_s);
    row("lone CR ends a line", "[S]\rK=v\r", u"v"_s);
    row("lone CRs without a final one", "[S]\rA=1\rK=v", u"v"_s);
    // LF followed by CR is two line ends, with an empty line between them.
    row("LF CR", "[S]\n\rK=v\n\r", u"v"_s);
    row("NUL ends the value", "[S]\r\nK=v\0w\r\n"_ba, u"v"_s);
    // The NUL ends the line's text before the equals sign, so the line has no = and is no key.
    row("NUL before the equals sign", "[S]\r\nK\0=v\r\n"_ba, fallback);
    // A line starting with NUL is blank, so the first K=x is not seen and the later K=v is found.
    row("line starting with NUL is blank", "[S]\r\n\0K=x\r\nK=v\r\n"_ba, u"v"_s);
    // The NUL after the closing bracket leaves [S] whole and hides [T].
    row("NUL after the header", "[S]\0[T]\r\nK=v\r\n"_ba, u"v"_s);
    // The NUL cuts the header before its closing bracket, so [S is no header.
    row("NUL inside the header", "[S\0]\r\nK=v\r\n"_ba, fallback);
    row("UTF-16LE", utf16LeFile(u"[S]\r\nK=ő€б\r\n"_s), u"ő€б"_s);
    row("UTF-16LE with lone CRs", utf16LeFile(u"[S]\rX=1\rK=v"_s), u"v"_s);
    row("UTF-16LE, NUL ends the value", utf16LeFile(u"[S]\r\nK=v\0w\r\n"_s), u"v"_s);
    row("UTF-16LE, letter case of names", utf16LeFile(u"[s]\r\nk=v\r\n"_s), u"v"_s);
    // Without the byte-order mark the bytes are read in the code page, where no line reads as [S].
    row("UTF-16LE without its mark", utf16LeFile(u"[S]\r\nK=v\r\n"_s).sliced(2), fallback);
    row("no final line end", "[S]\r\nK=v", u"v"_s);
    row("letter case of names", "[s]\r\nk=v\r\n", u"v"_s);
    // One pair of matching quotes around the whole value is removed, and the blanks inside them
    // are kept.
    row("double quotes", "[S]\r\nK=\"  a b  \"\r\n", u"  a b  "_s);
    row("single quotes", "[S]\r\nK='v'\r\n", u"v"_s);
    // Blanks are trimmed first, then the quotes around what remains are removed.
    row("quotes inside blanks", "[S]\r\nK=  \"v\"  \r\n", u"v"_s);
    // Empty quotes give an empty QString, not the default.
    row("empty quotes", "[S]\r\nK=\"\"\r\n", QString());
    // Quotes are removed only when the first and last characters are the same quote character;
    // otherwise the value stays whole.
    row("mismatched quotes", "[S]\r\nK=\"v'\r\n", u"\"v'"_s);
    // A lone quote character is both first and last, but it is no pair, so it is kept.
    row("lone double quote", "[S]\r\nK=\"\r\n", u"\""_s);
    row("lone single quote", "[S]\r\nK='\r\n", u"'"_s);
    row("opening quote only", "[S]\r\nK=\"v\r\n", u"\"v"_s);
    row("quotes inside the value", "[S]\r\nK=a \"b\"\r\n", u"a \"b\""_s);
    // Only the outermost pair is removed; the inner quotes stay.
    row("one pair of quotes only", "[S]\r\nK=\"\"v\"\"\r\n", u"\"v\""_s);
    row("empty value", "[S]\r\nK=\r\n", QString());
    row("blanks only", "[S]\r\nK= \t \r\n", QString());
    // Only the first equals sign splits key from value.
    row("equals sign in value", "[S]\r\nK=a=b\r\n", u"a=b"_s);
    row("Windows-1250 bytes", "[S]\r\nK=C:\\\xF5\xFB\r\n", u"C:\\őű"_s);
    row("text after the header", "[S] ; main\r\nK=v\r\n", u"v"_s);
    row("first of duplicate keys", "[S]\r\nK=1\r\nk=2\r\n", u"1"_s);
    row("first of duplicate sections", "[S]\r\nK=1\r\n[s]\r\nK=2\r\n", u"1"_s);
    // A later section of the same name is never searched, even when the first one lacks the key.
    row("only the first section of a name counts", "[S]\r\nX=1\r\n[S]\r\nK=2\r\n", fallback);
    row("missing key", "[S]\r\nX=1\r\n", fallback);
    row("missing section", "[T]\r\nK=1\r\n", fallback);
    row("key of another section", "[T]\r\nK=1\r\n[S]\r\nX=1\r\n", fallback);
    // A key above every header belongs to no section, so S has no K.
    row("key before the first section", "K=1\r\n[S]\r\n", fallback);
    row("line without =", "[S]\r\nK\r\n", fallback);
    row("comment", "[S]\r\n;K=1\r\n", fallback);
    row("longer names do not match", "[SS]\r\nK=1\r\n[S]\r\nKK=1\r\n", fallback);
    row("empty file", "", fallback);

    // A value of exactly IniFile::maxValueLength x's. The four rows below show that longer values
    // are cut to this length, and that inside quotes the limit counts only the characters between
    // them.
    const QByteArray longest(IniFile::maxValueLength, 'x');
    row("value cut to 2047", "[S]\r\nK=" + longest + "yz\r\n", QString::fromLatin1(longest));
    row("2047 characters whole", "[S]\r\nK=" + longest + "\r\n", QString::fromLatin1(longest));
    row("2047 characters in quotes", "[S]\r\nK=\"" + longest + "\"\r\n", QString::fromLatin1(longest));
    // The raw text is maxValueLength + 4 bytes long, but the result is still the full run of x's,
    // so quotes are taken off before the cut.
    row("long quoted value cut", "[S]\r\nK=\"" + longest + "yz\"\r\n", QString::fromLatin1(longest));

    // Rows that name their own section and key; each expects v.
    const auto named = [](const char* name, const QByteArray& content, const QString& section, const QString& key) {
        QTest::newRow(name) << content << section << key << u"v"_s;
    };
    // Both section and key match without letter case.
    named("section and key in other letter case", "[AutoShutdown]\r\nIP=v\r\n", "AUTOSHUTDOWN", "ip");
    // The first ] does not end the name here; the name reaches the later ], so a]b keeps its inner
    // bracket.
    named("brackets inside a section name", "[a]b]\r\nK=v\r\n", "a]b", "K");
}

void TestIniFile::readString() {
    QFETCH(QByteArray, content);
    QFETCH(QString, section);
    QFETCH(QString, key);
    QFETCH(QString, expected);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(u"TarnveilC.ini"_s);
    QVERIFY(writeFileBytes(path, content));
    // Checked both through a direct IniFile read and through an IniSnapshot of the same file, so
    // both parse each row alike.
    QCOMPARE(iniAt(path).readString(section, key, u"<default>"_s), expected);
    QCOMPARE(IniSnapshot(iniAt(path)).readString(section, key, u"<default>"_s), expected);
}

void TestIniFile::missingFileSectionOrKeyGivesDefaults() {
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString missing = dir.filePath(u"TarnveilC.ini"_s);
    const QString present = dir.filePath(u"Languages.ini"_s);
    QVERIFY(writeFileBytes(present, "[Settings]\r\nLanguage=Magyar\r\n"));
    // The hu settings, so readDateTime has regional formats even though no Time value is present.
    const FormatSettings hu = regional(u"hu"_s);

    // Both a missing file and a file lacking these keys give each reader's default: Settings
    // exists but has no Path, Minute or Time, and AutoPingShutdown is absent.
    for (const IniFile& ini : {iniAt(missing), iniAt(present)}) {
        for (const QString& section : {u"Settings"_s, u"AutoPingShutdown"_s}) {
            QCOMPARE(ini.readString(section, u"Path"_s, u"<default>"_s), u"<default>"_s);
            QCOMPARE(ini.readInteger(section, u"Minute"_s, 10), 10);
            QCOMPARE(ini.readDateTime(section, u"Time"_s, emptyTime(), hu, today), emptyTime());
        }
    }
    // Reading never creates the file.
    QVERIFY(!QFile::exists(missing));
}

void TestIniFile::everyCallSeesTheFileAsItIsNow() {
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(u"TarnveilC.ini"_s);
    const IniFile first = iniAt(path);
    // Two IniFile objects on one path, so that one's write must be seen by the other's next read.
    const IniFile second = iniAt(path);

    // Read before the file exists, so the default comes back.
    QCOMPARE(first.readString(u"AutoShutdown"_s, u"IP"_s, u"127.0.0.1"_s), u"127.0.0.1"_s);
    second.writeString(u"AutoShutdown"_s, u"IP"_s, u"10.0.0.2"_s);
    // first sees second's write, so first keeps no copy of the file between calls.
    QCOMPARE(first.readString(u"AutoShutdown"_s, u"IP"_s, u"127.0.0.1"_s), u"10.0.0.2"_s);

    // Another program changes the file between two calls; the next write builds on its version.
    QVERIFY(writeFileBytes(path, "[AutoShutdown]\r\nIP=10.0.0.3\r\nTime=x\r\n"));
    QCOMPARE(second.readString(u"AutoShutdown"_s, u"IP"_s, QString()), u"10.0.0.3"_s);
    first.writeString(u"AutoShutdown"_s, u"IP"_s, u"10.0.0.4"_s);
    // Time=x survives, so the write reread the file as the other program left it rather than
    // building on what second wrote.
    QCOMPARE(fileBytes(path), QByteArray("[AutoShutdown]\r\nIP=10.0.0.4\r\nTime=x\r\n"));
}

void TestIniFile::readInteger_data() {
    QTest::addColumn<QByteArray>("stored");
    QTest::addColumn<int>("expected");

    // 77 appears in no stored text, so a row expecting it means the text was rejected.
    const int fallback = 77;
    const int maxInt = std::numeric_limits<int>::max();
    const int minInt = std::numeric_limits<int>::min();
    // Decimal, 0x and $ hexadecimal with an optional sign are read across the full int range, both
    // ends included; one past either end, trailing text, inner blanks, fractions, exponents and
    // lone prefixes or signs each give the default.
    const QList<std::pair<const char*, int>> rows = {
        {"0", 0},
        {"42", 42},
        {"-42", -42},
        {"+7", 7},
        {"007", 7},
        {"  12\t", 12},
        {"\"12\"", 12},
        {"0x1E", 30},
        {"0X1e", 30},
        {"$1E", 30},
        {"$ff", 255},
        {"-0x10", -16},
        {"-$10", -16},
        {"0x7FFFFFFF", maxInt},
        {"2147483647", maxInt},
        {"-2147483648", minInt},
        {"-0x80000000", minInt},
        {"000000000000000000001", 1},
        {"2147483648", fallback},
        {"-2147483649", fallback},
        {"0x80000000", fallback},
        {"$FFFFFFFF", fallback},
        {"99999999999999999999999", fallback},
        {"", fallback},
        {"abc", fallback},
        {"12abc", fallback},
        {"0x", fallback},
        {"$", fallback},
        {"-", fallback},
        {"+", fallback},
        {"--1", fallback},
        {"+-1", fallback},
        {"0x-1", fallback},
        {"1 2", fallback},
        {"- 1", fallback},
        {"1.5", fallback},
        {"1e3", fallback},
        {"0x1G", fallback},
        {"12\xB2", fallback}, // a non-ASCII byte after the digits
    };
    // Each row is named by its stored text in quotes, so the empty text still gets a readable
    // name.
    for (const auto& [stored, expected] : rows)
        QTest::addRow("\"%s\"", stored) << QByteArray(stored) << expected;
}

void TestIniFile::readInteger() {
    QFETCH(QByteArray, stored);
    QFETCH(int, expected);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(u"TarnveilC.ini"_s);
    // Minute is the only key of AutoPingShutdown, so the row's text is the whole value read.
    QVERIFY(writeFileBytes(path, "[AutoPingShutdown]\r\nMinute=" + stored + "\r\n"));
    // Quotes and surrounding blanks are removed before parsing, as the rows "\"12\"" and "  12\t"
    // show.
    QCOMPARE(iniAt(path).readInteger(u"AutoPingShutdown"_s, u"Minute"_s, 77), expected);
}

void TestIniFile::writeInteger_data() {
    QTest::addColumn<int>("value");
    QTest::addColumn<QByteArray>("line");

    // Integers are written in plain decimal, with no plus sign and no leading zeros.
    QTest::newRow("zero") << 0 << QByteArray("N=0\r\n");
    QTest::newRow("positive") << 30 << QByteArray("N=30\r\n");
    QTest::newRow("negative") << -5 << QByteArray("N=-5\r\n");
    // The extremes of int show the writer needs no wider type and loses no digit.
    QTest::newRow("largest") << std::numeric_limits<int>::max() << QByteArray("N=2147483647\r\n");
    QTest::newRow("smallest") << std::numeric_limits<int>::min() << QByteArray("N=-2147483648\r\n");
}

void TestIniFile::writeInteger() {
    QFETCH(int, value);
    QFETCH(QByteArray, line);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(u"TarnveilC.ini"_s);
    const IniFile ini = iniAt(path);
    ini.writeInteger(u"S"_s, u"N"_s, value);
    // A new file holds one header and the one key line.
    QCOMPARE(fileBytes(path), "[S]\r\n" + line);
    // Reading back gives the same int, so every written form is one the reader accepts.
    QCOMPARE(ini.readInteger(u"S"_s, u"N"_s, 77), value);
}

void TestIniFile::readDateTime_data() {
    QTest::addColumn<QString>("settings");
    QTest::addColumn<QByteArray>("stored");
    QTest::addColumn<QDateTime>("expected");

    // Year-first date with dots, then the time on a 24-hour clock after one blank.
    QTest::newRow("hu date and time") << u"hu"_s << QByteArray("2024. 03. 05. 14:07:09") << at(2024, 3, 5, 14, 7, 9);
    // A date with no time part reads as midnight.
    QTest::newRow("hu date alone is midnight") << u"hu"_s << QByteArray("2024. 03. 05.") << at(2024, 3, 5);
    // The 12-hour time with PM adds twelve hours: 2:07:09 PM reads as 14:07:09.
    QTest::newRow("us afternoon") << u"us"_s << QByteArray("3/5/2024 2:07:09 PM") << at(2024, 3, 5, 14, 7, 9);
    QTest::newRow("us date alone is midnight") << u"us"_s << QByteArray("3/5/2024") << at(2024, 3, 5);
    // With no year, today's year 2031 is used; missing seconds read as zero.
    QTest::newRow("us without a year is today's year") << u"us"_s << QByteArray("3/5 2:07 PM") << at(2031, 3, 5, 14, 7);
    // Quotes are removed as for strings before the date is parsed.
    QTest::newRow("us quoted") << u"us"_s << QByteArray("\"3/5/2024\"") << at(2024, 3, 5);
    // Text in the hu form is rejected under us settings, not read in another form.
    QTest::newRow("hu text under us settings") << u"us"_s << QByteArray("2024. 03. 05.") << emptyTime();
    // Month 13 does not exist, so the default comes back.
    QTest::newRow("no such month") << u"us"_s << QByteArray("13/5/2024") << emptyTime();
    QTest::newRow("garbage") << u"hu"_s << QByteArray("tegnap") << emptyTime();
    QTest::newRow("empty") << u"hu"_s << QByteArray() << emptyTime();
}

void TestIniFile::readDateTime() {
    QFETCH(QString, settings);
    QFETCH(QByteArray, stored);
    QFETCH(QDateTime, expected);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(u"TarnveilC.ini"_s);
    QVERIFY(writeFileBytes(path, "[AutoShutdown]\r\nTime=" + stored + "\r\n"));
    // today is passed in, so the year a date-only text lacks never comes from the machine's clock.
    QCOMPARE(iniAt(path).readDateTime(u"AutoShutdown"_s, u"Time"_s, emptyTime(), regional(settings), today), expected);
}

void TestIniFile::writeDateTime_data() {
    QTest::addColumn<QString>("settings");
    QTest::addColumn<QDateTime>("value");
    QTest::addColumn<QByteArray>("stored");

    QTest::newRow("hu date and time") << u"hu"_s << at(2024, 3, 5, 14, 7, 9) << QByteArray("2024. 03. 05. 14:07:09");
    // At midnight only the date is written; any other time adds a blank and the time.
    QTest::newRow("hu midnight is the date alone") << u"hu"_s << at(2024, 3, 5) << QByteArray("2024. 03. 05.");
    QTest::newRow("us afternoon") << u"us"_s << at(2024, 3, 5, 14, 7, 9) << QByteArray("3/5/2024 2:07:09 PM");
    // One second past midnight is not midnight, so the time is written, as 12 with AM in the
    // 12-hour form.
    QTest::newRow("us just after midnight") << u"us"_s << at(2024, 3, 5, 0, 0, 1) << QByteArray("3/5/2024 12:00:01 AM");
    QTest::newRow("us midnight is the date alone") << u"us"_s << at(2024, 3, 5) << QByteArray("3/5/2024");
}

void TestIniFile::writeDateTime() {
    QFETCH(QString, settings);
    QFETCH(QDateTime, value);
    QFETCH(QByteArray, stored);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(u"TarnveilC.ini"_s);
    const IniFile ini = iniAt(path);
    ini.writeDateTime(u"AutoShutdown"_s, u"Time"_s, value, regional(settings));
    QCOMPARE(fileBytes(path), "[AutoShutdown]\r\nTime=" + stored + "\r\n");
    // Reading back with the same settings gives the written value, so every written form parses.
    QCOMPARE(ini.readDateTime(u"AutoShutdown"_s, u"Time"_s, emptyTime(), regional(settings), today), value);
}

void TestIniFile::lineBreaksBecomeBlanks_data() {
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<QString>("section");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QByteArray>("after");
    QTest::addColumn<QString>("injectedSection");
    QTest::addColumn<QString>("injectedKey");
    QTest::addColumn<QString>("injectedValue");

    // Written into section S of an empty file unless before is given; then the injected key is read back.
    const auto row = [](const char* name, const QByteArray& before, const QString& section, const QString& key,
                        const QString& value, const QByteArray& after, const QString& injectedSection,
                        const QString& injectedKey, const QString& injectedValue) {
        QTest::newRow(name) << before << section << key << value << after << injectedSection << injectedKey
                            << injectedValue;
    };
    const QString none = u"<default>"_s;
    // Each CR and each LF becomes one blank, so CRLF becomes two and B=evil stays inside K's
    // value.
    row("value with a key after CR LF", "", "S", "K", "a\r\nB=evil", "[S]\r\nK=a  B=evil\r\n", "S", "B", none);
    // The LFs become single blanks, so no header [T] appears and T/K stays unfound.
    row("value with a section after LF", "", "S", "K", "x\n[T]\nK=2", "[S]\r\nK=x [T] K=2\r\n", "T", "K", none);
    const QByteArray twoKeys = "[S]\r\nK=1\r\nB=2\r\n";
    // K is replaced with the CR blanked; the existing B=2 keeps its value, not the evil one.
    row("replacing shadows no key", twoKeys, "S", "K", "3\rB=evil", "[S]\r\nK=3 B=evil\r\nB=2\r\n", "S", "B", "2");
    // A key name holding CRLF becomes one key with two inner blanks.
    row("key with a key after CR LF", "", "S", "K\r\nB", "v", "[S]\r\nK  B=v\r\n", "S", "B", none);
    // The blanked section name stays on one header line, so no separate [T] header exists and T/K
    // stays unfound.
    row("section with a section after CR LF", "", "S]\r\n[T", "K", "v", "[S]  [T]\r\nK=v\r\n", "T", "K", none);
}

void TestIniFile::lineBreaksBecomeBlanks() {
    QFETCH(QByteArray, before);
    QFETCH(QString, section);
    QFETCH(QString, key);
    QFETCH(QString, value);
    QFETCH(QByteArray, after);
    QFETCH(QString, injectedSection);
    QFETCH(QString, injectedKey);
    QFETCH(QString, injectedValue);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(u"TarnveilC.ini"_s);
    // An empty before means a missing file, not an empty one.
    if (!before.isEmpty())
        QVERIFY(writeFileBytes(path, before));
    const IniFile ini = iniAt(path);
    ini.writeString(section, key, value);
    QCOMPARE(fileBytes(path), after);

    QString blanked = value;
    // Each CR and each LF replaced by one blank, as the writer stores them.
    blanked.replace(u'\r', u' ').replace(u'\n', u' ');
    // Read with the same names as written, line breaks and all, and the key is still found.
    QCOMPARE(ini.readString(section, key, u"<default>"_s), blanked);
    QCOMPARE(ini.readString(injectedSection, injectedKey, u"<default>"_s), injectedValue);
}

void TestIniFile::refusedWriteThrowsAndKeepsOldFile_data() {
    QTest::addColumn<QString>("situation");
    QTest::newRow("directory missing") << u"directory missing"_s;
    QTest::newRow("path is a directory") << u"path is a directory"_s;
    QTest::newRow("parent is a file") << u"parent is a file"_s;
    QTest::newRow("read-only file") << u"read-only file"_s;
    QTest::newRow("read-only directory") << u"read-only directory"_s;
}

void TestIniFile::refusedWriteThrowsAndKeepsOldFile() {
    QFETCH(QString, situation);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QByteArray old = "[AutoShutdown]\r\nIP=10.0.0.1\r\n";
    // The file whose bytes must survive, and the path the write goes to.
    const QString kept = dir.filePath(u"TarnveilC.ini"_s);
    QVERIFY(writeFileBytes(kept, old));
    QString path = kept;
    QString lockedDirectory;
    FailingWriter writer;

    if (situation == u"directory missing") {
        // The parent directory does not exist.
        path = dir.filePath(u"missing/TarnveilC.ini"_s);
    } else if (situation == u"path is a directory") {
        // An existing directory stands where the file would be.
        path = dir.filePath(u"Languages.ini"_s);
        QVERIFY(QDir(dir.path()).mkdir(u"Languages.ini"_s));
    } else if (situation == u"parent is a file") {
        // A path under the regular file kept, so its parent is no directory.
        path = kept + u"/TarnveilC.ini"_s;
    } else if (situation == u"read-only file") {
        // Without write bits the file is read-only, for root too, as the read-only attribute on Windows.
        QVERIFY(QFile::setPermissions(kept, QFile::ReadOwner | QFile::ReadUser | QFile::ReadGroup | QFile::ReadOther));
    } else if (situation == u"read-only directory") {
        // The directory loses write permission but keeps read and search, so the file can be read
        // but no file can be created beside it.
        lockedDirectory = dir.path();
        QVERIFY(QFile::setPermissions(lockedDirectory,
                                      QFile::ReadOwner | QFile::ExeOwner | QFile::ReadUser | QFile::ExeUser));
        // Root creates files there regardless: its writer is refused as an ordinary user's would be.
        writer.refuseCreate = !permissionsBind();
    }
    // Listing taken after the setup, so the directory made in one case is already in it, and only
    // what the write leaves behind counts.
    const QStringList entries = entriesOf(dir.path());

    QString message;
    try {
        // The writer goes in every case; only in the read-only-directory case under root does
        // refuseCreate make it refuse by itself.
        IniFile(path, cp1250(), writer).writeString(u"AutoShutdown"_s, u"IP"_s, u"10.0.0.9"_s);
    } catch (const EIniFileException& error) {
        message = error.message();
    }
    // Write permission comes back before any check, because a failing QCOMPARE returns at once and
    // QTemporaryDir could not then remove the directory.
    if (!lockedDirectory.isEmpty())
        QVERIFY(QFile::setPermissions(lockedDirectory, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));

    // The message names the path passed to IniFile, not the file whose bytes are kept.
    QCOMPARE(message, u"Unable to write to "_s + path);
    QCOMPARE(fileBytes(kept), old);
    QCOMPARE(entriesOf(dir.path()), entries);
}

void TestIniFile::failedWriteKeepsOldFile_data() {
    QTest::addColumn<bool>("exists");
    QTest::addColumn<qint64>("room");
    QTest::addColumn<bool>("refuseCreate");
    QTest::addColumn<bool>("refuseRename");
    QTest::addColumn<bool>("written");

    // room: the bytes the new file may take before the disk is full (-1: no limit).
    const qint64 newSize = threeSections().size();
    const auto row = [](const char* name, bool exists, qint64 room, bool refuseCreate, bool refuseRename,
                        bool written) {
        QTest::newRow(name) << exists << room << refuseCreate << refuseRename << written;
    };
    // A room of 0 fails on the first byte.
    row("disk full at once", true, 0, false, false, false);
    row("disk full after a few bytes", true, 10, false, false, false);
    // One byte short fails; the next row, with exact room, succeeds, so the limit is exact.
    row("disk full at the last byte", true, newSize - 1, false, false, false);
    row("room for the new file exactly", true, newSize, false, false, true);
    // -1 means no size limit, so only the refused step makes these two rows fail.
    row("creating the new file refused", true, -1, true, false, false);
    row("putting the new file in place refused", true, -1, false, true, false);
    // With no file yet, a failure must leave no file at all.
    row("no file yet, disk full", false, 5, false, false, false);
    row("no file yet, putting it in place refused", false, -1, false, true, false);
}

// Whichever step of a write fails, the old file keeps its bytes (or stays missing), no new file is left
// behind, and the error names the file.
void TestIniFile::failedWriteKeepsOldFile() {
    QFETCH(bool, exists);
    QFETCH(qint64, room);
    QFETCH(bool, refuseCreate);
    QFETCH(bool, refuseRename);
    QFETCH(bool, written);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(u"TarnveilC.ini"_s);
    const QByteArray old = threeSections();
    // Same length as old, since only the last digit of the IP changes.
    const QByteArray updated = QByteArray(old).replace("10.0.0.1", "10.0.0.9");
    if (exists)
        QVERIFY(writeFileBytes(path, old));
    const QStringList entries = entriesOf(dir.path());
    FailingWriter writer;
    writer.room = room;
    writer.refuseCreate = refuseCreate;
    writer.refuseRename = refuseRename;

    QString message;
    try {
        IniFile(path, cp1250(), writer).writeString(u"AutoShutdown"_s, u"IP"_s, u"10.0.0.9"_s);
    } catch (const EIniFileException& error) {
        message = error.message();
    }

    // Success gives no message, every failure the same one naming the path.
    QCOMPARE(message, written ? QString() : u"Unable to write to "_s + path);
    // After success the new bytes; after failure the old bytes, or none when there was no file.
    QCOMPARE(fileBytes(path), written ? updated : exists ? old : QByteArray());
    // Only rows with an existing file succeed here, so the file exists afterwards exactly when it
    // did before.
    QCOMPARE(QFile::exists(path), exists);
    // No temporary file is left in any case.
    QCOMPARE(entriesOf(dir.path()), entries);
}

void TestIniFile::unchangedFileIsNotWritten_data() {
    QTest::addColumn<QString>("value");
    QTest::addColumn<qint64>("room");
    QTest::addColumn<bool>("readOnly");
    QTest::addColumn<bool>("replaced");
    QTest::addColumn<bool>("refused");
    const auto row = [](const char* name, const QString& value, qint64 room, bool readOnly, bool replaced,
                        bool refused) { QTest::newRow(name) << value << room << readOnly << replaced << refused; };
    // The same value as the file already holds, with no limit: nothing is written and nothing
    // fails.
    row("same value", u"10.0.0.1"_s, -1, false, false, false);
    // A room of 0 would fail any write, so no error shows that nothing was written.
    row("same value, disk full", u"10.0.0.1"_s, 0, false, false, false);
    // Even with the same value, a read-only file gives the error.
    row("same value, read-only file", u"10.0.0.1"_s, -1, true, false, true);
    row("new value", u"10.0.0.9"_s, -1, false, true, false);
}

// Saving what the file already holds leaves it as it is: not replaced, not synced, and no error when the disk
// is full. A read-only file still refuses every write, changed or not.
void TestIniFile::unchangedFileIsNotWritten() {
    QFETCH(QString, value);
    QFETCH(qint64, room);
    QFETCH(bool, readOnly);
    QFETCH(bool, replaced);
    QFETCH(bool, refused);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(u"TarnveilC.ini"_s);
    QVERIFY(writeFileBytes(path, threeSections()));
    // A modification time far in the past, so any replacement of the file shows as a newer time.
    const QDateTime longAgo(QDate(2001, 1, 1), QTime(12, 0), Qt::UTC);
    {
        QFile file(path);
        // Opened for writing only to set the time, and closed at the end of the block before the
        // permissions change.
        QVERIFY(file.open(QIODevice::ReadWrite));
        QVERIFY(file.setFileTime(longAgo, QFileDevice::FileModificationTime));
    }
    if (readOnly)
        QVERIFY(QFile::setPermissions(path, QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther));
    FailingWriter writer;
    writer.room = room;

    QString message;
    try {
        IniFile(path, cp1250(), writer).writeString(u"AutoShutdown"_s, u"IP"_s, value);
    } catch (const EIniFileException& error) {
        message = error.message();
    }
    QCOMPARE(message, refused ? u"Unable to write to "_s + path : QString());
    // Only a replaced file gets a modification time other than longAgo.
    QCOMPARE(QFileInfo(path).lastModified() != longAgo, replaced);
    // A fresh IniFile without the failing writer reads what is stored: the new value after
    // success, the unchanged old one otherwise.
    QCOMPARE(IniFile(path, cp1250()).readString(u"AutoShutdown"_s, u"IP"_s, QString()), value);
}

void TestIniFile::fullDiskKeepsOldFile_data() {
    QTest::addColumn<qsizetype>("freeBytes");
    QTest::newRow("no room at all") << qsizetype(0);
    // 4096 bytes of room is less than the new file, so the write fails part way through.
    QTest::newRow("room for part of the new file") << qsizetype(4096);
}

// The same on a real disk that fills up: a tmpfs of 64 KiB.
void TestIniFile::fullDiskKeepsOldFile() {
    QFETCH(qsizetype, freeBytes);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // SmallDisk sets up a 64 KiB disk at the directory; where it cannot, the case is skipped with
    // the reason it gives.
    SmallDisk disk(dir.path(), 64 * 1024);
    if (!disk.mounted())
        QSKIP(qPrintable(disk.whyNot()));
    const QString path = dir.filePath(u"TarnveilC.ini"_s);
    // Three sections, more than a page together.
    QByteArray old;
    // Each section has 30 keys: ten lines of 67 bytes and twenty of 68, 2030 bytes, plus its
    // header; 6147 bytes in all.
    for (const char* section : {"AutoShutdown", "AutoCountShutdown", "AutoPingShutdown"}) {
        old += "[" + QByteArray(section) + "]\r\n";
        for (int key = 0; key < 30; ++key)
            old += "Key" + QByteArray::number(key) + "=" + QByteArray(60, 'v') + "\r\n";
    }
    // 6147 bytes against at most 4096 + 1024 = 5120, so the new file, about as long as the old,
    // can never fit in the room left.
    QVERIFY(old.size() > freeBytes + 1024);
    QVERIFY(writeFileBytes(path, old));
    // Fills the disk after the old file is written, leaving freeBytes of room for the new one.
    QVERIFY(disk.fill(freeBytes));
    const QStringList entries = entriesOf(dir.path());

    QString message;
    try {
        iniAt(path).writeString(u"AutoShutdown"_s, u"IP"_s, u"10.0.0.9"_s);
    } catch (const EIniFileException& error) {
        message = error.message();
    }

    // A real full disk gives the same message as FailingWriter's room limit.
    QCOMPARE(message, u"Unable to write to "_s + path);
    QCOMPARE(fileBytes(path), old);
    QCOMPARE(entriesOf(dir.path()), entries);
}

void TestIniFile::snapshotFollowsItsWrites_data() {
    QTest::addColumn<QByteArray>("before");
    // Each write is a "section/key=value" string, split at its first / and its first =.
    QTest::addColumn<QStringList>("writes"); // "section/key=value"
    QTest::addColumn<QByteArray>("after");

    const auto row = [](const char* name, const QByteArray& before, const QStringList& writes,
                        const QByteArray& after) { QTest::newRow(name) << before << writes << after; };
    // A/X=4 replaces x without letter case and keeps x's spelling; C/q=2 adds to the section C
    // made two writes earlier; the blank line before [B] stays after A's new keys.
    row("keys added and replaced in turns", "[A]\r\nx=1\r\n\r\n[B]\r\ny=2\r\n",
        {"A/k=a", "B/m=b", "A/n=c", "A/k=longer value", "C/p=1", "B/y=3", "C/q=2", "A/X=4"},
        "[A]\r\nx=4\r\nk=longer value\r\nn=c\r\n\r\n[B]\r\ny=3\r\nm=b\r\n[C]\r\np=1\r\nq=2\r\n");
    // The unended x=1 gets CRLF on the first write; later keys follow the lines added before them.
    row("no final line end", "[A]\r\nx=1", {"A/y=2", "B/z=3", "A/w=4", "B/z=5"},
        "[A]\r\nx=1\r\ny=2\r\nw=4\r\n[B]\r\nz=5\r\n");
    // N is appended after k=v gets its CRLF; S/n=2 must then go after k=v, before [N].
    row("a new section, then the unended last one", "[S]\r\nk=v", {"N/n=1", "S/n=2"},
        "[S]\r\nk=v\r\nn=2\r\n[N]\r\nn=1\r\n");
    // Only the first of A and a is written to, so a/x=3 replaces x in [A] and the later [a] keeps
    // x=2.
    row("a later section of the same name stays apart", "[A]\r\nx=1\r\n[B]\r\n[a]\r\nx=2\r\n",
        {"A/y=1", "B/k=v", "a/x=3", "A/z=2"}, "[A]\r\nx=3\r\ny=1\r\nz=2\r\n[B]\r\nk=v\r\n[a]\r\nx=2\r\n");
    // From an empty file, the last write replaces the first value in place.
    row("from nothing", "", {"S/a=1", "S/b=2", "T/c=3", "S/a=10"}, "[S]\r\na=10\r\nb=2\r\n[T]\r\nc=3\r\n");
    // The lone CRs of unreplaced lines stay, while the replaced and the new lines get CRLF.
    row("UTF-16LE with lone CRs", utf16LeFile(u"[A]\rx=1\r[B]\r"_s), {u"A/ő=€"_s, "B/k=v", "A/x=22", u"C/c=б"_s},
        utf16LeFile(u"[A]\rx=22\r\nő=€\r\n[B]\rk=v\r\n[C]\r\nc=б\r\n"_s));
}

// A snapshot takes in what it writes, so that its reads and its later writes see it; the file gets the
// same bytes as from IniFile writes, which read the file afresh each time.
void TestIniFile::snapshotFollowsItsWrites() {
    QFETCH(QByteArray, before);
    QFETCH(QStringList, writes);
    QFETCH(QByteArray, after);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(u"Lang.sml"_s);
    // The twin starts with the same bytes and gets each write through a fresh IniFile, which reads
    // the file afresh and so serves as the reference.
    const QString twin = dir.filePath(u"Twin.sml"_s);
    QVERIFY(writeFileBytes(path, before));
    QVERIFY(writeFileBytes(twin, before));

    IniSnapshot snapshot(iniAt(path));
    QMap<QString, QString> written;
    for (const QString& write : writes) {
        // Section names hold no / and keys no =, so the first of each marks the split.
        const qsizetype slash = write.indexOf(u'/');
        const qsizetype equals = write.indexOf(u'=');
        const QString section = write.first(slash);
        const QString key = write.sliced(slash + 1, equals - slash - 1);
        const QString value = write.sliced(equals + 1);
        snapshot.writeString(section, key, value);
        iniAt(twin).writeString(section, key, value);
        // Bytes are compared after every write, so the first write that goes astray is the one
        // that fails.
        QCOMPARE(fileBytes(path), fileBytes(twin));
        // Expected values keyed by lower-case names, since names match without letter case; a
        // later write to the same key replaces the earlier value.
        written.insert(section.toLower() + u'/' + key.toLower(), value);
        // After each write, every key written so far must read back through the snapshot, not just
        // the last one.
        for (auto it = written.cbegin(); it != written.cend(); ++it) {
            const QStringList names = it.key().split(u'/');
            QCOMPARE(snapshot.readString(names[0], names[1], u"<default>"_s), it.value());
        }
    }
    QCOMPARE(fileBytes(path), after);
}

// What another program wrote after the snapshot was taken survives the snapshot's next write.
void TestIniFile::snapshotWriteKeepsWhatOthersWrote() {
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(u"Lang.sml"_s);
    QVERIFY(writeFileBytes(path, "[S]\r\nA=1\r\n"));
    IniSnapshot snapshot(iniAt(path));

    // Another program rewrites the file after the snapshot was taken.
    QVERIFY(writeFileBytes(path, "[S]\r\nA=2\r\nB=2\r\n"));
    // Reads still come from the snapshot's own copy, which holds the old A.
    QCOMPARE(snapshot.readString(u"S"_s, u"A"_s, QString()), u"1"_s);
    snapshot.writeString(u"S"_s, u"C"_s, u"3"_s);
    // The write is built on the file's present bytes, not on the snapshot's copy.
    QCOMPARE(fileBytes(path), QByteArray("[S]\r\nA=2\r\nB=2\r\nC=3\r\n"));
    // After its write the snapshot holds the new bytes, so A and B read as the other program wrote
    // them.
    QCOMPARE(snapshot.readString(u"S"_s, u"A"_s, QString()), u"2"_s);
    QCOMPARE(snapshot.readString(u"S"_s, u"B"_s, QString()), u"2"_s);
}

// A write that fails leaves the snapshot as it leaves the file: the next write builds on neither.
void TestIniFile::failedSnapshotWriteChangesNothing() {
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(u"Lang.sml"_s);
    QVERIFY(writeFileBytes(path, "[S]\r\nA=1\r\n"));
    FailingWriter writer;
    // No room, so any write that must put bytes on disk fails.
    writer.room = 0;
    // The snapshot's IniFile is given this writer; the later change to writer.room must reach it
    // for the second write to succeed.
    IniSnapshot snapshot(IniFile(path, cp1250(), writer));

    QVERIFY_THROWS_EXCEPTION(EIniFileException, snapshot.writeString(u"S"_s, u"A"_s, u"9"_s));
    // The failed write leaves A at 1 in the snapshot as well as in the file.
    QCOMPARE(snapshot.readString(u"S"_s, u"A"_s, QString()), u"1"_s);
    QCOMPARE(fileBytes(path), QByteArray("[S]\r\nA=1\r\n"));

    // -1 lifts the limit.
    writer.room = -1;
    snapshot.writeString(u"S"_s, u"B"_s, u"2"_s);
    // No A=9 appears, so the snapshot kept no trace of the failed write.
    QCOMPARE(fileBytes(path), QByteArray("[S]\r\nA=1\r\nB=2\r\n"));
}

namespace {

// Small files of the shapes that catch a writer out: empty, no final line end, lone CRs, LF only, blank
// lines, a duplicate section, keys before the first section, UTF-16LE.
QByteArray randomFile(QRandomGenerator& random) {
    // Each fixed shape is one the tables above handle case by case.
    static const QList<QByteArray> fixed = {
        "",
        "[S]\r\nk=v",
        "[S]\rk=v\r",
        "[S]\rk=v",
        "[A]\nx=1\n[B]\ny=2",
        "; note\r\n[A]\r\nx=1\r\n\r\n",
        "[A]\r\n[a]\r\nx=2",
        "x=0\r\n[A]",
        "[ S ]\r\n K = v \r\n\r\n",
        "[A]\r\nk=\"q\"\r\n[B]",
        "\r\n\r\n",
    };
    // Two calls in three pick a fixed shape, a quarter of those turned into UTF-16LE; the rest
    // build random lines.
    if (random.bounded(3) != 0)
        return random.bounded(4) == 0 ? utf16LeFile(QString::fromLatin1(fixed[random.bounded(fixed.size())]))
                                      : fixed[random.bounded(fixed.size())];
    // Headers that clash by letter case, keys, blanks, a comment and junk without =.
    static const QList<QByteArray> lines = {"[S]", "[A]", "[s]", "[N]", "k=v", "K=w", "x=1", "", "  ", "; c", "junk"};
    static const QList<QByteArray> ends = {"\r\n", "\n", "\r", ""};
    QByteArray bytes;
    // Zero to five lines; zero gives an empty file.
    const int count = random.bounded(6);
    for (int i = 0; i < count; ++i)
        bytes += lines[random.bounded(lines.size())] + ends[random.bounded(i + 1 == count ? 4 : 3)];
    return bytes;
}

} // namespace

// Every sequence of writes through one snapshot leaves the file as the same writes through IniFile do, which
// reads the file afresh each time; between writes another program may delete or replace the file. Seeded, so
// that a failure repeats; the message holds what to replay.
void TestIniFile::snapshotAgreesWithTheFileOnRandomWrites() {
    // On a memory file system where there is one: every write is synced to disk.
    QTemporaryDir dir(QDir("/dev/shm").exists() ? u"/dev/shm/tst_inifile-XXXXXX"_s : QString());
    // On /dev/shm the many synced writes do not reach a physical disk; elsewhere the default
    // temporary location is used.
    QVERIFY(dir.isValid());
    const QString snapshotPath = dir.filePath(u"Snapshot.ini"_s);
    const QString filePath = dir.filePath(u"File.ini"_s);
    // Sections and keys include pairs that differ only by letter case, and one non-ASCII section
    // name.
    const QStringList sections = {u"S"_s, u"s"_s, u"A"_s, u"B"_s, u"N"_s, u"New"_s, u"ő"_s};
    const QStringList keys = {u"k"_s, u"K"_s, u"n"_s, u"x"_s, u"y"_s};
    // Values include blanks to be trimmed, quotes to be removed, the empty string and non-ASCII
    // text, so what is read back can differ from what was written.
    const QStringList values = {u"1"_s,     u"v"_s,    u"two words"_s, u" padded "_s,
                                u"\"q\""_s, QString(), u"Időpont"_s,   u"Ж"_s};

    // A fixed seed, so each run draws the same 3000 sequences and a failure repeats.
    QRandomGenerator random(20261217);
    for (int sequence = 0; sequence < 3000; ++sequence) {
        const QByteArray start = randomFile(random);
        QVERIFY(writeFileBytes(snapshotPath, start));
        QVERIFY(writeFileBytes(filePath, start));
        IniSnapshot snapshot(iniAt(snapshotPath));
        const IniFile file = iniAt(filePath);
        // Bytes are percent-encoded, so CR, LF, NUL and non-ASCII bytes print readably in the
        // replay.
        QStringList steps{u"start: "_s + QString::fromLatin1(start.toPercentEncoding())};
        const int length = 1 + random.bounded(8);
        for (int step = 0; step < length; ++step) {
            // Kind 0 of 12 deletes both files, kind 1 replaces both with another random file, and
            // the other ten write the same key through both.
            const int kind = random.bounded(12);
            if (kind == 0) {
                QFile::remove(snapshotPath);
                QFile::remove(filePath);
                steps << u"another program deletes the file"_s;
            } else if (kind == 1) {
                const QByteArray other = randomFile(random);
                QVERIFY(writeFileBytes(snapshotPath, other));
                QVERIFY(writeFileBytes(filePath, other));
                steps << u"another program writes "_s + QString::fromLatin1(other.toPercentEncoding());
            } else {
                const QString section = sections[random.bounded(sections.size())];
                const QString key = keys[random.bounded(keys.size())];
                const QString value = values[random.bounded(values.size())];
                steps << section + u'/' + key + u'=' + value;
                snapshot.writeString(section, key, value);
                file.writeString(section, key, value);
            }
            // The replay lists the starting bytes and every step so far, so the failing sequence
            // can be rebuilt by hand.
            const QString replay = u"sequence %1:\n"_s.arg(sequence) + steps.join(u'\n');
            // Both files must hold the same bytes after every step, other programs' changes
            // included.
            QVERIFY2(fileBytes(snapshotPath) == fileBytes(filePath), qPrintable(replay));
            if (kind < 2)
                continue; // the snapshot sees another program's change at its next write only
            // What the file holds now, read once, as each IniFile read would read it.
            const IniSnapshot now(iniAt(filePath));
            // Every section and key pair is compared, not only the one just written, so a snapshot
            // out of step anywhere shows.
            for (const QString& section : sections) {
                for (const QString& key : keys)
                    QVERIFY2(snapshot.readString(section, key, u"-"_s) == now.readString(section, key, u"-"_s),
                             qPrintable(replay + u"\nread "_s + section + u'/' + key));
            }
        }
    }
}

void TestIniFile::aLinkedFileIsWrittenThroughItsLink_data() {
    QTest::addColumn<QString>("linkText"); // what user/Lang.sml points to; "@" stands for the test's folder
    QTest::addColumn<QString>("target");   // the file written, relative to the test's folder; empty: none
    // Absolute: the link text holds the full path of the shared file.
    QTest::newRow("absolute") << "@/shared/Lang.sml"
                              << "shared/Lang.sml";
    QTest::newRow("relative") << "../shared/Lang.sml"
                              << "shared/Lang.sml";
    // A link to a link: the write goes to the file at the end of the chain.
    QTest::newRow("to another link") << "../shared/Link.sml"
                                     << "shared/Lang.sml";
    // Points to no file yet: the file is made there, as the link asks.
    QTest::newRow("dangling") << "../shared/New.sml"
                              << "shared/New.sml";
    // Points into a folder that does not exist: nothing can be written, and the link stays as it was.
    QTest::newRow("dangling into no folder") << "../missing/Lang.sml" << QString();
    // A link named Lang.sml pointing to itself, so it never resolves and the write fails.
    QTest::newRow("a loop") << "Lang.sml" << QString();
}

// A settings or language file that is a symbolic link, to a file shared with others, stays a link; the shared file
// gets the new content, replaced whole in its own folder, its permissions kept.
void TestIniFile::aLinkedFileIsWrittenThroughItsLink() {
    QFETCH(QString, linkText);
    QFETCH(QString, target);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // shared holds the real files, user holds the link to write through.
    QVERIFY(QDir(dir.path()).mkpath(u"shared"_s) && QDir(dir.path()).mkpath(u"user"_s));
    const QString shared = dir.filePath(u"shared/Lang.sml"_s);
    QVERIFY(writeFileBytes(shared, "[S]\r\nA=1\r\n"));
    // Group read and write bits that the replacing file must keep.
    QVERIFY(QFile::setPermissions(shared, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::WriteGroup));
    // A relative link inside shared to Lang.sml beside it, for the row that goes through two
    // links.
    QVERIFY(QFile::link(u"Lang.sml"_s, dir.filePath(u"shared/Link.sml"_s)));
    const QString link = dir.filePath(u"user/Lang.sml"_s);
    // @ becomes the temporary folder, so the absolute row gets a full path.
    linkText.replace(u'@', dir.path());
    // The link text is stored exactly as given, and readlink at the end compares it back.
    QVERIFY(::symlink(QFile::encodeName(linkText).constData(), QFile::encodeName(link).constData()) == 0);

    const IniFile file = iniAt(link);
    // Rows without a target, the loop and the link into a missing folder, must throw.
    if (target.isEmpty()) {
        QVERIFY_THROWS_EXCEPTION(EIniFileException, file.writeString(u"S"_s, u"B"_s, u"2"_s));
    } else {
        // Empty when the target does not exist yet, as for the dangling link.
        const QByteArray before = fileBytes(dir.filePath(target));
        file.writeString(u"S"_s, u"B"_s, u"2"_s);
        // A new target gets only the new section; an existing one gets B after A.
        QCOMPARE(fileBytes(dir.filePath(target)), before.isEmpty() ? "[S]\r\nB=2\r\n" : "[S]\r\nA=1\r\nB=2\r\n");
        QCOMPARE(file.readString(u"S"_s, u"B"_s, QString()), u"2"_s);
        // Permissions are checked only for a file that existed; 0x7077 keeps the owner, group and
        // other bits of QFile::Permissions and drops the User bits, which depend on who runs the
        // code.
        if (!before.isEmpty())
            QCOMPARE(QFileInfo(dir.filePath(target)).permissions() & 0x7077,
                     QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::WriteGroup);
    }
    // The link itself stays a link rather than being replaced by a regular file.
    QVERIFY(QFileInfo(link).isSymLink());
    char text[4096] = {};
    // One byte is left for the final NUL, which the zeroed buffer supplies.
    QVERIFY(::readlink(QFile::encodeName(link).constData(), text, sizeof text - 1) > 0);
    // The link text is unchanged, failed rows included.
    QCOMPARE(QFile::decodeName(text), linkText);
    // Dangling links are "system" entries to QDir.
    QCOMPARE(
        QDir(dir.filePath(u"user"_s)).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
        QStringList{u"Lang.sml"_s});
    // Only rows that reach shared/Lang.sml change it; the others leave it as it was.
    QCOMPARE(fileBytes(shared), target == u"shared/Lang.sml" ? "[S]\r\nA=1\r\nB=2\r\n" : "[S]\r\nA=1\r\n");
    // No temporary file stays in shared; New.sml appears only when the dangling link made it.
    QStringList sharedFiles{u"Lang.sml"_s, u"Link.sml"_s};
    if (target == u"shared/New.sml")
        sharedFiles.append(u"New.sml"_s);
    QCOMPARE(entriesOf(dir.filePath(u"shared"_s)), sharedFiles);
}

// Runs every slot without a GUI application object.
QTEST_GUILESS_MAIN(TestIniFile)
#include "tst_inifile.moc"
