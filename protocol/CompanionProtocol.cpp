#include "protocol/CompanionProtocol.h"

#include "protocol/ActionNames.h"

namespace Companion {

namespace {

constexpr char timeFormat[] = "yyyy-MM-ddTHH:mm:ssZ";

// Read as UTC from the start: read as local time first, an hour that the local clock skips would not exist.
std::optional<QDateTime> utcTimeOf(QByteArrayView text) {
    if (text.size() != 20 || text[10] != 'T' || text[19] != 'Z')
        return std::nullopt;
    const QDate date = QDate::fromString(QString::fromLatin1(text.first(10)), QStringLiteral("yyyy-MM-dd"));
    const QTime time = QTime::fromString(QString::fromLatin1(text.sliced(11, 8)), QStringLiteral("HH:mm:ss"));
    if (!date.isValid() || !time.isValid())
        return std::nullopt;
    return QDateTime(date, time, Qt::UTC);
}

std::optional<quint64> idOf(QByteArrayView text) {
    // Digits only: toULongLong would also take a sign or blanks.
    if (text.isEmpty() || text.size() > 20 || (text.front() == '0' && text.size() > 1))
        return std::nullopt;
    for (const char c : text) {
        if (c < '0' || c > '9')
            return std::nullopt;
    }
    bool ok = false;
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

} // namespace

QByteArray encode(const ServerMessage& message) {
    const QByteArray id = QByteArray::number(message.warning.id);
    if (message.kind == ServerMessage::Kind::End)
        return "end " + id + '\n';
    const Warning& warning = message.warning;
    const QByteArray requester = isWord(warning.requester.toLatin1()) ? warning.requester.toLatin1() : "-";
    const int postpones = qBound(0, warning.postponesLeft, maxPostpones);
    return "warn " + id + ' ' + warning.runAt.toUTC().toString(QLatin1String(timeFormat)).toLatin1() + ' ' +
           Commands::actionName(warning.action).toLatin1() + ' ' + actionsText(warning) + ' ' +
           QByteArray::number(postpones) + ' ' + requester + '\n';
}

QByteArray encode(const CompanionMessage& message) {
    static constexpr const char* words[] = {"shown", "unshown", "postpone", "cancel"};
    return QByteArray(words[static_cast<int>(message.kind)]) + ' ' + QByteArray::number(message.id) + '\n';
}

std::optional<ServerMessage> parseServerLine(QByteArrayView line) {
    const QList<QByteArray> words = line.toByteArray().split(' ');
    ServerMessage message;
    if (words.size() == 2 && words[0] == "end") {
        const std::optional<quint64> id = idOf(words[1]);
        if (!id)
            return std::nullopt;
        message.warning.id = *id;
        return message;
    }
    if (words.size() != 7 || words[0] != "warn")
        return std::nullopt;
    const std::optional<quint64> id = idOf(words[1]);
    const std::optional<QDateTime> runAt = utcTimeOf(words[2]);
    // Names only, as the server writes them: a code or a name in capitals is not one.
    const std::optional<Commands::Action> action = Commands::actionFromName(QString::fromLatin1(words[3]));
    const std::optional<quint64> postpones = idOf(words[5]);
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
    if (!message.warning.canPostpone && !message.warning.canCancel && actions != "none")
        return std::nullopt;
    message.warning.requester = QString::fromLatin1(words[6]);
    return message;
}

std::optional<CompanionMessage> parseCompanionLine(QByteArrayView line) {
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
    for (qsizetype end = m_pending.indexOf('\n'); end >= 0; end = m_pending.indexOf('\n', start)) {
        if (end - start + 1 > m_maxLine) {
            m_broken = true;
            m_pending.clear();
            return {};
        }
        lines.append(m_pending.sliced(start, end - start));
        start = end + 1;
    }
    m_pending.remove(0, start);
    if (m_pending.size() >= m_maxLine) {
        m_broken = true;
        m_pending.clear();
        return {};
    }
    return lines;
}

} // namespace Companion
