#pragma once

#include <QList>
#include <QString>
#include <QStringView>

// The date and time patterns of FormatSettings taken apart into fields and literals: what the formatter writes,
// the parser expects, and FormatSettings::fromLocale normalises. Internal to the platform library.
namespace DatePattern {

enum class Field { Literal, Day, Month, Year, Hour12, Hour24, Minute, Second, AmPm, TimeZone };

struct Token {
    Field field = Field::Literal;
    int count = 0;       // run length of a field letter
    QString text;        // literal text as written out (quotes resolved)
    QString raw;         // the token as it stands in the pattern
    bool quoted = false; // literal from a quoted section; never edited when normalising
};

using Tokens = QList<Token>;

// Format characters such as the right-to-left mark sit between fields in some patterns; they count as blanks.
bool isBlank(QChar c);

// Fields are runs of Qt's letters (d, M, y, h, H, m, s, t) and the designator (a, A, ap, AP); single quotes
// enclose literals, and two of them stand for one quote. Other ASCII letters stay literals of their own.
Tokens tokenize(QStringView pattern);

// The short date in the one shape the settings file and the server read: day, month and year (four digits,
// numbers only) in the pattern's order, joined by the pattern's separator (separatorOf, "/" when it has
// none), with a blank after it where the pattern has one there, and after the year only where the pattern
// ends with the separator ("yyyy. MM. dd."). Words and other fields of the pattern are left out.
QString normalizedDatePattern(const QString& pattern);
// The long time in its one shape: the hour as the pattern writes it (one or two digits, 12 or 24 hours), the
// separator (separatorOf, ":" when words stand between the fields), two-digit minutes, the separator,
// two-digit seconds; with a 12-hour clock the designator one blank after the time, or before it where the
// pattern puts it first. The flexible day period counts as the designator; where the designators am and pm
// cannot tell the halves of the day apart the clock is a 24-hour one.
QString normalizedTimePattern(const QString& pattern, const QString& am, const QString& pm);
// The first punctuation or symbol written between two numeric fields outside quotes; fallback when there is none.
// Literals holding letters are words (Tibetan puts its syllable mark inside them), not separators.
QChar separatorOf(const QString& pattern, QChar fallback);

} // namespace DatePattern
