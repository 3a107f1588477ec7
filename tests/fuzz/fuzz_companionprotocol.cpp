// The lines between the server and tarnveil-notify: the same lines however the stream is split, none longer than
// its bound, and every line that reads as a message is exactly what writing that message gives.

#include "protocol/CompanionProtocol.h"

#include <cstdlib>

#include "FuzzInput.h"

using namespace Companion;

namespace {

void check(bool condition) {
    if (!condition)
        std::abort();
}

void checkStream(const QByteArray& stream, qsizetype maxLine, qsizetype splitAt) {
    LineReader whole(maxLine);
    const QList<QByteArray> lines = whole.feed(stream);
    LineReader split(maxLine);
    QList<QByteArray> pieces = split.feed(QByteArrayView(stream).first(splitAt));
    pieces += split.feed(QByteArrayView(stream).sliced(splitAt));
    check(whole.broken() == split.broken());
    // A reader that breaks gives nothing from the feed that broke it: the peer is dropped anyway.
    if (!whole.broken())
        check(pieces == lines);
    for (const QByteArray& line : lines) {
        check(line.size() < maxLine && !line.contains('\n'));
        if (const std::optional<ServerMessage> message = parseServerLine(line))
            check(encode(*message) == line + '\n');
        if (const std::optional<CompanionMessage> message = parseCompanionLine(line))
            check(encode(*message) == line + '\n');
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzInput in(data, size);
    const bool fromServer = in.byte() & 1;
    const uint8_t split = in.byte();
    const QByteArray stream = in.rest();
    const qsizetype splitAt = qsizetype(split) % (stream.size() + 1);
    checkStream(stream, fromServer ? maxServerLine : maxCompanionLine, splitAt);
    return 0;
}
