// The server's stream parser: the same messages however the stream is split, no item inside a block ever comes
// out as a command, and nothing at all comes after an item that starts no message. And the sender's framing check
// agrees with it: a message it lets through is read back as written, one it stops would have been misread.

#include "platform/AnsiCodec.h"
#include "protocol/CommandParser.h"
#include "protocol/Commands.h"
#include "protocol/Framing.h"

#include <cstdlib>

#include "FuzzInput.h"

using Commands::CommandParser;
using Commands::Message;

namespace {

const AnsiCodec& codec() {
    static const AnsiCodec codec(1250);
    return codec;
}

QList<Message> parseWhole(const QByteArray& stream) {
    CommandParser parser(codec());
    return parser.feed(stream);
}

// Items that would be commands outside a block, and some that are data.
const char* const words[] = {"0",       "17",     "5",      "CANCEL", "START_1",   "START_2",
                             "START_3", "STOP_1", "STOP_2", "STOP_3", "12",        "2026.12.24.",
                             "13",      "h",      "x",      "",       "999999999", "1000000000"};
constexpr int wordCount = int(sizeof words / sizeof words[0]);

// The check on a block: a fresh parser given "START_n items... STOP_n 0 " gives one message for the block, of
// the block's kind or Malformed, then the action 0, unless the block's limit broke the stream.
void checkBlock(FuzzInput& in) {
    const int block = 1 + int(in.number(3));
    const QByteArray stop = "STOP_" + QByteArray::number(block);
    QByteArray stream = "START_" + QByteArray::number(block) + ' ';
    const int items = int(in.number(20));
    for (int i = 0; i < items; ++i) {
        QByteArray item = words[in.number(wordCount)];
        if (item == stop)
            item = "x";
        stream += item + ' ';
    }
    stream += stop + " 0 ";
    const bool shortBlock = block != 3;
    // Right at the limit, whether the STOP counts as one of the items is the parser's to say.
    const bool atLimit =
        shortBlock && items >= CommandParser::maxShortBlockItems && items <= CommandParser::maxShortBlockItems + 1;
    const bool tooLong = shortBlock && items > CommandParser::maxShortBlockItems + 1;

    CommandParser parser(codec());
    const QList<Message> out = parser.feed(stream);
    if (out.isEmpty())
        std::abort();
    const Message::Kind kinds[] = {Message::Kind::AtTime, Message::Kind::Countdown, Message::Kind::FileGone};
    const Message& first = out.front();
    if (first.kind != kinds[block - 1] && first.kind != Message::Kind::Malformed)
        std::abort();
    if (atLimit)
        return;
    if (tooLong) {
        if (out.size() != 1 || !parser.broken())
            std::abort();
        return;
    }
    if (out.size() != 2 || out[1].kind != Message::Kind::Action || out[1].action != Commands::Action(0))
        std::abort();
}

// A path or a time of words of the grammar, blanks and any characters, in a block sent through one of the code
// pages: framingFault finds nothing exactly when the parser reads the one message that was written.
void checkFraming(FuzzInput& in) {
    static const AnsiCodec codecs[] = {AnsiCodec(1250), AnsiCodec(1252), AnsiCodec(932), AnsiCodec(949)};
    const AnsiCodec& wire = codecs[in.number(4)];
    QString text;
    const int pieces = int(in.number(7));
    for (int i = 0; i < pieces; ++i) {
        switch (in.number(4)) {
        case 0:
            text += QLatin1String(words[in.number(wordCount)]);
            break;
        case 1:
            text += u' ';
            break;
        case 2:
            text += codecs[in.number(4)].decode(in.bytes(12)); // what another code page makes of any bytes
            break;
        default: {
            const QByteArray units = in.bytes(12);
            text += QString::fromUtf16(reinterpret_cast<const char16_t*>(units.constData()), units.size() / 2);
            break;
        }
        }
    }
    const int minutes = int(in.number(1000));
    const bool file = in.number(2) == 0;
    const QStringList tokens = file ? Commands::fileBlock(text, minutes)
                                    : QStringList{QStringLiteral("START_1 "), QStringLiteral("1/2/2026 "), text + u' ',
                                                  QStringLiteral("STOP_1 ")};

    CommandParser parser(wire);
    const QList<Message> out = parser.feed(wire.encode(tokens.join(QString())));
    bool readAsWritten = out.size() == 1 && !parser.inMessage();
    if (readAsWritten && file)
        readAsWritten = out[0].kind == Message::Kind::FileGone && out[0].path == text && out[0].minutes == minutes;
    else if (readAsWritten)
        readAsWritten =
            out[0].kind == Message::Kind::AtTime && out[0].date == QLatin1String("1/2/2026") && out[0].time == text;
    if (readAsWritten != Commands::framingFault(tokens, wire).isEmpty())
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzInput in(data, size);
    checkBlock(in);
    checkFraming(in);

    // The rest is a stream: fed whole, and fed in pieces cut where the stream's own bytes say.
    const QByteArray stream = in.rest();
    const QList<Message> whole = parseWhole(stream);
    CommandParser parser(codec());
    QList<Message> pieces;
    qsizetype at = 0;
    size_t cut = 0;
    while (at < stream.size()) {
        const qsizetype length = qMin<qsizetype>(stream.size() - at, 1 + uchar(stream[cut++ % stream.size()]) % 7);
        pieces += parser.feed(QByteArrayView(stream).sliced(at, length));
        at += length;
    }
    if (pieces != whole)
        std::abort();
    // Only a block refused whole lets reading go on; any other error is the last message of a broken stream.
    for (qsizetype i = 0; i + 1 < whole.size(); ++i) {
        const Message& message = whole[i];
        const bool refusedBlock = message.text.startsWith(QStringLiteral("START_")) &&
                                  message.text.sliced(6, 1) == message.text.right(1) &&
                                  message.text.contains(QStringLiteral(" STOP_"));
        if (message.kind == Message::Kind::Malformed && !refusedBlock)
            std::abort();
    }
    if (!whole.isEmpty() && whole.last().kind == Message::Kind::Malformed && !parser.broken() &&
        !whole.last().text.startsWith(QStringLiteral("START_")))
        std::abort();
    return 0;
}
