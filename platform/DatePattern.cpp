/*
 * Splits Qt date and time patterns into field and literal tokens, and rebuilds them into the fixed
 * shapes the settings use. Each public function tokenizes the raw pattern afresh, so no state is
 * shared between calls. The two normalisers locate the date or time fields among the tokens, take
 * the separator from separatorOf, and assemble a new pattern from those positions. Unquoted
 * literals are editable and absorb the characters that follow them. Quoted literals stay whole, so
 * text inside quotes is never treated as a separator or a blank.
 */
#include "platform/DatePattern.h"

#include <algorithm>

using namespace Qt::StringLiterals;

namespace DatePattern {

namespace {

// Literals, the designator and the time zone carry no digits, so separatorOf searches only between
// the fields this accepts.
bool isNumericField(Field field) {
    return field != Field::Literal && field != Field::AmPm && field != Field::TimeZone;
}

bool isEditableLiteral(const Token& token) {
    return token.field == Field::Literal && !token.quoted;
}

// Any unquoted literal before the character absorbs it, and that includes a run of meaningless
// letters. For example ". " becomes one token, which lets the date normaliser see the separator
// and its blank together.
void appendLiteral(Tokens& tokens, QChar c) {
    if (!tokens.isEmpty() && isEditableLiteral(tokens.last())) {
        tokens.last().text += c;
        tokens.last().raw += c;
    } else {
        tokens.append({Field::Literal, 0, QString(c), QString(c), false});
    }
}

} // namespace

bool isBlank(QChar c) {
    return c.isSpace() || c.category() == QChar::Other_Format;
}

Tokens tokenize(QStringView pattern) {
    Tokens tokens;
    const qsizetype n = pattern.size();
    qsizetype i = 0;
    while (i < n) {
        const QChar c = pattern[i];
        // A quote pair outside quotes is a literal quote. Otherwise the text runs to the closing
        // quote, with a doubled quote inside it giving one quote. An unclosed quote runs to the
        // end of the pattern: "'de' " gives text "de" with raw "'de'".
        if (c == u'\'') {
            if (i + 1 < n && pattern[i + 1] == u'\'') {
                tokens.append({Field::Literal, 0, u"'"_s, u"''"_s, true});
                i += 2;
                continue;
            }
            QString text;
            qsizetype j = i + 1;
            while (j < n) {
                if (pattern[j] == u'\'') {
                    if (j + 1 < n && pattern[j + 1] == u'\'') {
                        text += u'\'';
                        j += 2;
                        continue;
                    }
                    ++j; // closing quote
                    break;
                }
                text += pattern[j++];
            }
            tokens.append({Field::Literal, 0, text, pattern.mid(i, j - i).toString(), true});
            i = j;
            continue;
        }
        if (c == u'a' || c == u'A') {
            // "ap" in either case is read as one designator. Count is always 1, so the
            // designator's width is not kept.
            const qsizetype length = (i + 1 < n && (pattern[i + 1] == u'p' || pattern[i + 1] == u'P')) ? 2 : 1;
            tokens.append({Field::AmPm, 1, {}, pattern.mid(i, length).toString(), false});
            i += length;
            continue;
        }
        Field field = Field::Literal;
        switch (c.unicode()) {
        case u'd':
            field = Field::Day;
            break;
        case u'M':
            field = Field::Month;
            break;
        case u'y':
            field = Field::Year;
            break;
        case u'h':
            field = Field::Hour12;
            break;
        case u'H':
            field = Field::Hour24;
            break;
        case u'm':
            field = Field::Minute;
            break;
        case u's':
            field = Field::Second;
            break;
        case u't':
            field = Field::TimeZone;
            break;
        default:
            break;
        }
        qsizetype j = i + 1;
        // Field letters and other ASCII letters take their whole run ("dddd" has count 4). Any
        // other character, including a non-ASCII letter, is taken alone.
        if (field != Field::Literal || (c.isLetter() && c.unicode() < 0x80)) {
            while (j < n && pattern[j] == c)
                ++j;
        }
        const int count = int(j - i);
        if (field != Field::Literal) {
            tokens.append({field, count, {}, pattern.mid(i, count).toString(), false});
        } else if (c.isLetter() && c.unicode() < 0x80) {
            // Letters without a meaning are kept apart, so normalising can still recognise them.
            const QString run = pattern.mid(i, count).toString();
            tokens.append({Field::Literal, 0, run, run, false});
        } else {
            appendLiteral(tokens, c);
        }
        i = j;
    }
    return tokens;
}

namespace {

// A separator as a pattern writes it: letters and the quote would otherwise read as fields or quoting.
QString patternText(QChar separator) {
    // A quote becomes "''" and a letter is wrapped in quotes, so that tokenize reads both back as
    // literals.
    if (separator == u'\'')
        return u"''"_s;
    if (separator.isLetter())
        return u'\'' + QString(separator) + u'\'';
    return QString(separator);
}

QString withoutBlanks(const QString& text) {
    QString kept;
    for (const QChar c : text) {
        if (!isBlank(c))
            kept += c;
    }
    return kept;
}

QString withoutFormatCharacters(const QString& text) {
    QString kept;
    for (const QChar c : text) {
        if (c.category() != QChar::Other_Format)
            kept += c;
    }
    return kept;
}

// The first token of a field; a day written with three or more letters is the weekday's name, no day.
qsizetype indexOfField(const Tokens& tokens, Field field) {
    for (qsizetype i = 0; i < tokens.size(); ++i) {
        // In "dddd, d. MMMM" this skips the weekday and returns the later "d".
        if (tokens[i].field == field && !(field == Field::Day && tokens[i].count > 2))
            return i;
    }
    return -1;
}

} // namespace

// For "yyyy. MM. dd." the fields sit at tokens 0, 2 and 4 and the separator is ".". Token 1 is ".
// ", so there is a blank after the separator. The remainder after the day is ".", so the pattern
// has a trailing separator, and the result is "yyyy. MM. dd.". The year is always written with
// four digits.
QString normalizedDatePattern(const QString& pattern) {
    const Tokens tokens = tokenize(pattern);
    const QChar separator = separatorOf(pattern, u'/');
    struct Part {
        qsizetype index;
        QString text;
    };
    const qsizetype day = indexOfField(tokens, Field::Day);
    const qsizetype month = indexOfField(tokens, Field::Month);
    const qsizetype year = indexOfField(tokens, Field::Year);
    // A field the pattern lacks goes last, so that every date still reads back whole.
    const qsizetype missing = tokens.size();
    // Absent fields get indices missing, missing+1 and missing+2; because the sort is stable, they
    // follow the present fields in day, month, year order.
    QList<Part> parts = {
        {day >= 0 ? day : missing, day >= 0 && tokens[day].count >= 2 ? u"dd"_s : u"d"_s},
        // Month names become numbers: the date travels as digits and separators.
        {month >= 0 ? month : missing + 1, month >= 0 && tokens[month].count >= 2 ? u"MM"_s : u"M"_s},
        {year >= 0 ? year : missing + 2, u"yyyy"_s},
    };
    std::stable_sort(parts.begin(), parts.end(), [](const Part& a, const Part& b) { return a.index < b.index; });

    // The separator keeps a blank after it where the pattern has one ("yyyy. MM. dd.").
    const qsizetype first = parts.constFirst().index;
    bool blankAfter = false;
    if (first + 1 < tokens.size() && isEditableLiteral(tokens[first + 1])) {
        // Format characters are removed first, so a right-to-left mark next to the separator does
        // not hide the blank.
        const QString joint = withoutFormatCharacters(tokens[first + 1].text);
        blankAfter = joint.size() >= 2 && joint[0] == separator && joint[1].isSpace();
    }
    // A separator after the last field stays when nothing but blanks goes with it.
    const qsizetype last = parts.constLast().index;
    // If the last field is absent, its index is past the end and there is no trailing separator. A
    // quoted literal or a field after the last part also rules it out.
    bool trailing = last < tokens.size();
    QString rest;
    for (qsizetype i = last + 1; trailing && i < tokens.size(); ++i) {
        trailing = isEditableLiteral(tokens[i]);
        rest += tokens[i].text;
    }
    trailing = trailing && withoutBlanks(rest) == QString(separator);

    const QString joint = patternText(separator) + (blankAfter ? u" "_s : QString());
    QString result = parts[0].text + joint + parts[1].text + joint + parts[2].text;
    if (trailing)
        result += patternText(separator);
    return result;
}

// With "h:mm:ss AP", "AM" and "PM", the hour is token 0 and the designator token 6, giving
// "h:mm:ss AP". If am equals pm ignoring case, the result is "H:mm:ss".
QString normalizedTimePattern(const QString& pattern, const QString& am, const QString& pm) {
    const Tokens tokens = tokenize(pattern);
    const QChar separator = separatorOf(pattern, u':');
    qsizetype hour = -1;
    for (qsizetype i = 0; i < tokens.size() && hour < 0; ++i) {
        if (tokens[i].field == Field::Hour12 || tokens[i].field == Field::Hour24)
            hour = i;
    }
    // 'B' is the flexible day period ("in the morning") that Qt passes through as text; the designator is the
    // nearest field Windows has.
    qsizetype designator = -1;
    for (qsizetype i = 0; i < tokens.size() && designator < 0; ++i) {
        // Only an unquoted lone "B" counts; "BB" is a run of its own and is not taken.
        if (tokens[i].field == Field::AmPm || (isEditableLiteral(tokens[i]) && tokens[i].raw == u"B"_s))
            designator = i;
    }
    // A 12-hour clock whose halves cannot be told apart would not read back; such settings show 24 hours.
    const bool twelveHours = hour >= 0 && tokens[hour].field == Field::Hour12 && designator >= 0 && !am.isEmpty() &&
                             !pm.isEmpty() && am.compare(pm, Qt::CaseInsensitive) != 0;
    // The hour is one digit when the pattern has none.
    const int hourWidth = hour >= 0 && tokens[hour].count >= 2 ? 2 : 1;
    const QString joint = patternText(separator);
    QString clock = QString(hourWidth, twelveHours ? u'h' : u'H') + joint + u"mm"_s + joint + u"ss"_s;
    if (!twelveHours)
        return clock;
    // A designator before the hour puts "AP " in front of the time.
    return designator < hour ? u"AP "_s + clock : clock + u" AP"_s;
}

QChar separatorOf(const QString& pattern, QChar fallback) {
    const Tokens tokens = tokenize(pattern);
    const auto first =
        std::find_if(tokens.cbegin(), tokens.cend(), [](const Token& t) { return isNumericField(t.field); });
    const auto last =
        std::find_if(tokens.crbegin(), tokens.crend(), [](const Token& t) { return isNumericField(t.field); });
    if (first == tokens.cend())
        return fallback;
    const auto wordLike = [](QChar c) { return c.isLetterOrNumber() || c.isMark(); };
    // last.base() is one past the last numeric field, so a pattern with only one numeric field has
    // no separator and falls back.
    for (auto it = first; it != last.base(); ++it) {
        // A literal is skipped whole if it is quoted or holds any letter, digit or mark; "d MMMM
        // yyyy" has only blanks and so yields the fallback.
        if (!isEditableLiteral(*it) || std::any_of(it->text.cbegin(), it->text.cend(), wordLike))
            continue;
        for (QChar c : it->text) {
            if (c.isPunct() || c.isSymbol())
                return c;
        }
    }
    return fallback;
}

} // namespace DatePattern
