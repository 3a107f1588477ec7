#include "platform/AnsiCodec.h"
#include "platform/FormatSettings.h"
#include "protocol/Commands.h"
#include "settings/IniFile.h"

#include "support/TestFiles.h"

#include <QLocale>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>

#include <map>
#include <memory>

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
};

QTEST_GUILESS_MAIN(TestEveryLocale)
#include "tst_everylocale.moc"
