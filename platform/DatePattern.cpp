#include "platform/DatePattern.h"

#include <algorithm>

using namespace Qt::StringLiterals;

namespace DatePattern {

namespace {

bool isNumericField(Field field) {
    return field != Field::Literal && field != Field::AmPm && field != Field::TimeZone;
}

bool isEditableLiteral(const Token& token) {
    return token.field == Field::Literal && !token.quoted;
}

void appendLiteral(Tokens& tokens, QChar c) {
    if (!tokens.isEmpty() && isEditableLiteral(tokens.last())) {
        tokens.last().text += c;
        tokens.last().raw += c;
    } else {
        tokens.append({Field::Literal, 0, QString(c), QString(c), false});
    }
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

} // namespace DatePattern
