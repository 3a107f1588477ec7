// The INI reader and writer over any file: reading never fails, a value written reads back as written (in UTF-16LE
// when the code page lacks one of its characters), and every other key keeps its value.

#include "platform/AnsiCodec.h"
#include "settings/IniDocument.h"

#include <QStringList>

#include <cstdlib>

#include "FuzzInput.h"

using namespace Qt::StringLiterals;

namespace {

// A name that the layout can carry: letters and digits only (a name with "]", "=" or a leading ";" cannot be
// written back, by the layout's rules).
QString nameFrom(FuzzInput& in) {
    static const char alphabet[] = "abcdefgABCDEFG0123_";
    QString name;
    const int length = 1 + int(in.number(4));
    for (int i = 0; i < length; ++i)
        name += QLatin1Char(alphabet[in.number(sizeof alphabet - 1)]);
    return name;
}

// A value that reads back unchanged: printable text that neither starts nor ends with a blank or a quote. Now
// and then a character that one of the code pages lacks, which turns the file into UTF-16LE.
QString valueFrom(FuzzInput& in) {
    static const QString wide[] = {u"ő"_s, u"б"_s, u"€"_s, u"日"_s, u"Ж"_s, u"ğ"_s, u"\U0001F600"_s, u"ا"_s};
    const QByteArray raw = in.bytes(64);
    QString value;
    for (char c : raw)
        value += uchar(c) >= 0xF8 ? wide[uchar(c) & 7] : QString(QLatin1Char(char(0x20 + (uchar(c) % 0x5f))));
    while (!value.isEmpty() && (value.front() == u' ' || value.front() == u'"' || value.front() == u'\''))
        value.remove(0, 1);
    while (!value.isEmpty() && (value.back() == u' ' || value.back() == u'"' || value.back() == u'\''))
        value.chop(1);
    return value;
}

bool sameName(const QString& a, const QString& b) {
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const AnsiCodec codecs[] = {AnsiCodec(1250), AnsiCodec(1252), AnsiCodec(932)};
    FuzzInput in(data, size);
    const AnsiCodec& codec = codecs[in.number(3)];

    // The names probed and written, then the file itself.
    struct Probe {
        QString section;
        QString key;
    };
    QList<Probe> probes;
    const int probeCount = 1 + int(in.number(6));
    for (int i = 0; i < probeCount; ++i)
        probes.append({nameFrom(in), nameFrom(in)});
    QList<Probe> writes;
    QStringList values;
    const int writeCount = 1 + int(in.number(3));
    for (int i = 0; i < writeCount; ++i) {
        writes.append({nameFrom(in), nameFrom(in)});
        values.append(valueFrom(in));
    }
    IniDocument document(codec, in.rest());

    for (qsizetype w = 0; w < writes.size(); ++w) {
        const Probe& written = writes[w];
        QList<std::optional<QString>> before;
        for (const Probe& probe : probes)
            before.append(document.value(probe.section, probe.key));

        document.setValue(written.section, written.key, values[w]);

        // The bytes read again from scratch see what the index sees.
        const IniDocument reread(codec, document.bytes());
        if (document.value(written.section, written.key) != values[w] ||
            reread.value(written.section, written.key) != values[w])
            std::abort();
        for (qsizetype p = 0; p < probes.size(); ++p) {
            const Probe& probe = probes[p];
            if (sameName(probe.section, written.section) && sameName(probe.key, written.key))
                continue;
            if (document.value(probe.section, probe.key) != before[p] ||
                reread.value(probe.section, probe.key) != before[p])
                std::abort();
        }
    }
    return 0;
}
