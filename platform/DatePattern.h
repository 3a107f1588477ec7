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

// The pattern with a four-digit year wherever it has a year.
QString normalizedDatePattern(const QString& pattern);
// The pattern without a time zone field, the flexible day period turned into the designator, and a 24-hour
// clock where the designators am and pm cannot tell the halves of the day apart.
QString normalizedTimePattern(const QString& pattern, const QString& am, const QString& pm);
// The first punctuation or symbol written between two numeric fields outside quotes; fallback when there is none.
// Literals holding letters are words (Tibetan puts its syllable mark inside them), not separators.
QChar separatorOf(const QString& pattern, QChar fallback);

} // namespace DatePattern
