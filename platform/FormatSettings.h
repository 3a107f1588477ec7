#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>

class AnsiCodec;
class QLocale;

// The user's regional date and time settings in the shapes Windows uses: a short date pattern with a
// four-digit year, a long time pattern without a time zone field, the two separators and the AM/PM
// designators. Patterns use Qt's letters (d, M, yyyy, h, H, m, s, AP) and single-quoted literals.
// A value type: whoever formats or parses is handed the settings it must use.
struct FormatSettings {
    QString shortDatePattern; // e.g. "M/d/yyyy", "yyyy. MM. dd."
    QString longTimePattern;  // e.g. "h:mm:ss AP", "H:mm:ss"
    QChar dateSeparator;      // e.g. '/', '.'
    QChar timeSeparator;      // e.g. ':'
    QString amDesignator;     // e.g. "AM"; empty on 24-hour settings is fine
    QString pmDesignator;
    QStringList shortMonthNames; // 12 entries, January first; used only by patterns with MMM
    QStringList longMonthNames;  // 12 entries; used only by patterns with MMMM

    // The settings of a Qt locale, normalised to the Windows shapes. Text passes through an ANSI code page
    // (codec; the locale's own when none is given): a 12-hour clock whose designators the code page cannot
    // carry would not read back, so such settings show 24 hours.
    static FormatSettings fromLocale(const QLocale& locale, const AnsiCodec* codec = nullptr);
    // The settings of QLocale::system(), as read now, for the system's code page.
    static FormatSettings fromSystem();

    bool operator==(const FormatSettings&) const = default;
};

// Text forms, always with ASCII digits.
QString formatDate(const QDate& date, const FormatSettings& settings);
QString formatTime(const QTime& time, const FormatSettings& settings);
// The date, then one blank and the time only when the time of day is not midnight; seconds are whole.
QString formatDateTime(const QDateTime& value, const FormatSettings& settings);
