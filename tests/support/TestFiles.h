#pragma once

#include <QByteArray>
#include <QString>

// The bytes of a file, empty when it cannot be read.
QByteArray fileBytes(const QString& path);
// Replaces the file's content; false when it cannot be written.
bool writeFileBytes(const QString& path, const QByteArray& bytes);
// A UTF-16LE file as Windows programs write one: the byte-order mark, then the text.
QByteArray utf16LeFile(const QString& text);
