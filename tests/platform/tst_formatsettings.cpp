/*
 * Tests FormatSettings and the free functions formatDateTime, formatDate, formatTime and
 * parseDateTime. The settings are checked as taken from real QLocales, formatting against pinned
 * patterns, and parsing of hand-written texts including ones that must fail. Further checks cover
 * the two-digit year window and two sweeps over every Qt locale: formatted text must read back,
 * and a short year must never be taken for an hour. makeSettings wraps pinnedSettings and adds
 * English month names, namedSettings gives parse rows short names, and the fixed today feeds every
 * parse so that a missing year is predictable. Every value is local time.
 */
#include "platform/FormatSettings.h"

#include "platform/DateTimeParser.h"

#include <QLocale>
#include <QTest>

#include "support/PinnedSettings.h"

using namespace Qt::StringLiterals;

namespace {

// Index 0 is January, so at(2) is March, as in fromLocale.
const QStringList englishShortMonths = {u"Jan"_s, u"Feb"_s, u"Mar"_s, u"Apr"_s, u"May"_s, u"Jun"_s,
                                        u"Jul"_s, u"Aug"_s, u"Sep"_s, u"Oct"_s, u"Nov"_s, u"Dec"_s};
const QStringList englishLongMonths = {u"January"_s,   u"February"_s, u"March"_s,    u"April"_s,
                                       u"May"_s,       u"June"_s,     u"July"_s,     u"August"_s,
                                       u"September"_s, u"October"_s,  u"November"_s, u"December"_s};

// Pinned settings with English month names, which some patterns spell out.
FormatSettings makeSettings(const QString& datePattern, const QString& timePattern, const QString& am = u"AM"_s,
                            const QString& pm = u"PM"_s, QChar dateSeparator = u'/', QChar timeSeparator = u':') {
    // pinnedSettings takes the date separator before the designators, an order different from
    // makeSettings' own parameters.
    FormatSettings settings = pinnedSettings(datePattern, timePattern, dateSeparator, am, pm, timeSeparator);
    settings.shortMonthNames = englishShortMonths;
    settings.longMonthNames = englishLongMonths;
    return settings;
}

// Settings the parse table refers to by name, so the rows stay readable.
FormatSettings namedSettings(const QString& name) {
    // Each name pairs a date and a time pattern with designators and separators; for example, "hu"
    // has year-first dates with a trailing dot, a 24-hour clock and "de."/"du." designators.
    if (name == u"us")
        return makeSettings(u"M/d/yyyy"_s, u"h:mm:ss AP"_s);
    if (name == u"hu")
        return makeSettings(u"yyyy. MM. dd."_s, u"H:mm:ss"_s, u"de."_s, u"du."_s, u'.');
    if (name == u"de")
        return makeSettings(u"dd.MM.yyyy"_s, u"HH:mm:ss"_s, u"AM"_s, u"PM"_s, u'.');
    if (name == u"gb")
        return makeSettings(u"dd/MM/yyyy"_s, u"HH:mm:ss"_s);
    if (name == u"zh")
        return makeSettings(u"yyyy/M/d"_s, u"APh:mm:ss"_s, u"上午"_s, u"下午"_s);
    if (name == u"iso")
        return makeSettings(u"yyyy-MM-dd"_s, u"HH:mm:ss"_s, u"AM"_s, u"PM"_s, u'-');
    if (name == u"names")
        return makeSettings(u"d MMM yyyy"_s, u"HH:mm:ss"_s);
    if (name == u"words")
        return makeSettings(u"d.M.yyyy"_s, u"H 'h' mm 'min' ss 's'"_s, u"AM"_s, u"PM"_s, u'.');
    // An unknown name gives default-constructed settings.
    return {};
}

// The day the parser is told it is: a year of its own, so that a text without a year shows where its year came from.
const QDate today(2031, 6, 15);

QDateTime at(int year, int month, int day, int hour = 0, int minute = 0, int second = 0, int ms = 0) {
    // Local time, as parse expects every result to be.
    return QDateTime(QDate(year, month, day), QTime(hour, minute, second, ms), Qt::LocalTime);
}

} // namespace

// Each slot with a _data twin is data-driven: QTest runs it once per row of that table.
class TestFormatSettings : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void fromLocale_data();
    void fromLocale();
    void formatDateTime_data();
    void formatDateTime();
    void formatInvalidValues();
    void parse_data();
    void parse();
    void aShortYearIsNeverTheHourInAnyLocale();
    void twoDigitYearWindow_data();
    void twoDigitYearWindow();
    void roundTripInEveryLocale();
};

void TestFormatSettings::fromLocale_data() {
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QString>("datePattern");
    QTest::addColumn<QString>("timePattern");
    QTest::addColumn<QChar>("dateSeparator");
    QTest::addColumn<QChar>("timeSeparator");
    QTest::addColumn<QString>("am");
    QTest::addColumn<QString>("pm");
    QTest::addColumn<QString>("shortMarch");
    QTest::addColumn<QString>("longMarch");

    // Each row is named after its locale; separators: the date's, then the time's.
    const auto row = [](const char* locale, const QString& datePattern, const QString& timePattern,
                        const QString& separators, const QString& am, const QString& pm, const QString& shortMarch,
                        const QString& longMarch) {
        QTest::newRow(locale) << QString(locale) << datePattern << timePattern << separators.at(0) << separators.at(1)
                              << am << pm << shortMarch << longMarch;
    };
    // Hungarian: trailing dot, time zone dropped.
    row("hu_HU", "yyyy. MM. dd.", "H:mm:ss", ".:", "de.", "du.", "márc.", "március");
    // US English: two-digit year widened, 12-hour clock.
    row("en_US", "M/d/yyyy", "h:mm:ss AP", "/:", "AM", "PM", "Mar", "March");
    // de_DE keeps AM and PM as designators, though its time pattern is 24-hour.
    row("de_DE", "dd.MM.yyyy", "HH:mm:ss", ".:", "AM", "PM", "März", "März");
    // Japanese: letters between time fields are no separator; ":" stands for them.
    row("ja_JP", "yyyy/MM/dd", "H:mm:ss", "/:", "午前", "午後", "3月", "3月");
    // Finnish: dots in the time.
    row("fi_FI", "d.M.yyyy", "H.mm.ss", "..", "ap.", "ip.", "maalisk.", "maaliskuuta");
    // Taiwanese: the day period becomes the designator, first and one blank before the time.
    row("zh_TW", "yyyy/M/d", "AP h:mm:ss", "/:", "上午", "下午", "3月", "3月");
    // Norwegian Nynorsk: quoted prefix dropped, separator taken between fields.
    row("nn_NO", "dd.MM.yyyy", "HH:mm:ss", ".:", "a.m.", "p.m.", "mars", "mars");
    // Dzongkha: syllable marks inside words are no separator; the words go. No code page carries its
    // designators, so the clock has 24 hours.
    row("dz_BT", "yyyy-MM-dd", "H:mm:ss", "-:", "", "", "༣", "ཟླ་གསུམ་པ་");
    // Arabic: right-to-left marks are no separator, and go.
    row("ar_EG", "d/M/yyyy", "h:mm:ss AP", "/:", "ص", "م", "مارس", "مارس");
    // Canadian French: words between the time fields, unpadded minutes in other locales' patterns.
    row("fr_CA", "yyyy-MM-dd", "HH:mm:ss", "-:", "a.m.", "p.m.", "mars", "mars");
    // Korean: the designator first, words after each field, a blank after the date separator.
    row("ko_KR", "yyyy. M. d.", "AP h:mm:ss", ".:", "오전", "오후", "3월", "3월");
    // Bulgarian: the year's word after the date goes, its separator with it.
    row("bg_BG", "d.MM.yyyy", "H:mm:ss", ".:", "пр.об.", "сл.об.", "март", "март");
    // C: no separator between date fields; the month's name becomes its number.
    row("C", "d/MM/yyyy", "HH:mm:ss", "/:", "AM", "PM", "Mar", "March");
}

// Checks that the locale's patterns are converted as expected, not copied from QLocale.
void TestFormatSettings::fromLocale() {
    QFETCH(QString, locale);

    const FormatSettings settings = FormatSettings::fromLocale(QLocale(locale));

    QTEST(settings.shortDatePattern, "datePattern");
    QTEST(settings.longTimePattern, "timePattern");
    QTEST(settings.dateSeparator, "dateSeparator");
    QTEST(settings.timeSeparator, "timeSeparator");
    QTEST(settings.amDesignator, "am");
    QTEST(settings.pmDesignator, "pm");
    // Both month lists must hold all twelve names before index 2 is read as March.
    QCOMPARE(settings.shortMonthNames.size(), 12);
    QCOMPARE(settings.longMonthNames.size(), 12);
    QTEST(settings.shortMonthNames.at(2), "shortMarch");
    QTEST(settings.longMonthNames.at(2), "longMarch");
}

void TestFormatSettings::formatDateTime_data() {
    QTest::addColumn<QString>("datePattern");
    QTest::addColumn<QString>("timePattern");
    QTest::addColumn<QString>("am");
    QTest::addColumn<QString>("pm");
    QTest::addColumn<QDateTime>("value");
    QTest::addColumn<QString>("expected");

    const QString us = u"M/d/yyyy"_s;
    const QString twelve = u"h:mm:ss AP"_s;
    const QString de = u"dd.MM.yyyy"_s;
    const QString dmy = u"d.M.yyyy"_s;
    const QString iso = u"yyyy-MM-dd"_s;
    // 7:05:09 shows whether single-digit fields are padded.
    const QDateTime morning = at(1990, 3, 14, 7, 5, 9);
    const auto row = [](const char* name, const QString& datePattern, const QString& timePattern,
                        const QDateTime& value, const QString& expected, const QString& am = "AM",
                        const QString& pm = "PM") {
        QTest::newRow(name) << datePattern << timePattern << am << pm << value << expected;
    };
    row("12-hour, afternoon", us, twelve, at(2004, 2, 7, 13, 5, 9), "2/7/2004 1:05:09 PM");
    // Hour 0 on a 12-hour clock is written as 12 with the AM designator.
    row("12-hour, half past midnight", us, twelve, at(2000, 1, 1, 0, 30), "1/1/2000 12:30:00 AM");
    row("12-hour, noon", us, twelve, at(2004, 2, 7, 12), "2/7/2004 12:00:00 PM");
    // Lower-case "ap" in the pattern does not change the case: the held "P.M." is written exactly.
    row("designators written as held", us, "h:mm ap", at(2004, 2, 7, 23, 59), "2/7/2004 11:59 P.M.", "a.m.", "P.M.");
    row("designator first", "yyyy/M/d", "APh:mm:ss", morning, "1990/3/14 上午7:05:09", "上午", "下午");
    row("12-hour with leading zero", us, "hh:mm:ss AP", morning, "3/14/1990 07:05:09 AM");
    row("24-hour without leading zero", us, "H:mm:ss", morning, "3/14/1990 7:05:09");
    row("24-hour with leading zero", us, "HH:mm:ss", morning, "3/14/1990 07:05:09");
    // At exactly midnight only the date is written.
    row("midnight leaves the time out", de, "HH:mm:ss", at(1899, 12, 30), "30.12.1899");
    // 500 ms past midnight still counts as midnight, since fractions are never shown.
    row("milliseconds after midnight still leave it out", de, "HH:mm:ss", at(1899, 12, 30, 0, 0, 0, 500), "30.12.1899");
    // 23:59:59.999 is cut to 23:59:59, not rounded up into the next day.
    row("fractions never written", de, "HH:mm:ss", at(2026, 12, 31, 23, 59, 59, 999), "31.12.2026 23:59:59");
    row("single-digit day and month", dmy, "H:mm:ss", at(2024, 3, 5), "5.3.2024");
    row("two-digit day and month", de, "H:mm:ss", at(2024, 3, 5), "05.03.2024");
    // "yyyy" pads a year below 1000 to four digits.
    row("year below 1000 keeps four digits", us, twelve, at(987, 6, 5), "6/5/0987");
    // "yy" keeps the year's last two digits: 2009 is written as 09.
    row("two-digit year pattern", "dd/MM/yy", twelve, at(2009, 6, 5), "05/06/09");
    row("short month name", "d MMM yyyy", "H:mm", at(1990, 3, 14, 1), "14 Mar 1990 1:00");
    row("long month name", "MMMM d, yyyy", "H:mm", at(1990, 3, 14), "March 14, 1990");
    row("quoted literals", dmy, "H 'h' mm 'min' ss 's'", morning, "14.3.1990 7 h 05 min 09 s");
    // A doubled quote writes one quote, both inside and outside quoted text.
    row("escaped quotes in and out of quotes", dmy, "H 'o''clock' mm''ss", morning, "14.3.1990 7 o'clock 05'09");
    row("letters in quotes stay text", iso, "'dMyhHmsAP' HH:mm", at(1990, 3, 14, 7, 5), "1990-03-14 dMyhHmsAP 07:05");
}

void TestFormatSettings::formatDateTime() {
    QFETCH(QString, datePattern);
    QFETCH(QString, timePattern);
    QFETCH(QString, am);
    QFETCH(QString, pm);
    QFETCH(QDateTime, value);

    // The leading :: reaches the free function, which the slot named formatDateTime would
    // otherwise hide.
    QTEST(::formatDateTime(value, makeSettings(datePattern, timePattern, am, pm)), "expected");
}

// Invalid dates, times and date-times format to an empty string.
void TestFormatSettings::formatInvalidValues() {
    const FormatSettings settings = namedSettings(u"us"_s);
    QCOMPARE(formatDate(QDate(), settings), QString());
    QCOMPARE(formatTime(QTime(), settings), QString());
    QCOMPARE(::formatDateTime(QDateTime(), settings), QString());
}

void TestFormatSettings::parse_data() {
    QTest::addColumn<QString>("settings");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QDateTime>("expected"); // invalid: the text must not parse

    // Texts without a year take today's year.
    const int thisYear = today.year();
    // An invalid QDateTime marks rows that must not parse.
    const QDateTime none;
    const auto row = [](const char* name, const QString& settings, const QString& text, const QDateTime& expected) {
        QTest::newRow(name) << settings << text << expected;
    };

    row("date alone is midnight", "us", "3/14/1990", at(1990, 3, 14));
    // Blanks before, after and between the fields are ignored.
    row("blanks around and between", "us", "  3 / 14 /1990   7 : 05 : 09  AM ", at(1990, 3, 14, 7, 5, 9));
    row("seconds optional", "us", "3/14/1990 7:05 PM", at(1990, 3, 14, 19, 5));
    row("designator ignores case", "us", "3/14/1990 7:05:09 pm", at(1990, 3, 14, 19, 5, 9));
    row("designator before the time", "us", "3/14/1990 PM 7:05", at(1990, 3, 14, 19, 5));
    row("hour and designator only", "us", "3/14/1990 7 PM", at(1990, 3, 14, 19));
    row("12 AM is midnight", "us", "1/1/2000 12:30:00 AM", at(2000, 1, 1, 0, 30));
    row("12 PM is noon", "us", "2/7/2004 12:00:00 PM", at(2004, 2, 7, 12));
    // With no designator, an hour above 12 is read on a 24-hour clock even under 12-hour settings.
    row("24-hour text under 12-hour settings", "us", "3/14/1990 19:05", at(1990, 3, 14, 19, 5));
    row("fraction of a second ignored", "us", "3/14/1990 7:05:09.750 AM", at(1990, 3, 14, 7, 5, 9));
    row("missing year", "us", "3/14", at(thisYear, 3, 14));
    row("missing year with a time", "us", "3/14 7:05:09", at(thisYear, 3, 14, 7, 5, 9));
    // With today in 2031 the window runs 1982 to 2081, so 49 becomes 2049.
    row("two-digit year", "us", "3/14/49", at(2049, 3, 14));
    row("one-digit year", "us", "3/14/5", at(2005, 3, 14));
    row("four digits keep a small year", "us", "6/5/0987", at(987, 6, 5));
    row("leap day", "us", "2/29/2024 12:34:56 PM", at(2024, 2, 29, 12, 34, 56));

    row("trailing separator", "hu", "1990. 03. 14.", at(1990, 3, 14));
    row("without the pattern's blanks", "hu", "1990.3.14", at(1990, 3, 14));
    row("trailing separator before the time", "hu", "1990. 03. 14. 7:05:09", at(1990, 3, 14, 7, 5, 9));
    // Designators match regardless of case, so "DU." is the held "du.".
    row("designator with dots", "hu", "1990. 03. 14. DU. 7:05", at(1990, 3, 14, 19, 5));
    row("day-first order", "de", "14.03.1990 07:05", at(1990, 3, 14, 7, 5));
    // A trailing separator may stand where the year would be.
    row("day-first missing year", "de", "14.3.", at(thisYear, 3, 14));
    row("year-first missing year", "iso", "03-14", at(thisYear, 3, 14));
    row("designator glued to the hour", "zh", "1990/3/14 下午7:05:09", at(1990, 3, 14, 19, 5, 9));
    row("short month name", "names", "14 mar 1990", at(1990, 3, 14));
    row("long month name", "names", "14 MARCH 1990 7:05", at(1990, 3, 14, 7, 5));
    // A month number is accepted where the pattern spells out names.
    row("month number where names are used", "names", "14 3 1990", at(1990, 3, 14));
    row("words of the time pattern", "words", "14.3.1990 7 h 05 min 09 s", at(1990, 3, 14, 7, 5, 9));
    // A plain colon-separated time is accepted under a pattern that writes words between the
    // fields.
    row("plain time under a worded pattern", "words", "14.3.1990 7:05", at(1990, 3, 14, 7, 5));

    // A year of one or two digits followed by a lone number: the date reads, the time does not, so nothing
    // does; the year is never taken for an hour. Only a year that runs into the time is no year.
    row("short year, lone number", "gb", "07/02/12 13", none);
    // Once the number after the date carries minutes, it is a time and the two-digit year stands.
    row("short year, time", "gb", "07/02/12 13:05", at(2012, 2, 7, 13, 5));
    row("short year alone", "gb", "07/02/12", at(2012, 2, 7));
    row("no year, time", "gb", "07/02 13:05", at(thisYear, 2, 7, 13, 5));
    row("one-digit year, lone number", "us", "7/2/5 9", none);
    // A designator makes the lone 9 an hour, so the one-digit year stands.
    row("one-digit year, hour and designator", "us", "7/2/5 9 PM", at(2005, 7, 2, 21));
    // Unlike the row above, this year-less text with only two date fields before "7 PM" must fail.
    row("no year, hour and designator", "us", "3/14 7 PM", none);
    // The trailing separator ends the date without a year, and 7:05 is the time.
    row("year running into the time", "de", "14.3. 7:05", at(thisYear, 3, 14, 7, 5));
    // The same rule holds for year-first dates: the lone 13 makes the whole text fail.
    row("year-first, lone number after the day", "hu", "12. 02. 07. 13", none);

    row("empty", "us", QString(), none);
    row("blanks only", "us", "   ", none);
    row("garbage", "us", "tomorrow", none);
    row("text after the date", "us", "3/14/1990 x", none);
    row("text after the time", "us", "3/14/1990 7:05 PM PM", none);
    row("31 February", "us", "2/31/2024", none);
    row("29 February of a common year", "us", "2/29/2023", none);
    row("month 13", "us", "13/1/2024", none);
    // A year has at most four digits.
    row("five-digit year", "us", "3/14/19900", none);
    row("hour 25", "us", "3/14/1990 25:00", none);
    row("minute 60", "us", "3/14/1990 7:60", none);
    // With a designator the hour must lie between 1 and 12, so 13 and (below) 0 are rejected.
    row("hour 13 with a designator", "us", "3/14/1990 13:00 PM", none);
    row("hour 0 with a designator", "us", "3/14/1990 0:30 AM", none);
    // A bare number after a full date is not an hour unless minutes or a designator come with it.
    row("hour without minutes or designator", "de", "14.03.1990 7", none);
    row("designator without a time", "us", "3/14/1990 PM", none);
    row("unknown month name", "names", "14 Foo 1990", none);
    row("single number", "us", "14", none);
}

void TestFormatSettings::parse() {
    QFETCH(QString, settings);
    QFETCH(QString, text);
    QFETCH(QDateTime, expected);

    // The fixed today makes year-less and two-digit-year rows give the same result on any run.
    const std::optional<QDateTime> parsed = parseDateTime(text, namedSettings(settings), today);

    if (!expected.isValid()) {
        // On failure the message shows what the text was wrongly read as.
        QVERIFY2(!parsed, qPrintable(parsed ? parsed->toString(Qt::ISODate) : QString()));
        return;
    }
    QVERIFY(parsed.has_value());
    QCOMPARE(*parsed, expected);
    // QDateTime equality compares instants, so a result with another time spec could still compare
    // equal; the spec is checked on its own.
    QCOMPARE(parsed->timeSpec(), Qt::LocalTime);
}

void TestFormatSettings::twoDigitYearWindow_data() {
    QTest::addColumn<QDate>("today");
    QTest::addColumn<QString>("year");
    QTest::addColumn<int>("expected");

    // The year of one or two digits, read in the hundred years from 49 before today's year to 50 after it.
    const auto row = [](const char* name, const QDate& today, const QString& year, int expected) {
        QTest::newRow(name) << today << year << expected;
    };
    const QDate in2026(2026, 6, 15);
    // With today in 2026 the window runs 1977 to 2076, so 50 becomes 2050.
    row("50 ahead", in2026, "50", 2050);
    row("49 back", in2026, "77", 1977);
    row("last of the window", in2026, "76", 2076);
    row("this year", in2026, "26", 2026);
    row("00", in2026, "00", 2000);
    row("99", in2026, "99", 1999);
    row("one digit", in2026, "5", 2005);
    // Only today's year sets the window, so New Year's Day and New Year's Eve give the same
    // results.
    row("on New Year's Day", QDate(2026, 1, 1), "77", 1977);
    row("on New Year's Eve", QDate(2026, 12, 31), "76", 2076);
    row("in 2000, 50 ahead", QDate(2000, 3, 1), "50", 2050);
    row("in 2000, 49 back", QDate(2000, 3, 1), "51", 1951);
    // In 1999 the window is 1950 to 2049, so 50 becomes 1950.
    row("in 1999, as a fixed 1950 to 2049", QDate(1999, 3, 1), "50", 1950);
    // In 2080 the window is 2031 to 2130, so 30 becomes 2130.
    row("across the next century", QDate(2080, 3, 1), "30", 2130);
    // Four digits are taken as written, outside the window.
    row("four digits stay", in2026, "1950", 1950);
}

void TestFormatSettings::twoDigitYearWindow() {
    QFETCH(QDate, today);
    QFETCH(QString, year);
    QFETCH(int, expected);

    // A date-only text under US settings, so only the year field varies.
    const std::optional<QDateTime> parsed = parseDateTime(u"3/14/"_s + year, namedSettings(u"us"_s), today);
    QVERIFY(parsed.has_value());
    QCOMPARE(parsed->date(), QDate(expected, 3, 14));
}

void TestFormatSettings::roundTripInEveryLocale() {
    // The values cover midnight (date alone), noon, a leap day, the last second of a year and one
    // second past midnight, which must still write its time.
    const QList<QDateTime> values = {
        at(1899, 12, 30),      at(1990, 3, 14, 7, 5, 9),    at(2004, 2, 7, 12),      at(2026, 12, 31, 23, 59, 59),
        at(2000, 1, 1, 0, 30), at(2024, 2, 29, 12, 34, 56), at(1987, 11, 2, 0, 0, 1)};
    // Native digits beyond ASCII count as failures: every formatted text must use ASCII digits.
    const auto asciiDigitsOnly = [](const QString& text) {
        return std::all_of(text.cbegin(), text.cend(), [](QChar c) { return !c.isDigit() || c.unicode() < 0x80; });
    };

    QStringList failures;
    // Any language, script and territory gives every locale Qt knows.
    const QList<QLocale> locales =
        QLocale::matchingLocales(QLocale::AnyLanguage, QLocale::AnyScript, QLocale::AnyTerritory);
    for (const QLocale& locale : locales) {
        const FormatSettings settings = FormatSettings::fromLocale(locale);
        const QString where = locale.bcp47Name() + u" ("_s + locale.name() + u"): "_s;
        for (const QDateTime& value : values) {
            const QString text = ::formatDateTime(value, settings);
            const std::optional<QDateTime> back = parseDateTime(text, settings, today);
            // A value fails if it does not parse, parses to another value, or was written with
            // non-ASCII digits.
            if (!back || *back != value || !asciiDigitsOnly(text)) {
                failures << where + value.toString(Qt::ISODate) + u" -> \""_s + text + u"\" -> "_s +
                                (back ? back->toString(Qt::ISODate) : u"nothing"_s);
            }
            const QString dateText = formatDate(value.date(), settings);
            const std::optional<QDateTime> day = parseDateTime(dateText, settings, today);
            // The date written alone must read back as midnight of that day.
            if (!day || *day != QDateTime(value.date(), QTime(0, 0), Qt::LocalTime))
                failures << where + u"date alone \""_s + dateText + u"\" does not read back as midnight"_s;
        }
    }
    // Failures are collected rather than stopping at the first, so one run reports the total and
    // the first twenty.
    QVERIFY2(failures.isEmpty(),
             qPrintable(u"%1 failures, first ones:\n"_s.arg(failures.size()) + failures.mid(0, 20).join(u'\n')));
}

// In every locale, the short date with a two-digit year: alone, with a time, and with a lone number after it,
// which reads as nothing rather than as a date of this year with the year as its hour.
void TestFormatSettings::aShortYearIsNeverTheHourInAnyLocale() {
    const QDate date(2012, 2, 7);
    const QTime time(13, 5);
    QStringList failures;
    const QList<QLocale> locales =
        QLocale::matchingLocales(QLocale::AnyLanguage, QLocale::AnyScript, QLocale::AnyTerritory);
    for (const QLocale& locale : locales) {
        const FormatSettings settings = FormatSettings::fromLocale(locale);
        const QString where = locale.bcp47Name() + u" ("_s + locale.name() + u"): "_s;
        QString dateText = formatDate(date, settings);
        // Without exactly one four-digit year to shorten, the locale cannot be tested and counts
        // as a failure.
        if (dateText.count(u"2012"_s) != 1) {
            failures << where + u"no four-digit year in \""_s + dateText + u'"';
            continue;
        }
        // Shortening 2012 to 12 gives the two-digit form; with today in 2031, the window reads it
        // back as 2012.
        dateText.replace(u"2012"_s, u"12"_s);
        const std::optional<QDateTime> alone = parseDateTime(dateText, settings, today);
        if (!alone || *alone != QDateTime(date, QTime(0, 0), Qt::LocalTime))
            failures << where + u"\""_s + dateText + u"\" is not 7 February 2012"_s;
        const QString withTime = dateText + u' ' + formatTime(time, settings);
        const std::optional<QDateTime> timed = parseDateTime(withTime, settings, today);
        if (!timed || *timed != QDateTime(date, time, Qt::LocalTime))
            failures << where + u"\""_s + withTime + u"\" is not 7 February 2012 13:05"_s;
        // The lone number after a short year must make the text fail, never become a year-less
        // date at hour 13.
        const QString lone = dateText + u" 13"_s;
        if (const std::optional<QDateTime> misread = parseDateTime(lone, settings, today))
            failures << where + u"\""_s + lone + u"\" reads as "_s + misread->toString(Qt::ISODate);
    }
    QVERIFY2(failures.isEmpty(),
             qPrintable(u"%1 failures, first ones:\n"_s.arg(failures.size()) + failures.mid(0, 20).join(u'\n')));
}

QTEST_GUILESS_MAIN(TestFormatSettings)

#include "tst_formatsettings.moc"
