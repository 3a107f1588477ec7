/*
 * Encodes and parses the line protocol between the server and its session companions, and cuts the
 * byte stream into lines. encode() writes only what the matching parse function accepts back:
 * requester, postpone count and the terminate fallback are all forced into the parser's ranges.
 * The parsers reject anything that is not exactly one well-formed message, so a caller can drop
 * the peer on any nullopt. LineReader sits in front of the parsers, holding a partial line between
 * feed() calls.
 */
#include "protocol/CompanionProtocol.h"

#include "protocol/ActionNames.h"

#include <algorithm>
#include <iterator>

namespace Companion {

namespace {

constexpr char timeFormat[] = "yyyy-MM-ddTHH:mm:ssZ";

// Read as UTC from the start: read as local time first, an hour that the local clock skips would not exist.
std::optional<QDateTime> utcTimeOf(QByteArrayView text) {
    // Only the exact 20-byte shape passes: ten date bytes, 'T' at index 10, eight time bytes, 'Z'
    // at index 19; the date and time are then checked separately.
    if (text.size() != 20 || text[10] != 'T' || text[19] != 'Z')
        return std::nullopt;
    const QDate date = QDate::fromString(QString::fromLatin1(text.first(10)), QStringLiteral("yyyy-MM-dd"));
    const QTime time = QTime::fromString(QString::fromLatin1(text.sliced(11, 8)), QStringLiteral("HH:mm:ss"));
    if (!date.isValid() || !time.isValid())
        return std::nullopt;
    return QDateTime(date, time, Qt::UTC);
}

// Leading zeros are refused too, so each id has exactly one spelling, "7" and never "007".
std::optional<quint64> idOf(QByteArrayView text) {
    // Digits only: toULongLong would also take a sign or blanks.
    if (text.isEmpty() || text.size() > 20 || (text.front() == '0' && text.size() > 1))
        return std::nullopt;
    for (const char c : text) {
        if (c < '0' || c > '9')
            return std::nullopt;
    }
    bool ok = false;
    // Twenty digits can still exceed the largest quint64, as 99999999999999999999 does, and then
    // ok stays false and the line is refused.
    const quint64 id = text.toULongLong(&ok);
    return ok ? std::optional<quint64>(id) : std::nullopt;
}

QByteArray actionsText(const Warning& warning) {
    if (warning.canPostpone && warning.canCancel)
        return "postpone,cancel";
    if (warning.canPostpone)
        return "postpone";
    return warning.canCancel ? "cancel" : "none";
}

// A word of printable ASCII, as an address is.
bool isWord(QByteArrayView text) {
    if (text.isEmpty())
        return false;
    for (const char c : text) {
        if (c <= ' ' || c > '~')
            return false;
    }
    return true;
}

// The order matches CompanionMessage::Status, since the parser and the encoder convert between a
// word and a status by its index here.
constexpr const char* statusWords[] = {"ok", "refused", "unsupported"};

// The text of a result as it goes on the wire: control characters become blanks, blanks at either end go, and a
// text longer than maxResultText bytes is cut at a character's boundary. Empty stays empty, which no line allows.
QByteArray resultText(const QString& text) {
    QString clean = text;
    for (QChar& c : clean) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7f || c.category() == QChar::Other_Control)
            c = u' ';
    }
    // Trimming after the replacement also removes blanks that were control characters at either
    // end.
    QByteArray bytes = clean.trimmed().toUtf8();
    if (bytes.size() > maxResultText) {
        qsizetype end = maxResultText;
        // bytes[end] is the first byte that would be cut off; while it is a UTF-8 continuation
        // byte (10xxxxxx), end moves back. For example, a two-byte character at bytes 255 and 256
        // makes bytes[256] a continuation byte, so end becomes 255 and that whole character goes.
        while (end > 0 && (static_cast<unsigned char>(bytes[end]) & 0xc0) == 0x80)
            --end; // not inside a character
        // The cut can leave a blank at the new end, so it is trimmed again.
        bytes = bytes.first(end).trimmed();
    }
    return bytes;
}

std::optional<CompanionMessage> parseResult(QByteArrayView line) {
    // "result ID STATUS TEXT": the text is the rest of the line, blanks included.
    const QList<QByteArray> head = line.toByteArray().split(' ');
    // Four words at least: a result without any text word is not a message.
    if (head.size() < 4 || head[0] != "result")
        return std::nullopt;
    const std::optional<quint64> id = idOf(head[1]);
    if (!id)
        return std::nullopt;
    CompanionMessage message;
    message.kind = CompanionMessage::Kind::Result;
    message.id = *id;
    const auto status = std::find(std::begin(statusWords), std::end(statusWords), head[2]);
    if (status == std::end(statusWords))
        return std::nullopt;
    message.status = static_cast<CompanionMessage::Status>(status - std::begin(statusWords));
    // The three words and their three separating blanks are skipped in the original line, so
    // blanks inside the text survive the split.
    const QByteArrayView text = line.sliced(head[0].size() + head[1].size() + head[2].size() + 3);
    // Exactly as encode() writes it: anything it would have changed is not a message.
    message.text = QString::fromUtf8(text);
    // Re-cleaning the text must give it back unchanged, which rejects control characters, blanks
    // at either end and over-long text; "-" passes and is kept as the text "-".
    if (text.isEmpty() || text.size() > maxResultText || resultText(message.text) != text)
        return std::nullopt;
    return message;
}

} // namespace

bool runsInSession(Commands::Action action) {
    using Commands::Action;
    switch (action) {
    case Action::LogOff:
    case Action::Lock:
    case Action::ScreenSaver:
    case Action::Alarm:
    case Action::EjectDisc:
    case Action::CloseTray:
    case Action::EmptyRecycleBin:
    case Action::EmptyClipboard:
    case Action::MonitorOff:
    case Action::MonitorOn:
    case Action::DeleteTemporaryFiles:
        return true;
    default:
        return false;
    }
}

QByteArray encode(const ServerMessage& message) {
    if (message.kind == ServerMessage::Kind::Run) {
        const Run& run = message.run;
        return "run " + QByteArray::number(run.id) + ' ' + Commands::actionName(run.action).toLatin1() + ' ' +
               (run.terminateFallback && run.action == Commands::Action::LogOff ? "terminate" : "-") + '\n';
    }
    const QByteArray id = QByteArray::number(message.warning.id);
    if (message.kind == ServerMessage::Kind::End)
        return "end " + id + '\n';
    const Warning& warning = message.warning;
    // A requester that is empty or holds a blank or non-ASCII character would break the word
    // count, so it goes out as "-".
    const QByteArray requester = isWord(warning.requester.toLatin1()) ? warning.requester.toLatin1() : "-";
    // Clamped because the parser refuses more than maxPostpones; a negative count becomes 0.
    const int postpones = qBound(0, warning.postponesLeft, maxPostpones);
    return "warn " + id + ' ' + warning.runAt.toUTC().toString(QLatin1String(timeFormat)).toLatin1() + ' ' +
           Commands::actionName(warning.action).toLatin1() + ' ' + actionsText(warning) + ' ' +
           QByteArray::number(postpones) + ' ' + requester + '\n';
}

QByteArray encode(const CompanionMessage& message) {
    if (message.kind == CompanionMessage::Kind::Result) {
        QByteArray text = resultText(message.text);
        if (text.isEmpty())
            text = "-";
        return "result " + QByteArray::number(message.id) + ' ' + statusWords[static_cast<int>(message.status)] + ' ' +
               text + '\n';
    }
    static constexpr const char* words[] = {"shown", "unshown", "postpone", "cancel"};
    // Indexed by Kind, whose first four values are in this order; Result has returned above.
    return QByteArray(words[static_cast<int>(message.kind)]) + ' ' + QByteArray::number(message.id) + '\n';
}

std::optional<ServerMessage> parseServerLine(QByteArrayView line) {
    const QList<QByteArray> words = line.toByteArray().split(' ');
    ServerMessage message;
    // End needs no kind assignment: a default ServerMessage already has Kind::End.
    if (words.size() == 2 && words[0] == "end") {
        const std::optional<quint64> id = idOf(words[1]);
        if (!id)
            return std::nullopt;
        message.warning.id = *id;
        return message;
    }
    if (words.size() == 4 && words[0] == "run") {
        const std::optional<quint64> id = idOf(words[1]);
        const std::optional<Commands::Action> action = Commands::actionFromName(QString::fromLatin1(words[2]));
        // The name must round-trip through actionName, so aliases or other spellings that
        // actionFromName may take are refused, and only session actions may be run.
        if (!id || !action || Commands::actionName(*action).toLatin1() != words[2] || !runsInSession(*action))
            return std::nullopt;
        const bool terminate = words[3] == "terminate";
        if ((!terminate && words[3] != "-") || (terminate && *action != Commands::Action::LogOff))
            return std::nullopt;
        message.kind = ServerMessage::Kind::Run;
        message.run = {*id, *action, terminate};
        return message;
    }
    if (words.size() != 7 || words[0] != "warn")
        return std::nullopt;
    const std::optional<quint64> id = idOf(words[1]);
    const std::optional<QDateTime> runAt = utcTimeOf(words[2]);
    // Names only, as the server writes them: a code or a name in capitals is not one.
    const std::optional<Commands::Action> action = Commands::actionFromName(QString::fromLatin1(words[3]));
    const std::optional<quint64> postpones = idOf(words[5]);
    // Each field is checked before anything is stored, so a refused line leaves no partly filled
    // message.
    if (!id || !runAt || !action || Commands::actionName(*action).toLatin1() != words[3] || !postpones ||
        *postpones > quint64{maxPostpones} || !isWord(words[6]))
        return std::nullopt;
    message.kind = ServerMessage::Kind::Warn;
    message.warning.id = *id;
    message.warning.runAt = *runAt;
    message.warning.action = *action;
    message.warning.postponesLeft = static_cast<int>(*postpones);
    const QByteArray& actions = words[4];
    if (actions == "postpone,cancel" || actions == "postpone")
        message.warning.canPostpone = true;
    if (actions == "postpone,cancel" || actions == "cancel")
        message.warning.canCancel = true;
    // Neither flag set means the word was none of the four forms, unless it is exactly "none".
    if (!message.warning.canPostpone && !message.warning.canCancel && actions != "none")
        return std::nullopt;
    message.warning.requester = QString::fromLatin1(words[6]);
    return message;
}

std::optional<CompanionMessage> parseCompanionLine(QByteArrayView line) {
    // A result line is handled separately because its text can contain blanks, so it cannot be
    // split into a fixed number of words.
    if (line.startsWith("result "))
        return parseResult(line);
    const QList<QByteArray> words = line.toByteArray().split(' ');
    if (words.size() != 2)
        return std::nullopt;
    const std::optional<quint64> id = idOf(words[1]);
    if (!id)
        return std::nullopt;
    CompanionMessage message;
    message.id = *id;
    if (words[0] == "shown")
        message.kind = CompanionMessage::Kind::Shown;
    else if (words[0] == "unshown")
        message.kind = CompanionMessage::Kind::Unshown;
    else if (words[0] == "postpone")
        message.kind = CompanionMessage::Kind::Postpone;
    else if (words[0] == "cancel")
        message.kind = CompanionMessage::Kind::Cancel;
    else
        return std::nullopt;
    return message;
}

QList<QByteArray> LineReader::feed(QByteArrayView bytes) {
    QList<QByteArray> lines;
    if (m_broken)
        return lines;
    m_pending.append(bytes);
    qsizetype start = 0;
    // Each pass takes one complete line from start up to its '\n'; the search resumes after the
    // previous line.
    for (qsizetype end = m_pending.indexOf('\n'); end >= 0; end = m_pending.indexOf('\n', start)) {
        // The length counts the '\n'. Once broken, the reader returns nothing on every later call,
        // and any lines already found in this call are dropped too.
        if (end - start + 1 > m_maxLine) {
            m_broken = true;
            m_pending.clear();
            return {};
        }
        lines.append(m_pending.sliced(start, end - start));
        start = end + 1;
    }
    // Only the unfinished tail stays pending for the next call.
    m_pending.remove(0, start);
    // A tail of maxLine bytes without '\n' can only become a line of at least maxLine + 1 bytes,
    // so the reader breaks now instead of buffering more.
    if (m_pending.size() >= m_maxLine) {
        m_broken = true;
        m_pending.clear();
        return {};
    }
    return lines;
}

} // namespace Companion
