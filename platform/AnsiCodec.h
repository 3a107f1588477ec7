#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>

#include <array>
#include <optional>

class QLocale;

// The system's ANSI code page: the Windows code page through which every byte that enters or leaves the
// program passes (settings and language files, the server connection). In a single-byte code page every
// byte decodes to its own character and encodes back to itself, so text from outside round-trips byte
// for byte. A character the code page lacks is written as Windows writes it: its best fit (the letter
// without its accent, "o" for "ő"), else "?".
class AnsiCodec {
public:
    // The code page's number, e.g. 1250. Throws Exception when it is not a Windows ANSI code page (874,
    // 1250..1258, 932, 936, 949, 950) that this system can convert.
    explicit AnsiCodec(int codePage);

    // The code page of the system locale, chosen as Windows chooses its ANSI code page (codePageOf), unless
    // TARNVEIL_CODEPAGE names another ANSI code page; an unusable value is ignored.
    static const AnsiCodec& system();
    static constexpr const char* environmentVariable = "TARNVEIL_CODEPAGE";
    // The ANSI code page Windows gives a locale: Central European languages 1250, Cyrillic 1251, Western
    // 1252, Greek 1253, Turkish 1254, Hebrew 1255, Arabic 1256, Baltic 1257, Vietnamese 1258, Thai 874,
    // Japanese 932, Simplified Chinese 936, Korean 949, Traditional Chinese 950. A locale without a
    // language (C, POSIX) keeps the program's own 1250; other scripts get 1252.
    static int codePageOf(const QLocale& locale);
    static constexpr int defaultCodePage = 1250;
    // The code page that a number in text names ("949", as an option gives it), when it is a Windows ANSI code page
    // that this system can convert.
    static std::optional<int> codePageNamed(const QString& text);

    int codePage() const { return m_codePage; }
    // Two bytes for some characters: 932, 936, 949 and 950.
    bool isMultiByte() const { return m_multiByte; }
    QString decode(const QByteArray& bytes) const;
    QByteArray encode(const QString& text) const;
    // Whether the code page holds every character of the text: it encodes and decodes back unchanged, with no
    // best fit and no "?" on the way.
    bool holds(const QString& text) const;

private:
    // The bytes of one character (a code point), empty when the code page lacks it.
    QByteArray encodeExactly(char32_t codePoint) const;
    QByteArray encodeBestFit(char32_t codePoint) const;

    int m_codePage;
    bool m_multiByte = false;
    std::array<char16_t, 256> m_toUnicode{};
    QHash<char16_t, char> m_fromUnicode;
};
