/*
 * Splits the byte stream at blanks into items and decodes each complete item with the codec. A
 * two-state machine reads them: Start takes action codes, CANCEL and START_n, while InBlock
 * collects every item up to the matching STOP_n. blockMessage then checks and builds that block's
 * message. m_heldBytes counts the current message's bytes across feed calls. breakStream sets
 * m_broken and ends all further reading on three conditions: the byte limit is passed, an unknown
 * item appears at Start, or a short block runs too long.
 */
#include "protocol/CommandParser.h"

#include "platform/AnsiCodec.h"
#include "protocol/ActionNames.h"
#include "protocol/Reply.h"

#include <optional>
#include <utility>

namespace Commands {

namespace {

// A whole number as QString::number writes it; a tenth digit could overflow and is never written by the client.
std::optional<int> number(QStringView text) {
    // "-" alone leaves no digits and is refused, as are "-0" and "007". Nine digits at most keep
    // the value within int.
    const bool negative = text.startsWith(u'-');
    const QStringView digits = negative ? text.sliced(1) : text;
    if (digits.isEmpty() || digits.size() > 9 || (digits.size() > 1 && digits.front() == u'0') ||
        (negative && digits == u"0"))
        return std::nullopt;
    int value = 0;
    for (const QChar c : digits) {
        if (c < u'0' || c > u'9')
            return std::nullopt;
        value = value * 10 + (c.unicode() - u'0');
    }
    return negative ? -value : value;
}

// 1..3 when the item is START_n (or STOP_n), else 0.
int blockOf(const QString& item, QString (*word)(int)) {
    for (int block = 1; block <= blockCount; ++block) {
        if (item == word(block))
            return block;
    }
    return 0;
}

Message malformed(const QString& error, const QString& text) {
    Message message;
    message.kind = Message::Kind::Malformed;
    message.error = error;
    message.text = text;
    return message;
}

} // namespace

CommandParser::CommandParser(const AnsiCodec& codec)
    : m_codec(codec) {}

QList<Message> CommandParser::feed(QByteArrayView bytes) {
    QList<Message> out;
    qsizetype pos = 0;
    while (!m_broken && pos < bytes.size()) {
        // Given "12 CA" at pos 0, the blank is at 2 and taken is 3, the blank included. The next
        // pass finds no blank, so taken is 2 and "CA" waits in m_item for the next feed.
        const qsizetype blank = bytes.indexOf(' ', pos);
        const qsizetype end = blank < 0 ? bytes.size() : blank;
        const qsizetype taken = end - pos + (blank < 0 ? 0 : 1);
        // The limit is checked before appending, so held bytes never exceed maxMessageBytes.
        if (m_heldBytes + taken > maxMessageBytes) {
            breakStream(
                malformed(QStringLiteral("a message longer than %1 bytes; the rest is not read").arg(maxMessageBytes),
                          quotedItem(m_codec.decode(m_item))),
                out);
            break;
        }
        m_heldBytes += taken;
        // A partial item stays as bytes until its blank arrives, so the codec decodes only whole
        // items.
        m_item.append(bytes.sliced(pos, end - pos));
        pos = end;
        if (blank >= 0) {
            ++pos;
            // exchange leaves m_item empty, so inMessage stops reporting a partial item.
            takeItem(m_codec.decode(std::exchange(m_item, {})), out);
        }
    }
    return out;
}

void CommandParser::takeItem(const QString& item, QList<Message>& out) {
    // Inside a block every item is data, action codes and CANCEL included.
    if (m_state == State::InBlock) {
        takeBlockItem(item, out);
        return;
    }
    if (!startMessage(item, out))
        breakStream(malformed(quotedItem(item) + QStringLiteral(" is not a command; the rest is not read"), item), out);
}

void CommandParser::takeBlockItem(const QString& item, QList<Message>& out) {
    // Only the block's own STOP ends it; for example, STOP_2 inside START_1 is data.
    if (item == blockStop(m_block)) {
        out.append(blockMessage());
        m_blockItems.clear();
        m_state = State::Start;
        // The byte count is reset only when a message ends.
        m_heldBytes = 0;
        return;
    }
    m_blockItems.append(item);
    // Block 3 is bounded only by maxMessageBytes. Blocks 1 and 2 break the stream on their 17th
    // item.
    if (m_block != 3 && m_blockItems.size() > maxShortBlockItems)
        breakStream(malformed(QStringLiteral("%1 was not closed by %2 within %3 items; the rest is not read")
                                  .arg(blockStart(m_block), blockStop(m_block))
                                  .arg(maxShortBlockItems),
                              blockText()),
                    out);
}

void CommandParser::breakStream(const Message& why, QList<Message>& out) {
    // feed's loop tests m_broken, so no later bytes are read. The held item and block items are
    // dropped.
    m_broken = true;
    out.append(why);
    m_item.clear();
    m_blockItems.clear();
}

bool CommandParser::startMessage(const QString& item, QList<Message>& out) {
    // An action code is tried first, then CANCEL, then START_n; no item can match more than one of
    // them.
    if (const std::optional<Action> action = actionFromCode(item)) {
        Message message;
        message.kind = Message::Kind::Action;
        message.action = *action;
        message.text = item;
        out.append(message);
    } else if (item == QStringView(cancelWord)) {
        Message message;
        message.kind = Message::Kind::Cancel;
        message.text = item;
        out.append(message);
    } else if (const int block = blockOf(item, blockStart)) {
        m_block = block;
        m_blockItems.clear();
        m_state = State::InBlock;
        return true; // the block's bytes stay counted until its STOP
    } else {
        return false;
    }
    m_state = State::Start;
    m_heldBytes = 0;
    return true;
}

QString CommandParser::blockText() const {
    QStringList items{blockStart(m_block)};
    items += m_blockItems;
    return items.join(u' ');
}

Message CommandParser::blockMessage() const {
    // The full text is rebuilt for both the message and any Malformed refusal.
    const QString text = blockText() + u' ' + blockStop(m_block);
    const qsizetype count = m_blockItems.size();
    Message message;
    message.text = text;
    switch (m_block) {
    case 1:
        if (count < 2)
            return malformed(QStringLiteral("START_1 needs a date and a time before STOP_1"), text);
        message.kind = Message::Kind::AtTime;
        message.date = m_blockItems.first();
        // Only the date, the first item, has its escapes turned back into blanks.
        message.date.replace(QString::fromUtf16(dateBlankEscape), QStringLiteral(" "));
        // Every item after the date is joined, so the items "1:05:00" and "PM" give the time
        // "1:05:00 PM".
        message.time = m_blockItems.sliced(1).join(u' ');
        return message;
    case 2: {
        // The block needs exactly three items, all numbers. A count of 2 or 4 is refused, and a
        // sign is accepted, so "-1" passes.
        const std::optional<int> hours = count == 3 ? number(m_blockItems[0]) : std::nullopt;
        const std::optional<int> minutes = count == 3 ? number(m_blockItems[1]) : std::nullopt;
        const std::optional<int> seconds = count == 3 ? number(m_blockItems[2]) : std::nullopt;
        if (!hours || !minutes || !seconds)
            return malformed(QStringLiteral("START_2 needs hours, minutes and seconds before STOP_2"), text);
        message.kind = Message::Kind::Countdown;
        message.hours = *hours;
        message.minutes = *minutes;
        message.seconds = *seconds;
        return message;
    }
    default: {
        // The last item is the minutes and the rest is the path. A single item is refused.
        const std::optional<int> minutes = count >= 2 ? number(m_blockItems.last()) : std::nullopt;
        if (!minutes)
            return malformed(QStringLiteral("START_3 needs a path and minutes before STOP_3"), text);
        message.kind = Message::Kind::FileGone;
        // Joining restores the path's blanks. A double blank left an empty item, which the join
        // turns back into two blanks.
        message.path = m_blockItems.first(count - 1).join(u' ');
        message.minutes = *minutes;
        return message;
    }
    }
}

} // namespace Commands
