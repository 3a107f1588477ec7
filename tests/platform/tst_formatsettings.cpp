#include "platform/FormatSettings.h"

#include "platform/DateTimeParser.h"

#include <QLocale>
#include <QTest>

#include "support/PinnedSettings.h"

using namespace Qt::StringLiterals;

namespace {

const QStringList englishShortMonths = {u"Jan"_s, u"Feb"_s, u"Mar"_s, u"Apr"_s, u"May"_s, u"Jun"_s,
                                        u"Jul"_s, u"Aug"_s, u"Sep"_s, u"Oct"_s, u"Nov"_s, u"Dec"_s};
const QStringList englishLongMonths = {u"January"_s,   u"February"_s, u"March"_s,    u"April"_s,
                                       u"May"_s,       u"June"_s,     u"July"_s,     u"August"_s,
                                       u"September"_s, u"October"_s,  u"November"_s, u"December"_s};

// Pinned settings with English month names, which some patterns spell out.
FormatSettings makeSettings(const QString& datePattern, const QString& timePattern, const QString& am = u"AM"_s,
                            const QString& pm = u"PM"_s, QChar dateSeparator = u'/', QChar timeSeparator = u':') {
    FormatSettings settings = pinnedSettings(datePattern, timePattern, dateSeparator, am, pm, timeSeparator);
    settings.shortMonthNames = englishShortMonths;
    settings.longMonthNames = englishLongMonths;
    return settings;
}

// Settings the parse table refers to by name, so the rows stay readable.
FormatSettings namedSettings(const QString& name) {
    if (name == u"us")
        return makeSettings(u"M/d/yyyy"_s, u"h:mm:ss AP"_s);
    if (name == u"hu")
        return makeSettings(u"yyyy. MM. dd."_s, u"H:mm:ss"_s, u"de."_s, u"du."_s, u'.');
    if (name == u"de")
        return makeSettings(u"dd.MM.yyyy"_s, u"HH:mm:ss"_s, u"AM"_s, u"PM"_s, u'.');
    if (name == u"zh")
        return makeSettings(u"yyyy/M/d"_s, u"APh:mm:ss"_s, u"上午"_s, u"下午"_s);
    if (name == u"iso")
        return makeSettings(u"yyyy-MM-dd"_s, u"HH:mm:ss"_s, u"AM"_s, u"PM"_s, u'-');
    if (name == u"names")
        return makeSettings(u"d MMM yyyy"_s, u"HH:mm:ss"_s);
    if (name == u"words")
        return makeSettings(u"d.M.yyyy"_s, u"H 'h' mm 'min' ss 's'"_s, u"AM"_s, u"PM"_s, u'.');
    return {};
}

// The day the parser is told it is: a year of its own, so that a text without a year shows where its year came from.
const QDate today(2031, 6, 15);

QDateTime at(int year, int month, int day, int hour = 0, int minute = 0, int second = 0, int ms = 0) {
    return QDateTime(QDate(year, month, day), QTime(hour, minute, second, ms), Qt::LocalTime);
}

} // namespace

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

    QTest::newRow("Hungarian: trailing dot, time zone dropped")
        << u"hu_HU"_s << u"yyyy. MM. dd."_s << u"H:mm:ss"_s << QChar(u'.') << QChar(u':') << u"de."_s << u"du."_s
        << u"márc."_s << u"március"_s;
    QTest::newRow("US English: two-digit year widened, 12-hour clock")
        << u"en_US"_s << u"M/d/yyyy"_s << u"h:mm:ss AP"_s << QChar(u'/') << QChar(u':') << u"AM"_s << u"PM"_s
        << u"Mar"_s << u"March"_s;
    QTest::newRow("German") << u"de_DE"_s << u"dd.MM.yyyy"_s << u"HH:mm:ss"_s << QChar(u'.') << QChar(u':') << u"AM"_s
                            << u"PM"_s << u"März"_s << u"März"_s;
    QTest::newRow("Japanese: letters between time fields are no separator")
        << u"ja_JP"_s << u"yyyy/MM/dd"_s << u"H時mm分ss秒"_s << QChar(u'/') << QChar(u':') << u"午前"_s << u"午後"_s
        << u"3月"_s << u"3月"_s;
    QTest::newRow("Finnish: dots in the time")
        << u"fi_FI"_s << u"d.M.yyyy"_s << u"H.mm.ss"_s << QChar(u'.') << QChar(u'.') << u"ap."_s << u"ip."_s
        << u"maalisk."_s << u"maaliskuuta"_s;
    QTest::newRow("Taiwanese: day period becomes the designator")
        << u"zh_TW"_s << u"yyyy/M/d"_s << u"APh:mm:ss"_s << QChar(u'/') << QChar(u':') << u"上午"_s << u"下午"_s
        << u"3月"_s << u"3月"_s;
    QTest::newRow("Norwegian Nynorsk: quoted prefix, separator taken between fields")
        << u"nn_NO"_s << u"dd.MM.yyyy"_s << u"'kl'. HH:mm:ss"_s << QChar(u'.') << QChar(u':') << u"a.m."_s << u"p.m."_s
        << u"mars"_s << u"mars"_s;
    QTest::newRow("Dzongkha: syllable marks inside words are no separator")
        << u"dz_BT"_s << u"yyyy-MM-dd"_s << u"ཆུ་ཚོད་ h སྐར་མ་ mm:ss AP"_s << QChar(u'-') << QChar(u':') << u"སྔ་ཆ་"_s
        << u"ཕྱི་ཆ་"_s << u"༣"_s << u"ཟླ་གསུམ་པ་"_s;
    QTest::newRow("Arabic: right-to-left marks are no separator")
        << u"ar_EG"_s << u"d\u200F/M\u200F/yyyy"_s << u"h:mm:ss AP"_s << QChar(u'/') << QChar(u':') << u"ص"_s << u"م"_s
        << u"مارس"_s << u"مارس"_s;
    QTest::newRow("C: no separator between date fields") << u"C"_s << u"d MMM yyyy"_s << u"HH:mm:ss"_s << QChar(u'/')
                                                         << QChar(u':') << u"AM"_s << u"PM"_s << u"Mar"_s << u"March"_s;
}

void TestFormatSettings::fromLocale() {
    QFETCH(QString, locale);

    const FormatSettings settings = FormatSettings::fromLocale(QLocale(locale));

    QTEST(settings.shortDatePattern, "datePattern");
    QTEST(settings.longTimePattern, "timePattern");
    QTEST(settings.dateSeparator, "dateSeparator");
    QTEST(settings.timeSeparator, "timeSeparator");
    QTEST(settings.amDesignator, "am");
    QTEST(settings.pmDesignator, "pm");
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
    QTest::newRow("12-hour, afternoon") << us << twelve << u"AM"_s << u"PM"_s << at(2004, 2, 7, 13, 5, 9)
                                        << u"2/7/2004 1:05:09 PM"_s;
    QTest::newRow("12-hour, half past midnight")
        << us << twelve << u"AM"_s << u"PM"_s << at(2000, 1, 1, 0, 30) << u"1/1/2000 12:30:00 AM"_s;
    QTest::newRow("12-hour, noon") << us << twelve << u"AM"_s << u"PM"_s << at(2004, 2, 7, 12)
                                   << u"2/7/2004 12:00:00 PM"_s;
    QTest::newRow("designators written as held")
        << us << u"h:mm ap"_s << u"a.m."_s << u"P.M."_s << at(2004, 2, 7, 23, 59) << u"2/7/2004 11:59 P.M."_s;
    QTest::newRow("designator before the time") << u"yyyy/M/d"_s << u"APh:mm:ss"_s << u"上午"_s << u"下午"_s
                                                << at(1990, 3, 14, 7, 5, 9) << u"1990/3/14 上午7:05:09"_s;
    QTest::newRow("12-hour with leading zero")
        << us << u"hh:mm:ss AP"_s << u"AM"_s << u"PM"_s << at(1990, 3, 14, 7, 5, 9) << u"3/14/1990 07:05:09 AM"_s;
    QTest::newRow("24-hour without leading zero")
        << us << u"H:mm:ss"_s << u"AM"_s << u"PM"_s << at(1990, 3, 14, 7, 5, 9) << u"3/14/1990 7:05:09"_s;
    QTest::newRow("24-hour with leading zero")
        << us << u"HH:mm:ss"_s << u"AM"_s << u"PM"_s << at(1990, 3, 14, 7, 5, 9) << u"3/14/1990 07:05:09"_s;
    QTest::newRow("midnight leaves the time out")
        << u"dd.MM.yyyy"_s << u"HH:mm:ss"_s << u"AM"_s << u"PM"_s << at(1899, 12, 30) << u"30.12.1899"_s;
    QTest::newRow("milliseconds after midnight still leave it out")
        << u"dd.MM.yyyy"_s << u"HH:mm:ss"_s << u"AM"_s << u"PM"_s << at(1899, 12, 30, 0, 0, 0, 500) << u"30.12.1899"_s;
    QTest::newRow("fractions never written") << u"dd.MM.yyyy"_s << u"HH:mm:ss"_s << u"AM"_s << u"PM"_s
                                             << at(2026, 12, 31, 23, 59, 59, 999) << u"31.12.2026 23:59:59"_s;
    QTest::newRow("single-digit day and month")
        << u"d.M.yyyy"_s << u"H:mm:ss"_s << u"AM"_s << u"PM"_s << at(2024, 3, 5) << u"5.3.2024"_s;
    QTest::newRow("two-digit day and month")
        << u"dd.MM.yyyy"_s << u"H:mm:ss"_s << u"AM"_s << u"PM"_s << at(2024, 3, 5) << u"05.03.2024"_s;
    QTest::newRow("year below 1000 keeps four digits")
        << us << twelve << u"AM"_s << u"PM"_s << at(987, 6, 5) << u"6/5/0987"_s;
    QTest::newRow("two-digit year pattern")
        << u"dd/MM/yy"_s << twelve << u"AM"_s << u"PM"_s << at(2009, 6, 5) << u"05/06/09"_s;
    QTest::newRow("short month name") << u"d MMM yyyy"_s << u"H:mm"_s << u"AM"_s << u"PM"_s << at(1990, 3, 14, 1)
                                      << u"14 Mar 1990 1:00"_s;
    QTest::newRow("long month name") << u"MMMM d, yyyy"_s << u"H:mm"_s << u"AM"_s << u"PM"_s << at(1990, 3, 14)
                                     << u"March 14, 1990"_s;
    QTest::newRow("quoted literals") << u"d.M.yyyy"_s << u"H 'h' mm 'min' ss 's'"_s << u"AM"_s << u"PM"_s
                                     << at(1990, 3, 14, 7, 5, 9) << u"14.3.1990 7 h 05 min 09 s"_s;
    QTest::newRow("escaped quotes inside and outside quotes")
        << u"d.M.yyyy"_s << u"H 'o''clock' mm''ss"_s << u"AM"_s << u"PM"_s << at(1990, 3, 14, 7, 5, 9)
        << u"14.3.1990 7 o'clock 05'09"_s;
    QTest::newRow("pattern letters inside quotes stay text")
        << u"yyyy-MM-dd"_s << u"'dMyhHmsAP' HH:mm"_s << u"AM"_s << u"PM"_s << at(1990, 3, 14, 7, 5)
        << u"1990-03-14 dMyhHmsAP 07:05"_s;
}

void TestFormatSettings::formatDateTime() {
    QFETCH(QString, datePattern);
    QFETCH(QString, timePattern);
    QFETCH(QString, am);
    QFETCH(QString, pm);
    QFETCH(QDateTime, value);

    QTEST(::formatDateTime(value, makeSettings(datePattern, timePattern, am, pm)), "expected");
}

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

    const int thisYear = today.year();
    const QDateTime none;

    QTest::newRow("date alone is midnight") << u"us"_s << u"3/14/1990"_s << at(1990, 3, 14);
    QTest::newRow("blanks around and between")
        << u"us"_s << u"  3 / 14 /1990   7 : 05 : 09  AM "_s << at(1990, 3, 14, 7, 5, 9);
    QTest::newRow("seconds optional") << u"us"_s << u"3/14/1990 7:05 PM"_s << at(1990, 3, 14, 19, 5);
    QTest::newRow("designator ignores case") << u"us"_s << u"3/14/1990 7:05:09 pm"_s << at(1990, 3, 14, 19, 5, 9);
    QTest::newRow("designator before the time") << u"us"_s << u"3/14/1990 PM 7:05"_s << at(1990, 3, 14, 19, 5);
    QTest::newRow("hour and designator only") << u"us"_s << u"3/14/1990 7 PM"_s << at(1990, 3, 14, 19);
    QTest::newRow("12 AM is midnight") << u"us"_s << u"1/1/2000 12:30:00 AM"_s << at(2000, 1, 1, 0, 30);
    QTest::newRow("12 PM is noon") << u"us"_s << u"2/7/2004 12:00:00 PM"_s << at(2004, 2, 7, 12);
    QTest::newRow("24-hour text under 12-hour settings") << u"us"_s << u"3/14/1990 19:05"_s << at(1990, 3, 14, 19, 5);
    QTest::newRow("fraction of a second ignored")
        << u"us"_s << u"3/14/1990 7:05:09.750 AM"_s << at(1990, 3, 14, 7, 5, 9);
    QTest::newRow("missing year") << u"us"_s << u"3/14"_s << at(thisYear, 3, 14);
    QTest::newRow("missing year with a time") << u"us"_s << u"3/14 7:05:09"_s << at(thisYear, 3, 14, 7, 5, 9);
    QTest::newRow("two-digit year below 50") << u"us"_s << u"3/14/49"_s << at(2049, 3, 14);
    QTest::newRow("two-digit year from 50") << u"us"_s << u"3/14/50"_s << at(1950, 3, 14);
    QTest::newRow("one-digit year") << u"us"_s << u"3/14/5"_s << at(2005, 3, 14);
    QTest::newRow("four digits keep a small year") << u"us"_s << u"6/5/0987"_s << at(987, 6, 5);
    QTest::newRow("leap day") << u"us"_s << u"2/29/2024 12:34:56 PM"_s << at(2024, 2, 29, 12, 34, 56);

    QTest::newRow("trailing separator") << u"hu"_s << u"1990. 03. 14."_s << at(1990, 3, 14);
    QTest::newRow("without the pattern's blanks") << u"hu"_s << u"1990.3.14"_s << at(1990, 3, 14);
    QTest::newRow("trailing separator before the time")
        << u"hu"_s << u"1990. 03. 14. 7:05:09"_s << at(1990, 3, 14, 7, 5, 9);
    QTest::newRow("designator with dots") << u"hu"_s << u"1990. 03. 14. DU. 7:05"_s << at(1990, 3, 14, 19, 5);
    QTest::newRow("day-first order") << u"de"_s << u"14.03.1990 07:05"_s << at(1990, 3, 14, 7, 5);
    QTest::newRow("day-first missing year") << u"de"_s << u"14.3."_s << at(thisYear, 3, 14);
    QTest::newRow("year-first missing year") << u"iso"_s << u"03-14"_s << at(thisYear, 3, 14);
    QTest::newRow("designator glued to the hour") << u"zh"_s << u"1990/3/14 下午7:05:09"_s << at(1990, 3, 14, 19, 5, 9);
    QTest::newRow("short month name") << u"names"_s << u"14 mar 1990"_s << at(1990, 3, 14);
    QTest::newRow("long month name") << u"names"_s << u"14 MARCH 1990 7:05"_s << at(1990, 3, 14, 7, 5);
    QTest::newRow("month number where names are used") << u"names"_s << u"14 3 1990"_s << at(1990, 3, 14);
    QTest::newRow("words of the time pattern")
        << u"words"_s << u"14.3.1990 7 h 05 min 09 s"_s << at(1990, 3, 14, 7, 5, 9);
    QTest::newRow("plain time under a worded pattern") << u"words"_s << u"14.3.1990 7:05"_s << at(1990, 3, 14, 7, 5);

    QTest::newRow("empty") << u"us"_s << QString() << none;
    QTest::newRow("blanks only") << u"us"_s << u"   "_s << none;
    QTest::newRow("garbage") << u"us"_s << u"tomorrow"_s << none;
    QTest::newRow("text after the date") << u"us"_s << u"3/14/1990 x"_s << none;
    QTest::newRow("text after the time") << u"us"_s << u"3/14/1990 7:05 PM PM"_s << none;
    QTest::newRow("31 February") << u"us"_s << u"2/31/2024"_s << none;
    QTest::newRow("29 February of a common year") << u"us"_s << u"2/29/2023"_s << none;
    QTest::newRow("month 13") << u"us"_s << u"13/1/2024"_s << none;
    QTest::newRow("five-digit year") << u"us"_s << u"3/14/19900"_s << none;
    QTest::newRow("hour 25") << u"us"_s << u"3/14/1990 25:00"_s << none;
    QTest::newRow("minute 60") << u"us"_s << u"3/14/1990 7:60"_s << none;
    QTest::newRow("hour 13 with a designator") << u"us"_s << u"3/14/1990 13:00 PM"_s << none;
    QTest::newRow("hour 0 with a designator") << u"us"_s << u"3/14/1990 0:30 AM"_s << none;
    QTest::newRow("hour without minutes or designator") << u"de"_s << u"14.03.1990 7"_s << none;
    QTest::newRow("designator without a time") << u"us"_s << u"3/14/1990 PM"_s << none;
    QTest::newRow("unknown month name") << u"names"_s << u"14 Foo 1990"_s << none;
    QTest::newRow("single number") << u"us"_s << u"14"_s << none;
}

void TestFormatSettings::parse() {
    QFETCH(QString, settings);
    QFETCH(QString, text);
    QFETCH(QDateTime, expected);

    const std::optional<QDateTime> parsed = parseDateTime(text, namedSettings(settings), today);

    if (!expected.isValid()) {
        QVERIFY2(!parsed, qPrintable(parsed ? parsed->toString(Qt::ISODate) : QString()));
        return;
    }
    QVERIFY(parsed.has_value());
    QCOMPARE(*parsed, expected);
    QCOMPARE(parsed->timeSpec(), Qt::LocalTime);
}

void TestFormatSettings::roundTripInEveryLocale() {
    const QList<QDateTime> values = {
        at(1899, 12, 30),      at(1990, 3, 14, 7, 5, 9),    at(2004, 2, 7, 12),      at(2026, 12, 31, 23, 59, 59),
        at(2000, 1, 1, 0, 30), at(2024, 2, 29, 12, 34, 56), at(1987, 11, 2, 0, 0, 1)};
    const auto asciiDigitsOnly = [](const QString& text) {
        return std::all_of(text.cbegin(), text.cend(), [](QChar c) { return !c.isDigit() || c.unicode() < 0x80; });
    };

    QStringList failures;
    const QList<QLocale> locales =
        QLocale::matchingLocales(QLocale::AnyLanguage, QLocale::AnyScript, QLocale::AnyTerritory);
    for (const QLocale& locale : locales) {
        const FormatSettings settings = FormatSettings::fromLocale(locale);
        const QString where = locale.bcp47Name() + u" ("_s + locale.name() + u"): "_s;
        for (const QDateTime& value : values) {
            const QString text = ::formatDateTime(value, settings);
            const std::optional<QDateTime> back = parseDateTime(text, settings, today);
            if (!back || *back != value || !asciiDigitsOnly(text)) {
                failures << where + value.toString(Qt::ISODate) + u" -> \""_s + text + u"\" -> "_s +
                                (back ? back->toString(Qt::ISODate) : u"nothing"_s);
            }
            const QString dateText = formatDate(value.date(), settings);
            const std::optional<QDateTime> day = parseDateTime(dateText, settings, today);
            if (!day || *day != QDateTime(value.date(), QTime(0, 0), Qt::LocalTime))
                failures << where + u"date alone \""_s + dateText + u"\" does not read back as midnight"_s;
        }
    }
    QVERIFY2(failures.isEmpty(),
             qPrintable(u"%1 failures, first ones:\n"_s.arg(failures.size()) + failures.mid(0, 20).join(u'\n')));
}

QTEST_GUILESS_MAIN(TestFormatSettings)

#include "tst_formatsettings.moc"
