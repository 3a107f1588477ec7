#pragma once

#include "settings/IniFile.h"

#include <QDateTime>
#include <QString>

struct FormatSettings;

// A whole-number setting's allowed values. Out-of-range values go to the nearest bound: the upper one
// first, then the lower one, as the spin edits that show them do.
struct ValueRange {
    int minimum;
    int maximum;

    constexpr int clamp(int value) const {
        if (value > maximum)
            value = maximum;
        if (value < minimum)
            value = minimum;
        return value;
    }
};

// The two files the program keeps beside its executable: the settings file "TarnveilC.ini" (the server
// address and the three schedules) and the language list file "Languages.ini" (the chosen language and
// each language's word for "minutes"). This is the one place that knows their sections, keys and
// defaults.
//
// Reads never fail: a missing file, section or key, or a value that does not fit, gives the default.
// Each save writes its keys in the order listed, each reaching its file at once; a write the system
// refuses throws EIniFileException ("Unable to write to <full path>") and the keys after it are not
// written.
class SettingsFiles {
public:
    static constexpr ValueRange countdownHoursRange{0, 23};
    static constexpr ValueRange countdownMinutesRange{0, 59};
    static constexpr ValueRange countdownSecondsRange{0, 59};
    static constexpr ValueRange checkIntervalRange{1, 60};

    // directory: the program's folder, ending with a separator.
    explicit SettingsFiles(const QString& directory);

    // What a missing or unreadable "Time" means: 30 December 1899 at midnight, the empty moment.
    static QDateTime emptyScheduledTime();

    // "AutoShutdown" / "IP"; default "127.0.0.1".
    QString serverAddress() const;
    void saveServerAddress(const QString& address) const;

    // "Settings" / "Language" in the language list file; default "English". Empty when saved empty.
    QString language() const;
    void saveLanguage(const QString& language) const;
    // "Mins" in the language's own section of the language list file; default "minutes". Never written.
    QString minutesWord(const QString& language) const;

    // "AutoShutdown" / "Time" in the regional short date and long time; default the empty moment.
    // today: the date that completes a date written without its year.
    QDateTime scheduledTime(const FormatSettings& settings, const QDate& today) const;
    void saveScheduledTime(const QDateTime& value, const FormatSettings& settings) const;

    // "AutoCountShutdown" / "Hour", "Minute", "Second"; default 0, kept in their ranges.
    int countdownHours() const;
    int countdownMinutes() const;
    int countdownSeconds() const;
    void saveCountdown(int hours, int minutes, int seconds) const;

    // "AutoPingShutdown" / "Path" (default empty) and "Minute" (default 10, kept in its range).
    QString watchedPath() const;
    int checkIntervalMinutes() const;
    void saveWatchedFile(const QString& path, int checkIntervalMinutes) const;

private:
    IniFile m_settings;
    IniFile m_languageList;
};
