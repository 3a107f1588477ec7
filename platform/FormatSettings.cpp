/*
 * Builds a FormatSettings from a Qt locale, and writes dates and times by walking the tokens of
 * the stored patterns. fromLocale reads the designators, patterns, separators and month names. It
 * clears both designators when the code page cannot round-trip either one, and only then
 * normalises the time pattern with them. formatDate and formatTime each pass formatWith an invalid
 * partner value, so the fields of the other half write nothing. formatDateTime joins the two
 * results.
 */
#include "platform/FormatSettings.h"

#include "platform/AnsiCodec.h"
#include "platform/DatePattern.h"

#include <QLocale>
#include <QTime>

#include <cstdlib>
#include <optional>

using namespace DatePattern;

namespace {

// Pads the magnitude, then puts the sign in front, so padded(-5, 2) gives "-05" and not "0-5". The
// width is only a minimum: 123 at width 2 stays "123".
QString padded(int value, int width) {
    QString digits = QString::number(std::abs(value)).rightJustified(width, u'0');
    return value < 0 ? u'-' + digits : digits;
}

// QStringList::value gives an empty string for an index outside the list, so month 13 or a missing
// or empty name falls back to the number, e.g. "3".
QString monthName(const QStringList& names, int month) {
    const QString name = names.value(month - 1);
    return name.isEmpty() ? QString::number(month) : name;
}

// Writes the fields of a pattern; fields of a missing (invalid) date or time are left out.
QString formatWith(const QString& pattern, QDate date, QTime time, const FormatSettings& settings) {
    QString out;
    for (const Token& token : tokenize(pattern)) {
        // Any run of two or more letters pads to two digits: "d" writes 7 as "7", while "dd"
        // writes it as "07".
        const bool wide = token.count >= 2;
        switch (token.field) {
        case Field::Literal:
            out += token.text;
            break;
        case Field::Day:
            if (date.isValid())
                out += padded(date.day(), wide ? 2 : 1);
            break;
        case Field::Month:
            if (!date.isValid())
                break;
            if (token.count >= 4)
                out += monthName(settings.longMonthNames, date.month());
            else if (token.count == 3)
                out += monthName(settings.shortMonthNames, date.month());
            else
                out += padded(date.month(), wide ? 2 : 1);
            break;
        case Field::Year:
            if (date.isValid())
                out += token.count == 2 ? padded(std::abs(date.year()) % 100, 2) : padded(date.year(), 4);
            break;
        case Field::Hour12:
            if (time.isValid())
                out += padded(time.hour() % 12 == 0 ? 12 : time.hour() % 12, wide ? 2 : 1);
            break;
        case Field::Hour24:
            if (time.isValid())
                out += padded(time.hour(), wide ? 2 : 1);
            break;
        case Field::Minute:
            if (time.isValid())
                out += padded(time.minute(), wide ? 2 : 1);
            break;
        case Field::Second:
            if (time.isValid())
                out += padded(time.second(), wide ? 2 : 1);
            break;
        case Field::AmPm:
            // Written as held, whatever the letter case in the pattern: that is how Windows does it.
            if (time.isValid())
                out += time.hour() < 12 ? settings.amDesignator : settings.pmDesignator;
            break;
        // Time zone fields write nothing.
        case Field::TimeZone:
            break;
        }
    }
    return out;
}

} // namespace
FormatSettings FormatSettings::fromLocale(const QLocale& locale, const AnsiCodec* codec) {
    // Holds a codec for the locale's own code page only when the caller passes none. It lives
    // until the return, so the pointer the lambda captures stays valid.
    std::optional<AnsiCodec> own;
    if (!codec)
        codec = &own.emplace(AnsiCodec::codePageOf(locale));
    // A text is carried when encoding and then decoding it gives back exactly the same text.
    const auto carried = [codec](const QString& text) { return codec->decode(codec->encode(text)) == text; };
    FormatSettings settings;
    settings.amDesignator = locale.amText();
    settings.pmDesignator = locale.pmText();
    // One uncarried designator clears both, and this happens before normalizedTimePattern receives
    // them.
    if (!carried(settings.amDesignator) || !carried(settings.pmDesignator)) {
        settings.amDesignator.clear();
        settings.pmDesignator.clear();
    }
    settings.shortDatePattern = normalizedDatePattern(locale.dateFormat(QLocale::ShortFormat));
    settings.longTimePattern =
        normalizedTimePattern(locale.timeFormat(QLocale::LongFormat), settings.amDesignator, settings.pmDesignator);
    // Both separators come from the normalised patterns, not from the locale's raw formats.
    settings.dateSeparator = separatorOf(settings.shortDatePattern, u'/');
    settings.timeSeparator = separatorOf(settings.longTimePattern, u':');
    // Month 1 is appended first, so monthName's index month - 1 finds it.
    for (int month = 1; month <= 12; ++month) {
        settings.shortMonthNames.append(locale.monthName(month, QLocale::ShortFormat));
        settings.longMonthNames.append(locale.monthName(month, QLocale::LongFormat));
    }
    return settings;
}

FormatSettings FormatSettings::fromSystem() {
    // Passes the system codec, so fromLocale builds no codec of its own.
    return fromLocale(QLocale::system(), &AnsiCodec::system());
}

QString formatDate(const QDate& date, const FormatSettings& settings) {
    // An invalid date gives an empty string and is never formatted.
    return date.isValid() ? formatWith(settings.shortDatePattern, date, QTime(), settings) : QString();
}

QString formatTime(const QTime& time, const FormatSettings& settings) {
    return time.isValid() ? formatWith(settings.longTimePattern, QDate(), time, settings) : QString();
}

QString formatDateTime(const QDateTime& value, const FormatSettings& settings) {
    if (!value.isValid())
        return {};
    const QTime time = value.time();
    QString text = formatDate(value.date(), settings);
    // Only hours, minutes and seconds are checked, so 00:00:00.500 counts as midnight and the time
    // is left out.
    if (time.hour() != 0 || time.minute() != 0 || time.second() != 0)
        text += u' ' + formatTime(time, settings);
    return text;
}
