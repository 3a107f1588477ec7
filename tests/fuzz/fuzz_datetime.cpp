// The date and time parser under several locales: any text parses or is refused without a crash, and every date
// and time formatted with a locale's settings parses back to itself.

#include "platform/DateTimeParser.h"
#include "platform/FormatSettings.h"

#include <QLocale>

#include <cstdlib>

#include "FuzzInput.h"

namespace {

const QList<FormatSettings>& allSettings() {
    static const QList<FormatSettings> settings = [] {
        QList<FormatSettings> out;
        for (const char* name : {"hu_HU", "en_US", "de_DE", "fr_FR", "ja_JP", "ko_KR", "zh_CN", "ru_RU", "ar_EG",
                                 "he_IL", "tr_TR", "sv_SE", "fa_IR"})
            out.append(FormatSettings::fromLocale(QLocale(QString::fromLatin1(name))));
        return out;
    }();
    return settings;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzInput in(data, size);
    const FormatSettings& settings = allSettings()[in.number(uint32_t(allSettings().size()))];
    const QDate today(2000 + int(in.number(60)), 1 + int(in.number(12)), 1 + int(in.number(28)));

    // A date and time formatted as the settings say reads back as itself.
    const QDate date(1900 + int(in.number(300)), 1 + int(in.number(12)), 1);
    const QDate day = date.addDays(in.number(uint32_t(date.daysInMonth())));
    const bool midnight = in.byte() % 4 == 0;
    const QTime time = midnight ? QTime(0, 0) : QTime(int(in.number(24)), int(in.number(60)), int(in.number(60)));
    const QDateTime value(day, time);
    const std::optional<QDateTime> back = parseDateTime(formatDateTime(value, settings), settings, today);
    if (!back || back->date() != value.date() || back->time() != value.time())
        std::abort();

    // Whatever text comes, in the code page or as UTF-16, only a value or nothing comes out.
    const QByteArray rest = in.rest();
    (void)parseDateTime(QString::fromLatin1(rest), settings, today);
    (void)parseDateTime(QString::fromUtf8(rest), settings, today);
    return 0;
}
