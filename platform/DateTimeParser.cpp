#include "platform/DateTimeParser.h"

#include "platform/DatePattern.h"
#include "platform/FormatSettings.h"

#include <algorithm>

using namespace DatePattern;

namespace {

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

// A year of one or two digits is the year ending in them within a hundred-year window that moves with this year:
// from 49 years before it to 50 years after it (in 2026: 1977 to 2076), so that "50" is never read as long past.
int expandYear(int year, int digits, int thisYear) {
    if (digits > 2)
        return year;
    const int first = thisYear - 49;
    const int expanded = first - (first % 100 + 100) % 100 + year;
    return expanded < first ? expanded + 100 : expanded;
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

// How far a reading got: the date fields did not read (so a field may be missing), or they did and the rest of
// the text decided.
struct Reading {
    bool dateFieldsRead = false;
    std::optional<QDateTime> value;
};

// Whether the last date field ends where a field may end: at the end of the text, a blank or the date's own
// filler. A number that runs into anything else (the ":" in "14.3. 7:05") was no date field.
bool endsAField(const Scanner& scanner, const DateLayout& date) {
    if (scanner.atEnd() || isBlank(scanner.current()))
        return true;
    Scanner probe = scanner;
    skipFiller(probe, date.filler);
    return probe.pos() != scanner.pos();
}

Reading parseWithFields(QStringView text, const FormatSettings& settings, const DateLayout& date,
                        const TimeLayout& time, const QDate& today, bool withYear) {
    Scanner scanner(text);
    scanner.skipBlanks();
    int year = today.year();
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
                return {};
            month = *named;
            continue;
        }
        int digits = 0;
        const std::optional<int> value = scanner.number(4, &digits);
        if (!value)
            return {};
        if (field == Field::Year)
            year = expandYear(*value, digits, today.year());
        else if (field == Field::Month)
            month = *value;
        else
            day = *value;
    }
    const QDate parsedDate(year, month, day);
    if (!parsedDate.isValid() || !endsAField(scanner, date))
        return {};

    // From here on the date stands: the text reads as a whole or not at all.
    skipFiller(scanner, date.filler);
    if (scanner.atEnd())
        return {true, QDateTime(parsedDate, QTime(0, 0), Qt::LocalTime)};
    const std::optional<QTime> parsedTime = parseTime(scanner, settings, time);
    if (!parsedTime)
        return {true, std::nullopt};
    return {true, QDateTime(parsedDate, *parsedTime, Qt::LocalTime)};
}

} // namespace

std::optional<QDateTime> parseDateTime(const QString& text, const FormatSettings& settings, const QDate& today) {
    const DateLayout date = dateLayout(settings);
    const TimeLayout time = timeLayout(settings);
    // A full date first; only when its fields do not read may the year have been left out ("14.3. 7:05" reads
    // the 7 as a year at first, which runs into the ":", and only then as an hour). A date that reads, followed
    // by a time that does not ("7/2/12 13"), is no value: its year is never taken for an hour.
    const Reading full = parseWithFields(text, settings, date, time, today, true);
    if (full.dateFieldsRead)
        return full.value;
    return parseWithFields(text, settings, date, time, today, false).value;
}
