#pragma once

#include "protocol/Message.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QStringList>

class AnsiCodec;

// Reads what Commands writes, from a byte stream that the network may split anywhere:
//
//   stream  := { item " " }            an item is any run of bytes other than the blank, possibly empty
//   message := action | "CANCEL"
//            | "START_1" date time... "STOP_1"           time: every item after the date, joined by blanks
//            | "START_2" hours minutes seconds "STOP_2"
//            | "START_3" path... minutes "STOP_3"      the path: every item before the minutes, joined by blanks
//   action  := "0" | "1" | ... | "17"
//
// A block runs from its START up to its own STOP, and every item between them is data: an action code, CANCEL or
// another block's word inside a block is never read as a command. A block whose items do not fit it (wrong
// count, unreadable number) is refused whole with one Malformed, and reading goes on after its STOP. A block with
// no STOP within its limit (maxShortBlockItems items for blocks 1 and 2, maxMessageBytes for any block) breaks
// the stream for good: where it was meant to end can no longer be told, so nothing after it is trusted.
//
// Numbers inside blocks are whole decimals as QString::number writes them, at most largestNumber. The date's
// "\RS/" are turned back into blanks. An item outside a block that starts no message breaks the stream for good:
// the client never sends one, so the stream is not ours (a web page's request, noise), and an action code found
// further on in it must not run.
//
// Memory is bounded: a message longer than maxMessageBytes breaks the stream for good.
namespace Commands {

class CommandParser {
public:
    static constexpr qsizetype maxMessageBytes = 4096;
    // Items that blocks 1 and 2 may hold before their STOP: a date and a time of a few words, or three numbers.
    static constexpr qsizetype maxShortBlockItems = 16;
    // The largest number a block may carry: nine digits never overflow.
    static constexpr int largestNumber = 999'999'999;

    explicit CommandParser(const AnsiCodec& codec);

    // Takes the next bytes of the stream and returns the messages they complete, in order. Once broken, the
    // last message returned was the Malformed one that says so, and every later call returns nothing.
    QList<Message> feed(QByteArrayView bytes);
    bool broken() const { return m_broken; }
    // True while part of a message has arrived and its end has not.
    bool inMessage() const { return !m_item.isEmpty() || m_state == State::InBlock; }

private:
    enum class State { Start, InBlock };

    void takeItem(const QString& item, QList<Message>& out);
    void takeBlockItem(const QString& item, QList<Message>& out);
    void breakStream(const Message& why, QList<Message>& out);
    // Reads an item that may start a message; false when it starts none.
    bool startMessage(const QString& item, QList<Message>& out);
    Message blockMessage() const;
    QString blockText() const;

    const AnsiCodec& m_codec;
    State m_state = State::Start;
    QByteArray m_item;
    int m_block = 0;
    QStringList m_blockItems;
    qsizetype m_heldBytes = 0; // of the message being read, blanks included: START_n ... the partial item
    bool m_broken = false;
};

} // namespace Commands
