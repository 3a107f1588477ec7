#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>

#include <array>

// The system's ANSI code page: one single-byte Windows code page through which every byte that enters
// or leaves the program passes (settings and language files, the server connection). Every byte
// decodes to its own character and encodes back to itself, so text from outside round-trips
// byte for byte; characters the code page lacks are written as "?".
class AnsiCodec {
public:
    // The code page's number, e.g. 1250. Throws Exception when it is not a single-byte Windows code
    // page that this system can convert.
    explicit AnsiCodec(int codePage);

    // Windows-1250, unless TARNVEIL_CODEPAGE names another single-byte Windows code page (874,
    // 1250..1258); an unusable value falls back to 1250.
    static const AnsiCodec& system();
    static constexpr const char* environmentVariable = "TARNVEIL_CODEPAGE";

    int codePage() const { return m_codePage; }
    QString decode(const QByteArray& bytes) const;
    QByteArray encode(const QString& text) const;

private:
    int m_codePage;
    std::array<char16_t, 256> m_toUnicode{};
    QHash<char16_t, char> m_fromUnicode;
};
