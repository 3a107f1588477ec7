/*
 * Builds the client's wire tokens: each one is text followed by exactly one blank. Blocks are
 * lists of such tokens that CommandParser reads back. Dates are trimmed and have their blanks
 * escaped, so each stays one item. Times and paths go out as they stand and may span several
 * items, which the parser joins again.
 */
#include "protocol/Commands.h"

#include "platform/FormatSettings.h"

namespace Commands {

namespace {

QString token(const QString& text) {
    return text + u' ';
}

QString number(int value) {
    return token(QString::number(value));
}

// Characters up to and including the blank are dropped at both ends.
QString trimControlsAndBlanks(const QString& text) {
    // Drops every character whose code is 0x20 or below, so controls and blanks go from both ends.
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && text.at(begin).unicode() <= u' ')
        ++begin;
    while (end > begin && text.at(end - 1).unicode() <= u' ')
        --end;
    return text.mid(begin, end - begin);
}

} // namespace

QString actionToken(Action action) {
    return number(static_cast<int>(action));
}

QString cancelToken() {
    return token(QString::fromUtf16(cancelWord));
}

// These words carry no trailing blank: callers wrap them in token, and the parser compares items
// without one.
QString blockStart(int block) {
    return QStringLiteral("START_") + QString::number(block);
}

QString blockStop(int block) {
    return QStringLiteral("STOP_") + QString::number(block);
}

QString dateToken(const QDate& date, const FormatSettings& settings) {
    QString text = trimControlsAndBlanks(formatDate(date, settings));
    // Runs after the trim, so only inner blanks are escaped; a pattern such as "yyyy. MM. dd."
    // gives two escapes.
    text.replace(u' ', QString::fromUtf16(dateBlankEscape));
    return token(text);
}

QString timeToken(const QTime& time, const FormatSettings& settings) {
    return token(formatTime(time, settings));
}

QStringList timeBlock(const QDate& date, const QTime& time, const FormatSettings& settings) {
    return {token(blockStart(1)), dateToken(date, settings), timeToken(time, settings), token(blockStop(1))};
}

QStringList countdownBlock(int hours, int minutes, int seconds) {
    return {token(blockStart(2)), number(hours), number(minutes), number(seconds), token(blockStop(2))};
}

QStringList fileBlock(const QString& path, int minutes) {
    // The path keeps its blanks, and the parser rejoins every item before the minutes.
    return {token(blockStart(3)), token(path), number(minutes), token(blockStop(3))};
}

} // namespace Commands
