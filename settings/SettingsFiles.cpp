/*
 * Maps each setting to a fixed section and key in one of two IniFile objects, one per file. Each
 * read supplies a default for a missing or unparsable value. Whole-number reads are clamped into
 * their ValueRange after parsing, so a stored 99 for the countdown minutes reads back as 59. Saves
 * write the value as given, unclamped. Each accessor goes through IniFile, which opens the file
 * anew, so nothing but the two files is kept.
 */
#include "settings/SettingsFiles.h"

#include "platform/AppDirectory.h"

namespace {

const QString addressAndTimeSection = QStringLiteral("AutoShutdown");
const QString countdownSection = QStringLiteral("AutoCountShutdown");
const QString watchedFileSection = QStringLiteral("AutoPingShutdown");
const QString languageSection = QStringLiteral("Settings");

const QString addressKey = QStringLiteral("IP");
const QString timeKey = QStringLiteral("Time");
const QString hourKey = QStringLiteral("Hour");
// Used in two sections: the countdown's minutes and the watched file's check interval.
const QString minuteKey = QStringLiteral("Minute");
const QString secondKey = QStringLiteral("Second");
const QString pathKey = QStringLiteral("Path");
const QString languageKey = QStringLiteral("Language");
const QString minutesWordKey = QStringLiteral("Mins");

} // namespace

SettingsFiles::SettingsFiles(const QString& directory)
    : m_settings(fileBeside(directory, QStringLiteral("TarnveilC.ini")))
    , m_languageList(fileBeside(directory, QStringLiteral("Languages.ini"))) {}

// The default scheduledTime returns for a missing or unparsable "Time".
QDateTime SettingsFiles::emptyScheduledTime() {
    return QDateTime(QDate(1899, 12, 30), QTime(0, 0));
}

QString SettingsFiles::serverAddress() const {
    return m_settings.readString(addressAndTimeSection, addressKey, QStringLiteral("127.0.0.1"));
}

void SettingsFiles::saveServerAddress(const QString& address) const {
    m_settings.writeString(addressAndTimeSection, addressKey, address);
}

QString SettingsFiles::language() const {
    return m_languageList.readString(languageSection, languageKey, QStringLiteral("English"));
}

void SettingsFiles::saveLanguage(const QString& language) const {
    m_languageList.writeString(languageSection, languageKey, language);
}

QString SettingsFiles::minutesWord(const QString& language) const {
    // The language name itself is the section, so each language keeps its word under its own name;
    // a language without that section or key gets "minutes".
    return m_languageList.readString(language, minutesWordKey, QStringLiteral("minutes"));
}

QDateTime SettingsFiles::scheduledTime(const FormatSettings& settings, const QDate& today) const {
    return m_settings.readDateTime(addressAndTimeSection, timeKey, emptyScheduledTime(), settings, today);
}

void SettingsFiles::saveScheduledTime(const QDateTime& value, const FormatSettings& settings) const {
    m_settings.writeDateTime(addressAndTimeSection, timeKey, value, settings);
}

int SettingsFiles::countdownHours() const {
    // Clamped after parsing: -5 reads as 0 and 30 reads as 23.
    return countdownHoursRange.clamp(m_settings.readInteger(countdownSection, hourKey, 0));
}

int SettingsFiles::countdownMinutes() const {
    return countdownMinutesRange.clamp(m_settings.readInteger(countdownSection, minuteKey, 0));
}

int SettingsFiles::countdownSeconds() const {
    return countdownSecondsRange.clamp(m_settings.readInteger(countdownSection, secondKey, 0));
}

void SettingsFiles::saveCountdown(int hours, int minutes, int seconds) const {
    // Three separate writes, each rewriting the whole file. A throw on the hours leaves the
    // minutes and seconds as stored before.
    m_settings.writeInteger(countdownSection, hourKey, hours);
    m_settings.writeInteger(countdownSection, minuteKey, minutes);
    m_settings.writeInteger(countdownSection, secondKey, seconds);
}

QString SettingsFiles::watchedPath() const {
    return m_settings.readString(watchedFileSection, pathKey, QString());
}

int SettingsFiles::checkIntervalMinutes() const {
    // The default 10 lies inside 1..60; a stored 0 reads as 1 and 90 as 60.
    return checkIntervalRange.clamp(m_settings.readInteger(watchedFileSection, minuteKey, 10));
}

void SettingsFiles::saveWatchedFile(const QString& path, int checkIntervalMinutes) const {
    // The path is written first, so a refused interval write leaves the new path beside the old
    // interval.
    m_settings.writeString(watchedFileSection, pathKey, path);
    m_settings.writeInteger(watchedFileSection, minuteKey, checkIntervalMinutes);
}
