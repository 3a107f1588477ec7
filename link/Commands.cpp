/*
 * Builds command text as tokens, each of which is its text followed by one blank. Timed actions
 * are blocks framed by numbered START and STOP markers, and every element of a block already ends
 * in its own separating blank.
 */
#include "link/Commands.h"

#include "platform/FormatSettings.h"

namespace Commands {

namespace {

QString token(const QString& text)
{
    // The trailing blank separates this token from whatever text follows it.
    return text + u' ';
}

QString number(int value)
{
    return token(QString::number(value));
}

// Characters up to and including the blank are dropped at both ends.
QString trimControlsAndBlanks(const QString& text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && text.at(begin).unicode() <= u' ')
        ++begin;
    while (end > begin && text.at(end - 1).unicode() <= u' ')
        --end;
    return text.mid(begin, end - begin);
}

} // namespace

QString actionToken(Action action)
{
    // The action is written as its enumerator's integer value.
    return number(static_cast<int>(action));
}

QString cancelToken()
{
    return QStringLiteral("CANCEL ");
}

QString dateToken(const QDate& date, const FormatSettings& settings)
{
    // The ends are trimmed first, so only blanks inside the date are replaced by dateBlankEscape.
    // That keeps the date one token with no blank in it before its own trailing blank.
    QString text = trimControlsAndBlanks(formatDate(date, settings));
    text.replace(u' ', QString::fromUtf16(dateBlankEscape));
    return token(text);
}

QString timeToken(const QTime& time, const FormatSettings& settings)
{
    return token(formatTime(time, settings));
}

QStringList timeBlock(const QDate& date, const QTime& time, const FormatSettings& settings)
{
    // Block 1 is a date and a time, block 2 is hours, minutes and seconds, and block 3 is a path
    // and a number of minutes.
    return {QStringLiteral("START_1 "), dateToken(date, settings), timeToken(time, settings),
            QStringLiteral("STOP_1 ")};
}

QStringList countdownBlock(int hours, int minutes, int seconds)
{
    return {QStringLiteral("START_2 "), number(hours), number(minutes), number(seconds), QStringLiteral("STOP_2 ")};
}

QStringList fileBlock(const QString& path, int minutes)
{
    return {QStringLiteral("START_3 "), token(path), number(minutes), QStringLiteral("STOP_3 ")};
}

} // namespace Commands
