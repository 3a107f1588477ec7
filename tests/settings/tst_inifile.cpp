#include "settings/IniFile.h"

#include "platform/AnsiCodec.h"
#include "platform/Errors.h"
#include "platform/FormatSettings.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include "support/PinnedSettings.h"
#include "support/TestFiles.h"

#include <limits>

#ifdef Q_OS_UNIX
#include <unistd.h>
#endif

using namespace Qt::StringLiterals;

namespace {

const AnsiCodec& cp1250() {
    static const AnsiCodec codec(1250);
    return codec;
}

IniFile iniAt(const QString& path) {
    return IniFile(path, cp1250());
}

// Permission bits stop a write only for an ordinary user; root writes regardless.
bool permissionsBind() {
#ifdef Q_OS_UNIX
    return geteuid() != 0;
#else
    return false; // a read-only directory does not stop writes on Windows
#endif
}

// Regional settings by name, so that table rows stay short; never the machine's own.
FormatSettings regional(const QString& name) {
    if (name == u"hu")
        return pinnedSettings(u"yyyy. MM. dd."_s, u"H:mm:ss"_s, u'.', u"de."_s, u"du."_s);
    return pinnedSettings(u"M/d/yyyy"_s, u"h:mm:ss AP"_s, u'/', u"AM"_s, u"PM"_s);
}

QDateTime at(int year, int month, int day, int hour = 0, int minute = 0, int second = 0) {
    return QDateTime(QDate(year, month, day), QTime(hour, minute, second));
}

// The day the reader is told it is, for values that leave the year out.
const QDate today(2031, 6, 15);

// The default of the schedule's "Time" key.
QDateTime emptyTime() {
    return at(1899, 12, 30);
}

} // namespace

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
};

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
    create("missing file is created", "AutoShutdown", "IP", "127.0.0.1", "[AutoShutdown]\r\nIP=127.0.0.1\r\n");
    inS("empty file", "", "K", "v", "[S]\r\nK=v\r\n");
    const QByteArray hungarianPath = "[AutoPingShutdown]\r\nPath=C:\\Dokumentumok\\\xF5\xFB.txt\r\n";
    create("Windows-1250 bytes", "AutoPingShutdown", "Path", u"C:\\Dokumentumok\\őű.txt"_s, hungarianPath);
    create("characters the code page lacks", "S", "K", u"a€б"_s, "[S]\r\nK=a\x80?\r\n");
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
    const QByteArray othersBefore = othersLines + "  Ip  =  old value  \r\n" + othersTail;
    const QByteArray othersAfter = othersLines + "Ip=1.2.3.4\r\n" + othersTail;
    edit("replace among others' lines", othersBefore, "AutoShutdown", "IP", "1.2.3.4", othersAfter);
    inS("replace in LF-only file", "[S]\nA=1\nB=2\n", "A", "9", "[S]\nA=9\r\nB=2\n");
    inS("replace last line without line end", "[S]\r\nA=1", "A", "2", "[S]\r\nA=2\r\n");
    inS("replace first of duplicate keys", "[S]\r\nA=1\r\na=2\r\n", "A", "3", "[S]\r\nA=3\r\na=2\r\n");
    const QByteArray duplicateSections = "[S]\r\nA=1\r\n[s]\r\nA=2\r\n";
    inS("replace in first of duplicate sections", duplicateSections, "A", "3", "[S]\r\nA=3\r\n[s]\r\nA=2\r\n");
    inS("replace under header with text after it", "[ S ] ; main\r\nA=1\r\n", "A", "2", "[ S ] ; main\r\nA=2\r\n");
    inS("replace with empty value", "[S]\r\nA=1\r\n", "A", QString(), "[S]\r\nA=\r\n");

    // Adding a key: directly after the section's last non-blank line.
    inS("new key before next section", "[S]\r\nA=1\r\n[T]\r\nC=3\r\n", "B", "2", "[S]\r\nA=1\r\nB=2\r\n[T]\r\nC=3\r\n");
    const QByteArray blanksBeforeNext = "[S]\r\nA=1\r\n\r\n \r\n[T]\r\n";
    inS("new key before blank lines", blanksBeforeNext, "B", "2", "[S]\r\nA=1\r\nB=2\r\n\r\n \r\n[T]\r\n");
    inS("new key before blank lines at end", "[S]\r\nA=1\r\n\r\n", "B", "2", "[S]\r\nA=1\r\nB=2\r\n\r\n");
    const QByteArray closingComment = "[S]\r\nA=1\r\n; end\r\n\r\n[T]\r\n";
    inS("new key after a closing comment", closingComment, "B", "2", "[S]\r\nA=1\r\n; end\r\nB=2\r\n\r\n[T]\r\n");
    inS("new key in empty section", "[S]\r\n\r\n[T]\r\n", "A", "1", "[S]\r\nA=1\r\n\r\n[T]\r\n");
    inS("new key in LF-only file", "[S]\nA=1\n\n[T]\nC=3\n", "B", "2", "[S]\nA=1\nB=2\r\n\n[T]\nC=3\n");
    inS("new key after last line without line end", "[S]\r\nA=1", "B", "2", "[S]\r\nA=1\r\nB=2\r\n");
    inS("new key under header without line end", "[S]", "A", "1", "[S]\r\nA=1\r\n");
    const QByteArray otherKeyFirst = "[S]\r\nX=1\r\n[s]\r\nA=2\r\n";
    inS("new key in first of duplicate sections", otherKeyFirst, "A", "3", "[S]\r\nX=1\r\nA=3\r\n[s]\r\nA=2\r\n");
    inS("line without = is no key", "[S]\r\nA\r\n", "A", "1", "[S]\r\nA\r\nA=1\r\n");
    edit("commented key is no key", "[S]\r\n;A=1\r\n", "S", "A", "2", "[S]\r\n;A=1\r\nA=2\r\n");
    const QByteArray longerNames = "[SS]\r\nA=1\r\n[S]\r\nAA=1\r\n";
    inS("longer names do not match", longerNames, "A", "2", "[SS]\r\nA=1\r\n[S]\r\nAA=1\r\nA=2\r\n");

    // Adding a section: at the end of the file.
    edit("new section at end", "; c\r\n[S]\r\nA=1\r\n", "T", "B", "2", "; c\r\n[S]\r\nA=1\r\n[T]\r\nB=2\r\n");
    edit("new section after a blank end", "[S]\r\nA=1\r\n\r\n", "T", "B", "2", "[S]\r\nA=1\r\n\r\n[T]\r\nB=2\r\n");
    edit("new section when last line has no line end", "[S]\r\nA=1", "T", "B", "2", "[S]\r\nA=1\r\n[T]\r\nB=2\r\n");
    edit("new section in LF-only file", "[S]\nA=1\n", "T", "B", "2", "[S]\nA=1\n[T]\r\nB=2\r\n");
    inS("keys before the first section belong to none", "A=1\r\n", "A", "2", "A=1\r\n[S]\r\nA=2\r\n");
    inS("header without closing bracket is no section", "[S\r\nA=1\r\n", "A", "2", "[S\r\nA=1\r\n[S]\r\nA=2\r\n");
}

void TestIniFile::writeString() {
    QFETCH(bool, exists);
    QFETCH(QByteArray, before);
    QFETCH(QString, section);
    QFETCH(QString, key);
    QFETCH(QString, value);
    QFETCH(QByteArray, after);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(u"TarnveilC.ini"_s);
    if (exists)
        QVERIFY(writeFileBytes(path, before));

    const IniFile ini = iniAt(path);
    ini.writeString(section, key, value);
    QCOMPARE(fileBytes(path), after);
    // What was written reads back as the code page holds it, whatever the blanks the file had around it.
    QCOMPARE(ini.readString(section, key, u"<default>"_s), cp1250().decode(cp1250().encode(value)).trimmed());
}

void TestIniFile::writesInCallOrderAndLeavesNoTemporaryFile() {
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(u"TarnveilC.ini"_s);
    const IniFile ini = iniAt(path);

    ini.writeInteger(u"AutoCountShutdown"_s, u"Hour"_s, 1);
    ini.writeInteger(u"AutoCountShutdown"_s, u"Minute"_s, 30);
    ini.writeInteger(u"AutoCountShutdown"_s, u"Second"_s, 0);
    ini.writeString(u"AutoShutdown"_s, u"IP"_s, u"szerver.példa.hu"_s);
    ini.writeInteger(u"AutoCountShutdown"_s, u"Hour"_s, 5);

    QCOMPARE(fileBytes(path), QByteArray("[AutoCountShutdown]\r\nHour=5\r\nMinute=30\r\nSecond=0\r\n"
                                         "[AutoShutdown]\r\nIP=szerver.p\xE9lda.hu\r\n"));
    QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             QStringList{u"TarnveilC.ini"_s});
}

void TestIniFile::readString_data() {
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("section");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("expected");

    const QString fallback = u"<default>"_s;
    const auto row = [](const char* name, const QByteArray& content, const QString& expected) {
        QTest::newRow(name) << content << u"S"_s << u"K"_s << expected;
    };
    row("plain", "[S]\r\nK=v\r\n", u"v"_s);
    row("blanks around everything", " [ S ]\t\r\n \t K \t= \t a b \t\r\n", u"a b"_s);
    row("LF-only", "[S]\nK=v\n", u"v"_s);
    row("no final line end", "[S]\r\nK=v", u"v"_s);
    row("letter case of names", "[s]\r\nk=v\r\n", u"v"_s);
    row("double quotes", "[S]\r\nK=\"  a b  \"\r\n", u"  a b  "_s);
    row("single quotes", "[S]\r\nK='v'\r\n", u"v"_s);
    row("quotes inside blanks", "[S]\r\nK=  \"v\"  \r\n", u"v"_s);
    row("empty quotes", "[S]\r\nK=\"\"\r\n", QString());
    row("mismatched quotes", "[S]\r\nK=\"v'\r\n", u"\"v'"_s);
    row("lone double quote", "[S]\r\nK=\"\r\n", u"\""_s);
    row("lone single quote", "[S]\r\nK='\r\n", u"'"_s);
    row("opening quote only", "[S]\r\nK=\"v\r\n", u"\"v"_s);
    row("quotes inside the value", "[S]\r\nK=a \"b\"\r\n", u"a \"b\""_s);
    row("one pair of quotes only", "[S]\r\nK=\"\"v\"\"\r\n", u"\"v\""_s);
    row("empty value", "[S]\r\nK=\r\n", QString());
    row("blanks only", "[S]\r\nK= \t \r\n", QString());
    row("equals sign in value", "[S]\r\nK=a=b\r\n", u"a=b"_s);
    row("Windows-1250 bytes", "[S]\r\nK=C:\\\xF5\xFB\r\n", u"C:\\őű"_s);
    row("text after the header", "[S] ; main\r\nK=v\r\n", u"v"_s);
    row("first of duplicate keys", "[S]\r\nK=1\r\nk=2\r\n", u"1"_s);
    row("first of duplicate sections", "[S]\r\nK=1\r\n[s]\r\nK=2\r\n", u"1"_s);
    row("only the first section of a name counts", "[S]\r\nX=1\r\n[S]\r\nK=2\r\n", fallback);
    row("missing key", "[S]\r\nX=1\r\n", fallback);
    row("missing section", "[T]\r\nK=1\r\n", fallback);
    row("key of another section", "[T]\r\nK=1\r\n[S]\r\nX=1\r\n", fallback);
    row("key before the first section", "K=1\r\n[S]\r\n", fallback);
    row("line without =", "[S]\r\nK\r\n", fallback);
    row("comment", "[S]\r\n;K=1\r\n", fallback);
    row("longer names do not match", "[SS]\r\nK=1\r\n[S]\r\nKK=1\r\n", fallback);
    row("empty file", "", fallback);

    const QByteArray longest(IniFile::maxValueLength, 'x');
    row("value cut to 2047", "[S]\r\nK=" + longest + "yz\r\n", QString::fromLatin1(longest));
    row("2047 characters whole", "[S]\r\nK=" + longest + "\r\n", QString::fromLatin1(longest));
    row("2047 characters in quotes", "[S]\r\nK=\"" + longest + "\"\r\n", QString::fromLatin1(longest));
    row("long quoted value cut", "[S]\r\nK=\"" + longest + "yz\"\r\n", QString::fromLatin1(longest));

    const auto named = [](const char* name, const QByteArray& content, const QString& section, const QString& key) {
        QTest::newRow(name) << content << section << key << u"v"_s;
    };
    named("section and key in other letter case", "[AutoShutdown]\r\nIP=v\r\n", "AUTOSHUTDOWN", "ip");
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
    QCOMPARE(iniAt(path).readString(section, key, u"<default>"_s), expected);
}

void TestIniFile::missingFileSectionOrKeyGivesDefaults() {
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString missing = dir.filePath(u"TarnveilC.ini"_s);
    const QString present = dir.filePath(u"Languages.ini"_s);
    QVERIFY(writeFileBytes(present, "[Settings]\r\nLanguage=Magyar\r\n"));
    const FormatSettings hu = regional(u"hu"_s);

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
    const IniFile second = iniAt(path);

    QCOMPARE(first.readString(u"AutoShutdown"_s, u"IP"_s, u"127.0.0.1"_s), u"127.0.0.1"_s);
    second.writeString(u"AutoShutdown"_s, u"IP"_s, u"10.0.0.2"_s);
    QCOMPARE(first.readString(u"AutoShutdown"_s, u"IP"_s, u"127.0.0.1"_s), u"10.0.0.2"_s);

    // Another program changes the file between two calls; the next write builds on its version.
    QVERIFY(writeFileBytes(path, "[AutoShutdown]\r\nIP=10.0.0.3\r\nTime=x\r\n"));
    QCOMPARE(second.readString(u"AutoShutdown"_s, u"IP"_s, QString()), u"10.0.0.3"_s);
    first.writeString(u"AutoShutdown"_s, u"IP"_s, u"10.0.0.4"_s);
    QCOMPARE(fileBytes(path), QByteArray("[AutoShutdown]\r\nIP=10.0.0.4\r\nTime=x\r\n"));
}

void TestIniFile::readInteger_data() {
    QTest::addColumn<QByteArray>("stored");
    QTest::addColumn<int>("expected");

    const int fallback = 77;
    const int maxInt = std::numeric_limits<int>::max();
    const int minInt = std::numeric_limits<int>::min();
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
    for (const auto& [stored, expected] : rows)
        QTest::addRow("\"%s\"", stored) << QByteArray(stored) << expected;
}

void TestIniFile::readInteger() {
    QFETCH(QByteArray, stored);
    QFETCH(int, expected);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(u"TarnveilC.ini"_s);
    QVERIFY(writeFileBytes(path, "[AutoPingShutdown]\r\nMinute=" + stored + "\r\n"));
    QCOMPARE(iniAt(path).readInteger(u"AutoPingShutdown"_s, u"Minute"_s, 77), expected);
}

void TestIniFile::writeInteger_data() {
    QTest::addColumn<int>("value");
    QTest::addColumn<QByteArray>("line");

    QTest::newRow("zero") << 0 << QByteArray("N=0\r\n");
    QTest::newRow("positive") << 30 << QByteArray("N=30\r\n");
    QTest::newRow("negative") << -5 << QByteArray("N=-5\r\n");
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
    QCOMPARE(fileBytes(path), "[S]\r\n" + line);
    QCOMPARE(ini.readInteger(u"S"_s, u"N"_s, 77), value);
}

void TestIniFile::readDateTime_data() {
    QTest::addColumn<QString>("settings");
    QTest::addColumn<QByteArray>("stored");
    QTest::addColumn<QDateTime>("expected");

    QTest::newRow("hu date and time") << u"hu"_s << QByteArray("2024. 03. 05. 14:07:09") << at(2024, 3, 5, 14, 7, 9);
    QTest::newRow("hu date alone is midnight") << u"hu"_s << QByteArray("2024. 03. 05.") << at(2024, 3, 5);
    QTest::newRow("us afternoon") << u"us"_s << QByteArray("3/5/2024 2:07:09 PM") << at(2024, 3, 5, 14, 7, 9);
    QTest::newRow("us date alone is midnight") << u"us"_s << QByteArray("3/5/2024") << at(2024, 3, 5);
    QTest::newRow("us without a year is today's year") << u"us"_s << QByteArray("3/5 2:07 PM") << at(2031, 3, 5, 14, 7);
    QTest::newRow("us quoted") << u"us"_s << QByteArray("\"3/5/2024\"") << at(2024, 3, 5);
    QTest::newRow("hu text under us settings") << u"us"_s << QByteArray("2024. 03. 05.") << emptyTime();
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
    QCOMPARE(iniAt(path).readDateTime(u"AutoShutdown"_s, u"Time"_s, emptyTime(), regional(settings), today), expected);
}

void TestIniFile::writeDateTime_data() {
    QTest::addColumn<QString>("settings");
    QTest::addColumn<QDateTime>("value");
    QTest::addColumn<QByteArray>("stored");

    QTest::newRow("hu date and time") << u"hu"_s << at(2024, 3, 5, 14, 7, 9) << QByteArray("2024. 03. 05. 14:07:09");
    QTest::newRow("hu midnight is the date alone") << u"hu"_s << at(2024, 3, 5) << QByteArray("2024. 03. 05.");
    QTest::newRow("us afternoon") << u"us"_s << at(2024, 3, 5, 14, 7, 9) << QByteArray("3/5/2024 2:07:09 PM");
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
    row("value with a key after CR LF", "", "S", "K", "a\r\nB=evil", "[S]\r\nK=a  B=evil\r\n", "S", "B", none);
    row("value with a section after LF", "", "S", "K", "x\n[T]\nK=2", "[S]\r\nK=x [T] K=2\r\n", "T", "K", none);
    const QByteArray twoKeys = "[S]\r\nK=1\r\nB=2\r\n";
    row("replacing shadows no key", twoKeys, "S", "K", "3\rB=evil", "[S]\r\nK=3 B=evil\r\nB=2\r\n", "S", "B", "2");
    row("key with a key after CR LF", "", "S", "K\r\nB", "v", "[S]\r\nK  B=v\r\n", "S", "B", none);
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
    if (!before.isEmpty())
        QVERIFY(writeFileBytes(path, before));
    const IniFile ini = iniAt(path);
    ini.writeString(section, key, value);
    QCOMPARE(fileBytes(path), after);

    QString blanked = value;
    blanked.replace(u'\r', u' ').replace(u'\n', u' ');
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

    if (situation == u"directory missing") {
        path = dir.filePath(u"missing/TarnveilC.ini"_s);
    } else if (situation == u"path is a directory") {
        path = dir.filePath(u"Languages.ini"_s);
        QVERIFY(QDir(dir.path()).mkdir(u"Languages.ini"_s));
    } else if (situation == u"parent is a file") {
        path = kept + u"/TarnveilC.ini"_s;
    } else if (situation == u"read-only file") {
        if (!permissionsBind())
            QSKIP("Permission bits do not stop this user from writing");
        QVERIFY(QFile::setPermissions(kept, QFile::ReadOwner | QFile::ReadUser));
    } else if (situation == u"read-only directory") {
        if (!permissionsBind())
            QSKIP("Permission bits do not stop this user from writing");
        lockedDirectory = dir.path();
        QVERIFY(QFile::setPermissions(lockedDirectory,
                                      QFile::ReadOwner | QFile::ExeOwner | QFile::ReadUser | QFile::ExeUser));
    }
    const QStringList entries = QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);

    QString message;
    try {
        iniAt(path).writeString(u"AutoShutdown"_s, u"IP"_s, u"10.0.0.9"_s);
    } catch (const EIniFileException& error) {
        message = error.message();
    }
    if (!lockedDirectory.isEmpty())
        QVERIFY(QFile::setPermissions(lockedDirectory, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));

    QCOMPARE(message, u"Unable to write to "_s + path);
    QCOMPARE(fileBytes(kept), old);
    QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), entries);
}

QTEST_GUILESS_MAIN(TestIniFile)
#include "tst_inifile.moc"
