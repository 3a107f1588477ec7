#include "platform/FormatSettings.h"

#include <QLocale>
#include <QTime>

#include <algorithm>
#include <cstdlib>

using namespace Qt::StringLiterals;

namespace {

// --- Patterns ----------------------------------------------------------------------------------------------------

enum class Field { Literal, Day, Month, Year, Hour12, Hour24, Minute, Second, AmPm, TimeZone };

struct Token {
    Field field = Field::Literal;
    int count = 0;       // run length of a field letter
    QString text;        // literal text as written out (quotes resolved)
    QString raw;         // the token as it stands in the pattern
    bool quoted = false; // literal from a quoted section; never edited when normalising
};

using Tokens = QList<Token>;

bool isNumericField(Field field) {
    return field != Field::Literal && field != Field::AmPm && field != Field::TimeZone;
}

bool isEditableLiteral(const Token& token) {
    return token.field == Field::Literal && !token.quoted;
}

// Format characters such as the right-to-left mark sit between fields in some patterns; they count as blanks.
bool isBlank(QChar c) {
    return c.isSpace() || c.category() == QChar::Other_Format;
}

void appendLiteral(Tokens& tokens, QChar c) {
    if (!tokens.isEmpty() && isEditableLiteral(tokens.last())) {
        tokens.last().text += c;
        tokens.last().raw += c;
    } else {
        tokens.append({Field::Literal, 0, QString(c), QString(c), false});
    }
}

Tokens tokenize(QStringView pattern) {
    Tokens tokens;
    const qsizetype n = pattern.size();
    qsizetype i = 0;
    while (i < n) {
        const QChar c = pattern[i];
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

QString joinRaw(const Tokens& tokens) {
    QString pattern;
    for (const Token& token : tokens)
        pattern += token.raw;
    return pattern;
}

void setLiteral(Token& token, const QString& text) {
    token.text = text;
    token.raw = text;
}

template <typename Pred> void chopTrailing(Token& token, Pred pred) {
    QString text = token.text;
    while (!text.isEmpty() && pred(text.back()))
        text.chop(1);
    setLiteral(token, text);
}

template <typename Pred> void chopLeading(Token& token, Pred pred) {
    qsizetype k = 0;
    while (k < token.text.size() && pred(token.text[k]))
        ++k;
    setLiteral(token, token.text.mid(k));
}

void dropEmptyLiterals(Tokens& tokens) {
    tokens.removeIf([](const Token& t) { return t.field == Field::Literal && t.raw.isEmpty(); });
}

// Removes tokens[index] and the blanks (and, for a time zone, the brackets and comma) that only served it.
void removeWithSurroundings(Tokens& tokens, qsizetype index, QStringView openers, QStringView closers,
                            bool chopBefore = true) {
    tokens.removeAt(index);
    if (chopBefore && index > 0 && isEditableLiteral(tokens[index - 1]))
        chopTrailing(tokens[index - 1], [&](QChar c) { return isBlank(c) || openers.contains(c); });
    if (index < tokens.size() && isEditableLiteral(tokens[index]))
        chopLeading(tokens[index], [&](QChar c) { return isBlank(c) || closers.contains(c); });
    dropEmptyLiterals(tokens);
}

void trimTokens(Tokens& tokens) {
    if (!tokens.isEmpty() && isEditableLiteral(tokens.first()))
        chopLeading(tokens.first(), isBlank);
    if (!tokens.isEmpty() && isEditableLiteral(tokens.last()))
        chopTrailing(tokens.last(), isBlank);
    dropEmptyLiterals(tokens);
}

qsizetype indexOf(const Tokens& tokens, Field field) {
    const auto it = std::find_if(tokens.cbegin(), tokens.cend(), [&](const Token& t) { return t.field == field; });
    return it == tokens.cend() ? -1 : it - tokens.cbegin();
}

bool contains(const Tokens& tokens, Field field) {
    return indexOf(tokens, field) >= 0;
}

QString normalizedDatePattern(const QString& pattern) {
    Tokens tokens = tokenize(pattern);
    for (Token& token : tokens) {
        if (token.field == Field::Year) {
            token.count = 4;
            token.raw = u"yyyy"_s;
        }
    }
    return joinRaw(tokens);
}

QString normalizedTimePattern(const QString& pattern, const QString& am, const QString& pm) {
    Tokens tokens = tokenize(pattern);
    for (Token& token : tokens) {
        // 'B' is the flexible day period ("in the morning") that Qt passes through as text; the designator is
        // the nearest field Windows has.
        if (token.field == Field::AmPm || (!token.quoted && token.field == Field::Literal && token.raw == u"B"_s)) {
            token.field = Field::AmPm;
            token.count = 1;
            token.text.clear();
            token.raw = u"AP"_s;
        }
    }
    for (qsizetype i = indexOf(tokens, Field::TimeZone); i >= 0; i = indexOf(tokens, Field::TimeZone))
        removeWithSurroundings(tokens, i, u"([{,", u")]}");
    trimTokens(tokens);

    // A 12-hour clock whose halves cannot be told apart would not read back; such settings show 24 hours.
    const bool designatorsUsable =
        !am.isEmpty() && !pm.isEmpty() && am.compare(pm, Qt::CaseInsensitive) != 0 && contains(tokens, Field::AmPm);
    if (contains(tokens, Field::Hour12) && !designatorsUsable) {
        for (Token& token : tokens) {
            if (token.field == Field::Hour12) {
                token.field = Field::Hour24;
                token.raw = QString(token.count, u'H');
            }
        }
        // Only the blanks on one side go: those that joined the designator to the rest.
        for (qsizetype i = indexOf(tokens, Field::AmPm); i >= 0; i = indexOf(tokens, Field::AmPm))
            removeWithSurroundings(tokens, i, {}, {}, i + 1 == tokens.size());
        trimTokens(tokens);
    }
    return joinRaw(tokens);
}

// The first punctuation or symbol written between two numeric fields outside quotes. Literals holding letters
// are words (Tibetan puts its syllable mark inside them), not separators.
QChar separatorOf(const QString& pattern, QChar fallback) {
    const Tokens tokens = tokenize(pattern);
    const auto first =
        std::find_if(tokens.cbegin(), tokens.cend(), [](const Token& t) { return isNumericField(t.field); });
    const auto last =
        std::find_if(tokens.crbegin(), tokens.crend(), [](const Token& t) { return isNumericField(t.field); });
    if (first == tokens.cend())
        return fallback;
    const auto wordLike = [](QChar c) { return c.isLetterOrNumber() || c.isMark(); };
    for (auto it = first; it != last.base(); ++it) {
        if (!isEditableLiteral(*it) || std::any_of(it->text.cbegin(), it->text.cend(), wordLike))
            continue;
        for (QChar c : it->text) {
            if (c.isPunct() || c.isSymbol())
                return c;
        }
    }
    return fallback;
}

// --- Formatting --------------------------------------------------------------------------------------------------

QString padded(int value, int width) {
    QString digits = QString::number(std::abs(value)).rightJustified(width, u'0');
    return value < 0 ? u'-' + digits : digits;
}

QString monthName(const QStringList& names, int month) {
    const QString name = names.value(month - 1);
    return name.isEmpty() ? QString::number(month) : name;
}

// Writes the fields of a pattern; fields of a missing (invalid) date or time are left out.
QString formatWith(const QString& pattern, QDate date, QTime time, const FormatSettings& settings) {
    QString out;
    for (const Token& token : tokenize(pattern)) {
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
        case Field::TimeZone:
            break;
        }
    }
    return out;
}

// --- Parsing -----------------------------------------------------------------------------------------------------

// What may stand between fields: single characters, and whole words matched ignoring case and blanks.
struct Filler {
    QString chars;
    QStringList words;
};

void addLiteral(Filler& filler, const QString& text) {
    const QString word = text.trimmed();
    if (word.isEmpty())
        return;
    for (QChar c : word) {
        if ((c.isPunct() || c.isSymbol()) && !filler.chars.contains(c))
            filler.chars += c;
    }
    if (!filler.words.contains(word))
        filler.words.append(word);
}

void sortWords(Filler& filler) {
    // Longest first, so a word is never cut short by a shorter one that starts it.
    std::stable_sort(filler.words.begin(), filler.words.end(),
                     [](const QString& a, const QString& b) { return a.size() > b.size(); });
}

struct DateLayout {
    QList<Field> order; // Year, Month and Day in the order they are read
    bool monthNames = false;
    Filler filler;
};

DateLayout dateLayout(const FormatSettings& settings) {
    DateLayout layout;
    for (const Token& token : tokenize(settings.shortDatePattern)) {
        if (token.field == Field::Day || token.field == Field::Month || token.field == Field::Year) {
            if (!layout.order.contains(token.field))
                layout.order.append(token.field);
            if (token.field == Field::Month && token.count >= 3)
                layout.monthNames = true;
        } else if (token.field == Field::Literal) {
            addLiteral(layout.filler, token.text);
        }
    }
    for (Field field : {Field::Day, Field::Month, Field::Year}) {
        if (!layout.order.contains(field))
            layout.order.append(field);
    }
    layout.filler.chars += settings.dateSeparator;
    sortWords(layout.filler);
    return layout;
}

struct TimeLayout {
    Filler leading; // literals before the hour: the only filler allowed there, so a stray ':' is not skipped
    Filler between;
};

TimeLayout timeLayout(const FormatSettings& settings) {
    TimeLayout layout;
    bool seenHour = false;
    for (const Token& token : tokenize(settings.longTimePattern)) {
        if (token.field == Field::Hour12 || token.field == Field::Hour24)
            seenHour = true;
        if (token.field != Field::Literal)
            continue;
        if (!seenHour)
            addLiteral(layout.leading, token.text);
        addLiteral(layout.between, token.text);
    }
    layout.between.chars += settings.timeSeparator;
    layout.between.chars += u':';
    sortWords(layout.leading);
    sortWords(layout.between);
    return layout;
}

class Scanner {
public:
    explicit Scanner(QStringView text)
        : m_text(text) {}

    bool atEnd() const { return m_pos >= m_text.size(); }
    QChar current() const { return atEnd() ? QChar() : m_text[m_pos]; }
    bool atDigit() const { return !atEnd() && current().isDigit(); }
    qsizetype pos() const { return m_pos; }
    void setPos(qsizetype pos) { m_pos = pos; }

    void skipBlanks() {
        while (!atEnd() && isBlank(current()))
            ++m_pos;
    }

    // Matches a word ignoring letter case and blanks on either side; advances only on a match.
    bool match(QStringView word) {
        qsizetype p = m_pos;
        bool any = false;
        for (QChar w : word) {
            if (isBlank(w))
                continue;
            while (p < m_text.size() && isBlank(m_text[p]))
                ++p;
            if (p >= m_text.size() || m_text[p].toCaseFolded() != w.toCaseFolded())
                return false;
            ++p;
            any = true;
        }
        if (any)
            m_pos = p;
        return any;
    }

    // A run of decimal digits; no value when there is none or it is longer than maxDigits.
    std::optional<int> number(int maxDigits, int* digits = nullptr) {
        int value = 0;
        int count = 0;
        while (atDigit()) {
            if (++count > maxDigits)
                return std::nullopt;
            value = value * 10 + current().digitValue();
            ++m_pos;
        }
        if (count == 0)
            return std::nullopt;
        if (digits)
            *digits = count;
        return value;
    }

private:
    QStringView m_text;
    qsizetype m_pos = 0;
};

enum class Half { None, Am, Pm };

Half matchDesignator(Scanner& scanner, const FormatSettings& settings) {
    // The longer one first, in case one designator starts the other.
    const bool amFirst = settings.amDesignator.size() >= settings.pmDesignator.size();
    const std::pair<const QString*, Half> candidates[] = {
        {amFirst ? &settings.amDesignator : &settings.pmDesignator, amFirst ? Half::Am : Half::Pm},
        {amFirst ? &settings.pmDesignator : &settings.amDesignator, amFirst ? Half::Pm : Half::Am}};
    for (const auto& [text, half] : candidates) {
        if (scanner.match(*text))
            return half;
    }
    return Half::None;
}

// Skips filler; with a designator pointer, also takes one designator when none was read yet.
void skipFiller(Scanner& scanner, const Filler& filler, const FormatSettings* settings = nullptr,
                Half* half = nullptr) {
    for (;;) {
        scanner.skipBlanks();
        if (scanner.atEnd())
            return;
        if (half && *half == Half::None) {
            *half = matchDesignator(scanner, *settings);
            if (*half != Half::None)
                continue;
        }
        if (filler.chars.contains(scanner.current())) {
            scanner.setPos(scanner.pos() + 1);
            continue;
        }
        const bool matched = std::any_of(filler.words.cbegin(), filler.words.cend(),
                                         [&](const QString& word) { return scanner.match(word); });
        if (!matched)
            return;
    }
}

std::optional<int> monthByName(Scanner& scanner, const FormatSettings& settings) {
    struct Candidate {
        QString name;
        int month;
    };
    QList<Candidate> candidates;
    for (int i = 0; i < 12; ++i) {
        for (const QStringList* names : {&settings.longMonthNames, &settings.shortMonthNames}) {
            const QString name = names->value(i).trimmed();
            if (!name.isEmpty())
                candidates.append({name, i + 1});
        }
    }
    std::stable_sort(candidates.begin(), candidates.end(),
                     [](const Candidate& a, const Candidate& b) { return a.name.size() > b.name.size(); });
    for (const Candidate& candidate : candidates) {
        if (scanner.match(candidate.name))
            return candidate.month;
    }
    return std::nullopt;
}

int expandYear(int year, int digits) {
    if (digits > 2)
        return year;
    return year < 50 ? 2000 + year : 1900 + year;
}

// The time of day from the scanner's position to the end of the text.
std::optional<QTime> parseTime(Scanner& scanner, const FormatSettings& settings, const TimeLayout& layout) {
    Half half = Half::None;
    skipFiller(scanner, layout.leading, &settings, &half);
    std::optional<int> hour = scanner.number(2);
    if (!hour)
        return std::nullopt;

    int minute = 0;
    int second = 0;
    bool haveMinute = false;
    qsizetype before = scanner.pos();
    skipFiller(scanner, layout.between);
    if (const std::optional<int> m = scanner.number(2)) {
        minute = *m;
        haveMinute = true;
        before = scanner.pos();
        skipFiller(scanner, layout.between);
        if (const std::optional<int> s = scanner.number(2)) {
            second = *s;
            // Fractions of a second are accepted and dropped.
            const QChar mark = scanner.current();
            if (mark == u'.' || mark == u',') {
                Scanner probe = scanner;
                probe.setPos(probe.pos() + 1);
                if (probe.atDigit()) {
                    while (probe.atDigit())
                        probe.setPos(probe.pos() + 1);
                    scanner = probe;
                }
            }
        } else {
            scanner.setPos(before);
        }
    } else {
        scanner.setPos(before);
    }

    skipFiller(scanner, layout.between, &settings, &half);
    if (!scanner.atEnd() || (!haveMinute && half == Half::None))
        return std::nullopt;

    int h = *hour;
    if (half != Half::None) {
        if (h < 1 || h > 12)
            return std::nullopt;
        h %= 12;
        if (half == Half::Pm)
            h += 12;
    }
    const QTime time(h, minute, second);
    return time.isValid() ? std::optional<QTime>(time) : std::nullopt;
}

std::optional<QDateTime> parseWithFields(QStringView text, const FormatSettings& settings, const DateLayout& date,
                                         const TimeLayout& time, bool withYear) {
    Scanner scanner(text);
    scanner.skipBlanks();
    int year = QDate::currentDate().year();
    int month = 0;
    int day = 0;
    bool first = true;
    for (Field field : date.order) {
        if (field == Field::Year && !withYear)
            continue;
        if (!first)
            skipFiller(scanner, date.filler);
        first = false;
        if (field == Field::Month && date.monthNames && !scanner.atDigit()) {
            const std::optional<int> named = monthByName(scanner, settings);
            if (!named)
                return std::nullopt;
            month = *named;
            continue;
        }
        int digits = 0;
        const std::optional<int> value = scanner.number(4, &digits);
        if (!value)
            return std::nullopt;
        if (field == Field::Year)
            year = expandYear(*value, digits);
        else if (field == Field::Month)
            month = *value;
        else
            day = *value;
    }
    const QDate parsedDate(year, month, day);
    if (!parsedDate.isValid())
        return std::nullopt;

    skipFiller(scanner, date.filler);
    if (scanner.atEnd())
        return QDateTime(parsedDate, QTime(0, 0), Qt::LocalTime);
    const std::optional<QTime> parsedTime = parseTime(scanner, settings, time);
    if (!parsedTime)
        return std::nullopt;
    return QDateTime(parsedDate, *parsedTime, Qt::LocalTime);
}

} // namespace

FormatSettings FormatSettings::fromLocale(const QLocale& locale) {
    FormatSettings settings;
    settings.amDesignator = locale.amText();
    settings.pmDesignator = locale.pmText();
    settings.shortDatePattern = normalizedDatePattern(locale.dateFormat(QLocale::ShortFormat));
    settings.longTimePattern =
        normalizedTimePattern(locale.timeFormat(QLocale::LongFormat), settings.amDesignator, settings.pmDesignator);
    settings.dateSeparator = separatorOf(settings.shortDatePattern, u'/');
    settings.timeSeparator = separatorOf(settings.longTimePattern, u':');
    for (int month = 1; month <= 12; ++month) {
        settings.shortMonthNames.append(locale.monthName(month, QLocale::ShortFormat));
        settings.longMonthNames.append(locale.monthName(month, QLocale::LongFormat));
    }
    return settings;
}

FormatSettings FormatSettings::fromSystem() {
    return fromLocale(QLocale::system());
}

QString formatDate(const QDate& date, const FormatSettings& settings) {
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
    if (time.hour() != 0 || time.minute() != 0 || time.second() != 0)
        text += u' ' + formatTime(time, settings);
    return text;
}

std::optional<QDateTime> parseDateTime(const QString& text, const FormatSettings& settings) {
    const DateLayout date = dateLayout(settings);
    const TimeLayout time = timeLayout(settings);
    // A full date first; failing that the year may have been left out ("14.3. 7:05" reads the 7 as a year
    // at first and only then as an hour).
    if (auto value = parseWithFields(text, settings, date, time, true))
        return value;
    return parseWithFields(text, settings, date, time, false);
}
