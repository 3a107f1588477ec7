#include "protocol/Framing.h"

#include "platform/AnsiCodec.h"
#include "protocol/CommandParser.h"
#include "protocol/Commands.h"

namespace Commands {

namespace {

// What an item of a block is, for the reason given: the data of block 1 is a date and a time, of block 3 a path
// and the minutes.
QString itemRole(int block) {
    switch (block) {
    case 1:
        return QStringLiteral("the time");
    case 3:
        return QStringLiteral("the path");
    default:
        return QStringLiteral("the item");
    }
}

// A token between a block's START and its STOP (the last token) that holds the STOP word between its blanks; empty
// when none does.
QString stopWordFault(const QStringList& tokens) {
    for (int block = 1; block <= blockCount; ++block) {
        if (tokens.size() < 2 || tokens.first() != blockStart(block) + u' ')
            continue;
        const QString stop = blockStop(block);
        for (const QString& token : tokens.sliced(1, tokens.size() - 2)) {
            const QString item = token.endsWith(u' ') ? token.chopped(1) : token;
            if (item.split(u' ').contains(stop))
                return QStringLiteral("%1 \"%2\" holds the word %3, which would end the command early on the server")
                    .arg(itemRole(block), item, stop);
        }
    }
    return {};
}

} // namespace

QString framingFault(const QStringList& tokens, const AnsiCodec& codec) {
    const QString text = tokens.join(QString());
    const QByteArray bytes = codec.encode(text);
    if (codec.decode(bytes) != text)
        return QStringLiteral("the command holds characters that code page %1 cannot carry to the server")
            .arg(codec.codePage());
    if (QString fault = stopWordFault(tokens); !fault.isEmpty())
        return fault;
    // Whatever the checks above do not name, the server's own reader tells.
    CommandParser reader(codec);
    const QList<Message> messages = reader.feed(bytes);
    QString why;
    for (const Message& message : messages) {
        if (message.kind == Message::Kind::Malformed) {
            why = message.error;
            break;
        }
    }
    if (why.isEmpty() && (messages.isEmpty() || reader.inMessage()))
        why = QStringLiteral("it does not end");
    if (why.isEmpty() && messages.size() > 1)
        why = QStringLiteral("it would be read as %1 commands").arg(messages.size());
    return why.isEmpty() ? QString() : QStringLiteral("the server would not read this as one command (%1)").arg(why);
}

} // namespace Commands
