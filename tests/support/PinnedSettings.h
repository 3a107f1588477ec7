#pragma once

#include "platform/FormatSettings.h"

// Regional settings that a test names itself, so that nothing depends on the machine's locale.
inline FormatSettings pinnedSettings(const QString& datePattern, const QString& timePattern, QChar dateSeparator,
                                     const QString& am = {}, const QString& pm = {}, QChar timeSeparator = u':') {
    FormatSettings settings;
    settings.shortDatePattern = datePattern;
    settings.longTimePattern = timePattern;
    settings.dateSeparator = dateSeparator;
    settings.timeSeparator = timeSeparator;
    settings.amDesignator = am;
    settings.pmDesignator = pm;
    return settings;
}

// The shapes of Hungarian settings: "2026. 12. 24." and "18:05:00".
inline FormatSettings hungarianSettings() {
    return pinnedSettings(QStringLiteral("yyyy. MM. dd."), QStringLiteral("H:mm:ss"), u'.');
}
