#include "platform/AnsiCodec.h"
#include "platform/FormatSettings.h"
#include "protocol/Commands.h"
#include "settings/IniFile.h"
#include "settings/IniSnapshot.h"

#include "support/TestFiles.h"

#include <QLocale>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>

#include <map>
#include <memory>
#include <set>

using namespace Qt::StringLiterals;

// Every locale that Qt knows, as a user somewhere may have set it: the date and time keep the shapes the
// server and the settings file read, and what is saved through the locale's code page reads back.
namespace {

QString quotedPattern(QChar separator) {
    return separator == u'\'' ? u"''"_s : QRegularExpression::escape(QString(separator));
}

// Hour, separator, two-digit minutes, separator, two-digit seconds; the designator one blank before or after
// only on a 12-hour clock.
bool hasTimeShape(const FormatSettings& settings) {
    const QString separator = quotedPattern(settings.timeSeparator);
    const QRegularExpression twentyFour(u"^HH?%1mm%1ss$"_s.arg(separator));
    const QRegularExpression twelve(u"^(AP )?hh?%1mm%1ss( AP)?$"_s.arg(separator));
    const QString& pattern = settings.longTimePattern;
    if (twentyFour.match(pattern).hasMatch())
        return true;
    return twelve.match(pattern).hasMatch() && pattern.count(u"AP"_s) == 1;
}

// Day, month and year (four digits) in some order, joined by one separator (a blank may follow it), and that
// separator after the year at most.
bool hasDateShape(const FormatSettings& settings) {
    const QString joint = quotedPattern(settings.dateSeparator) + u" ?"_s;
    const QString field = u"(dd?|MM?|yyyy)"_s;
    const QRegularExpression shape(u"^%1(%2)%1\\2%1(%3)?$"_s.arg(field, joint, quotedPattern(settings.dateSeparator)));
    const QString& pattern = settings.shortDatePattern;
    return shape.match(pattern).hasMatch() && pattern.count(u'd') >= 1 && pattern.count(u'M') >= 1 &&
           pattern.count(u'y') == 4;
}

// The time token as the server reads it: digits and separators, the designator one blank away, one blank last.
bool isWellFormedTimeToken(const QString& token, const QTime& time, const FormatSettings& settings) {
    const bool twelveHours = settings.longTimePattern.contains(u'h');
    const QString designator = time.hour() < 12 ? settings.amDesignator : settings.pmDesignator;
    const int hour = twelveHours ? (time.hour() % 12 == 0 ? 12 : time.hour() % 12) : time.hour();
    const bool leadingZero = settings.longTimePattern.contains(u"hh"_s, Qt::CaseInsensitive);
    const QString clock = QString::number(hour).rightJustified(leadingZero ? 2 : 1, u'0') + settings.timeSeparator +
                          QString::number(time.minute()).rightJustified(2, u'0') + settings.timeSeparator +
                          QString::number(time.second()).rightJustified(2, u'0');
    if (!twelveHours)
        return token == clock + u' ';
    return token == clock + u' ' + designator + u' ' || token == designator + u' ' + clock + u' ';
}

// The date token: no blank but the last one, and with "\RS/" read back as blanks it is the short date.
bool isWellFormedDateToken(const QString& token, const QDate& date, const FormatSettings& settings) {
    if (!token.endsWith(u' ') || token.count(u' ') != 1)
        return false;
    QString text = token.chopped(1);
    text.replace(QString::fromUtf16(Commands::dateBlankEscape), u" "_s);
    return text == formatDate(date, settings).trimmed() &&
           std::all_of(text.cbegin(), text.cend(), [](QChar c) { return !c.isDigit() || c.unicode() < 0x80; });
}

const QList<QDateTime> values = {
    QDateTime(QDate(1990, 3, 14), QTime(7, 5, 9)), QDateTime(QDate(2027, 3, 14), QTime(13, 11, 15)),
    QDateTime(QDate(2004, 2, 7), QTime(0, 30, 0)), QDateTime(QDate(2026, 12, 31), QTime(23, 59, 59)),
    QDateTime(QDate(2000, 1, 1), QTime(12, 0, 0)), QDateTime(QDate(2024, 2, 29), QTime(0, 0, 0)),
};

// One line "key=value" of a section.
struct Entry {
    QString section;
    QString key;
    QString value;
};

// The entries of a plain INI text as its lines give them, in their order.
QList<Entry> entriesOf(const QString& text) {
    QList<Entry> entries;
    QString section;
    for (const QString& rawLine : text.split(QRegularExpression(u"\r\n|\n|\r"_s))) {
        const QString line = rawLine.trimmed();
        if (line.startsWith(u'[') && line.endsWith(u']'))
            section = line.sliced(1, line.size() - 2);
        else if (const qsizetype equals = line.indexOf(u'='); equals > 0)
            entries.append({section, line.first(equals).trimmed(), line.sliced(equals + 1).trimmed()});
    }
    return entries;
}

// The code pages of every locale that Qt knows, each once.
std::set<int> everyLocalesCodePage() {
    std::set<int> codePages;
    for (const QLocale& locale :
         QLocale::matchingLocales(QLocale::AnyLanguage, QLocale::AnyScript, QLocale::AnyTerritory))
        codePages.insert(AnsiCodec::codePageOf(locale));
    return codePages;
}

// The texts as they were written: the repository's files are in code page 1250.
QString hungarianText(const QString& path) {
    return AnsiCodec(1250).decode(fileBytes(path));
}

} // namespace

class TestEveryLocale : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void everyLocaleSavesAndSendsInTheWindowsShapes() {
        const QList<QLocale> locales =
            QLocale::matchingLocales(QLocale::AnyLanguage, QLocale::AnyScript, QLocale::AnyTerritory);
        QVERIFY(locales.size() > 300);
        QTemporaryDir directory;
        QVERIFY(directory.isValid());
        std::map<int, std::unique_ptr<AnsiCodec>> codecs;
        QSet<QString> savedPairs;
        QStringList shapeFailures;
        QStringList singleByteFailures;
        QStringList multiByteFailures;
        for (const QLocale& locale : locales) {
            const FormatSettings settings = FormatSettings::fromLocale(locale);
            const QString where = locale.name() + u": "_s;
            if (!hasTimeShape(settings))
                shapeFailures << where + u"long time \""_s + settings.longTimePattern + u'"';
            if (!hasDateShape(settings))
                shapeFailures << where + u"short date \""_s + settings.shortDatePattern + u'"';
            for (const QDateTime& value : values) {
                const QStringList block = Commands::timeBlock(value.date(), value.time(), settings);
                if (block.size() != 4 || block[0] != u"START_1 " || block[3] != u"STOP_1 " ||
                    !isWellFormedDateToken(block[1], value.date(), settings) ||
                    !isWellFormedTimeToken(block[2], value.time(), settings))
                    shapeFailures << where + u"block 1 \""_s + block.join(QString()) + u'"';
            }

            // Many locales share their settings and code page; the file is written once for each such pair.
            const int codePage = AnsiCodec::codePageOf(locale);
            const QString pair = QStringList{QString::number(codePage), settings.shortDatePattern,
                                             settings.longTimePattern, settings.amDesignator, settings.pmDesignator}
                                     .join(u'\n');
            if (savedPairs.contains(pair))
                continue;
            savedPairs.insert(pair);
            auto& codec = codecs[codePage];
            if (!codec)
                codec = std::make_unique<AnsiCodec>(codePage);
            // Saved twice, as a user saves again: the second value replaces the first in place.
            const QString path = directory.filePath(locale.name() + u".ini"_s);
            const IniFile file(path, *codec);
            for (const QDateTime& value : values) {
                try {
                    file.writeDateTime(u"AutoShutdown"_s, u"Time"_s, values.constFirst(), settings);
                    file.writeDateTime(u"AutoShutdown"_s, u"Time"_s, value, settings);
                } catch (const std::exception&) {
                    QFAIL(qPrintable(where + u"cannot write "_s + path));
                }
                const QDateTime back =
                    file.readDateTime(u"AutoShutdown"_s, u"Time"_s, QDateTime(), settings, value.date());
                const QByteArray expected =
                    codec->encode(u"[AutoShutdown]\r\nTime="_s + formatDateTime(value, settings) + u"\r\n"_s);
                if (back != value || fileBytes(path) != expected) {
                    (codec->isMultiByte() ? multiByteFailures : singleByteFailures)
                        << where + u"code page %1: "_s.arg(codePage) + value.toString(Qt::ISODate) + u" -> \""_s +
                               codec->decode(fileBytes(path)).simplified() + u"\" -> "_s + back.toString(Qt::ISODate);
                }
            }
        }
        qInfo("walked %lld locales; saved and read back %lld distinct settings and code pages",
              static_cast<long long>(locales.size()), static_cast<long long>(savedPairs.size()));
        const auto report = [](const QStringList& failures) {
            return u"%1 failures, first ones:\n"_s.arg(failures.size()) + failures.mid(0, 20).join(u'\n');
        };
        QVERIFY2(shapeFailures.isEmpty(), qPrintable(report(shapeFailures)));
        QVERIFY2(singleByteFailures.isEmpty(), qPrintable(report(singleByteFailures)));
        // Saving again over a value with two-byte characters must replace the whole old line.
        QVERIFY2(multiByteFailures.isEmpty(), qPrintable(report(multiByteFailures)));
    }

    // The shipped language files are UTF-16LE with the byte-order mark: every locale reads the texts they were
    // written with, never "Dateiwδchter" under Greek or "Tempor舾e" under Japanese.
    void theShippedLanguageFilesReadTheSameUnderEveryLocale_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("sample"); // one text among them beyond ASCII
        QTest::newRow("English") << u"English.sml"_s << QString();
        QTest::newRow("Deutsch") << u"Deutsch.sml"_s << u"Dateiwächter"_s;
        QTest::newRow("Languages") << u"Languages.ini"_s << u"percenként"_s;
    }
    void theShippedLanguageFilesReadTheSameUnderEveryLocale() {
        QFETCH(QString, name);
        QFETCH(QString, sample);
        const QString shipped = QStringLiteral(TARNVEIL_SHIPPED_LANGUAGES_DIR "/") + name;
        QVERIFY(fileBytes(shipped).startsWith("\xFF\xFE"));
        const QList<Entry> entries =
            entriesOf(hungarianText(QStringLiteral(TARNVEIL_REPOSITORY_LANGUAGES_DIR "/") + name));
        QVERIFY(entries.size() >= 3);
        QVERIFY(sample.isEmpty() || std::any_of(entries.cbegin(), entries.cend(),
                                                [&](const Entry& entry) { return entry.value == sample; }));
        QStringList failures;
        for (const int codePage : everyLocalesCodePage()) {
            const AnsiCodec codec(codePage);
            const IniFile file(shipped, codec);
            for (const Entry& entry : entries) {
                const QString read = file.readString(entry.section, entry.key, u"<missing>"_s);
                if (read != entry.value)
                    failures << u"code page %1: %2/%3 reads \"%4\""_s.arg(codePage).arg(entry.section, entry.key, read);
            }
        }
        QVERIFY2(failures.isEmpty(), qPrintable(failures.mid(0, 20).join(u'\n')));
    }

    // A language file the first pass creates, and a settings value, under every locale's code page: each reads back
    // every character it was written with; where the code page is 1250 the bytes are what they always were.
    void createdFilesKeepEveryCharacterUnderEveryLocale() {
        const QString golden = QStringLiteral(TARNVEIL_TEST_DATA_DIR "/Magyar.sml");
        const QList<Entry> entries = entriesOf(hungarianText(golden));
        QVERIFY(entries.size() > 20);
        const QString path = u"C:\\Dokumentumok\\Időpont – 日本.txt"_s;
        QTemporaryDir directory;
        QVERIFY(directory.isValid());
        QStringList failures;
        for (const int codePage : everyLocalesCodePage()) {
            const AnsiCodec codec(codePage);
            const QString where = u"code page %1: "_s.arg(codePage);
            // As the pass writes them: in the window's order, through one snapshot.
            const QString language = directory.filePath(u"Magyar-%1.sml"_s.arg(codePage));
            IniSnapshot pass{IniFile(language, codec)};
            for (const Entry& entry : entries)
                pass.writeString(entry.section, entry.key, entry.value);
            const IniFile created(language, codec);
            for (const Entry& entry : entries) {
                const QString read = created.readString(entry.section, entry.key, u"<missing>"_s);
                if (read != entry.value)
                    failures << where + entry.key + u" reads \""_s + read + u'"';
            }
            if (codePage == 1250 && fileBytes(language) != fileBytes(golden))
                failures << where + u"Magyar.sml differs from the golden file"_s;

            const IniFile settings(directory.filePath(u"TarnveilC-%1.ini"_s.arg(codePage)), codec);
            settings.writeString(u"AutoPingShutdown"_s, u"Path"_s, path);
            settings.writeInteger(u"AutoPingShutdown"_s, u"Minute"_s, 10);
            if (settings.readString(u"AutoPingShutdown"_s, u"Path"_s, QString()) != path)
                failures << where + u"the path reads \""_s +
                                settings.readString(u"AutoPingShutdown"_s, u"Path"_s, QString());
            const IniFile hungarian(directory.filePath(u"Hungarian-%1.ini"_s.arg(codePage)), codec);
            hungarian.writeString(u"AutoPingShutdown"_s, u"Path"_s, u"C:\\Dokumentumok\\őű.txt"_s);
            if (hungarian.readString(u"AutoPingShutdown"_s, u"Path"_s, QString()) != u"C:\\Dokumentumok\\őű.txt"_s)
                failures << where + u"the Hungarian path does not read back"_s;
            if (codePage == 1250 &&
                fileBytes(hungarian.fileName()) != "[AutoPingShutdown]\r\nPath=C:\\Dokumentumok\\\xF5\xFB.txt\r\n")
                failures << where + u"the Hungarian settings file is not in code page 1250"_s;
        }
        QVERIFY2(failures.isEmpty(), qPrintable(failures.mid(0, 20).join(u'\n')));
    }
};

QTEST_GUILESS_MAIN(TestEveryLocale)
#include "tst_everylocale.moc"
