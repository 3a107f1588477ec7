// A build step: turns a shipped language file, kept in the repository in one ANSI code page, into the UTF-16LE file
// with the byte-order mark that is installed and placed beside the program, which reads the same texts under every
// code page.
//     tarnveil-languagefile CODEPAGE INPUT OUTPUT
// A file that is UTF-16LE already is copied as it is. A file that reads as UTF-8 with characters beyond ASCII, or
// has a byte the code page leaves undefined, is refused: it was saved in another encoding by mistake.

#include "platform/AnsiCodec.h"
#include "platform/Errors.h"

#include <QFile>
#include <QStringDecoder>
#include <QtEndian>

#include <cstdio>

namespace {

int fail(const QString& message) {
    std::fprintf(stderr, "tarnveil-languagefile: %s\n", qPrintable(message));
    return 1;
}

bool isUtf8BeyondAscii(const QByteArray& bytes) {
    const bool beyondAscii = std::any_of(bytes.cbegin(), bytes.cend(), [](char c) { return (c & 0x80) != 0; });
    if (!beyondAscii)
        return false;
    QStringDecoder utf8(QStringDecoder::Utf8);
    const QString text = utf8.decode(bytes);
    return !utf8.hasError();
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 4)
        return fail(QStringLiteral("usage: tarnveil-languagefile CODEPAGE INPUT OUTPUT"));
    const QString inputPath = QString::fromLocal8Bit(argv[2]);
    const QString outputPath = QString::fromLocal8Bit(argv[3]);
    QFile input(inputPath);
    if (!input.open(QIODevice::ReadOnly))
        return fail(QStringLiteral("cannot read %1").arg(inputPath));
    const QByteArray bytes = input.readAll();

    QByteArray converted;
    if (bytes.startsWith("\xFF\xFE")) {
        converted = bytes;
    } else {
        if (isUtf8BeyondAscii(bytes))
            return fail(
                QStringLiteral("%1 is UTF-8; keep it in code page %2").arg(inputPath, QString::fromLatin1(argv[1])));
        try {
            const AnsiCodec codec(QByteArray(argv[1]).toInt());
            const QString text = codec.decode(bytes);
            for (const QChar c : text) {
                if (c.unicode() >= 0x80 && c.unicode() < 0xA0)
                    return fail(QStringLiteral("%1 has a byte that code page %2 leaves undefined")
                                    .arg(inputPath, QString::number(codec.codePage())));
            }
            converted.resize(2 + text.size() * 2);
            converted[0] = '\xFF';
            converted[1] = '\xFE';
            qToLittleEndian<char16_t>(text.utf16(), text.size(), converted.data() + 2);
        } catch (const Exception& error) {
            return fail(error.message());
        }
    }
    QFile output(outputPath);
    if (!output.open(QIODevice::WriteOnly | QIODevice::Truncate) || output.write(converted) != converted.size() ||
        !output.flush())
        return fail(QStringLiteral("cannot write %1").arg(outputPath));
    return 0;
}
