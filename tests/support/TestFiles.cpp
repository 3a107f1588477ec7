/*
 * Small file helpers for tests: reading and replacing a file's bytes, and building UTF-16LE
 * content.
 */
#include "TestFiles.h"

#include <QFile>

QByteArray fileBytes(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool writeFileBytes(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

QByteArray utf16LeFile(const QString& text) {
    QByteArray bytes("\xFF\xFE");
    for (const QChar c : text) {
        // Each UTF-16 code unit goes low byte first: 'A' (0x0041) becomes 0x41, 0x00; a character
        // beyond 0xFFFF goes as its two surrogate units.
        bytes += static_cast<char>(c.unicode() & 0xFF);
        bytes += static_cast<char>(c.unicode() >> 8);
    }
    return bytes;
}
