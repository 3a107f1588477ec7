#pragma once

#include <QDateTime>
#include <QString>

#include <optional>

struct FormatSettings;

// Lenient parse of a date with an optional time of day, in the field order of the settings' short date pattern.
// Blanks around fields are skipped; no value (never an exception) when the text does not parse. When the text
// leaves the year out, the year is today's; a year of one or two digits is read within the hundred years
// from 49 years before today's year to 50 years after it (in 2026, "77" is 1977 and "50" is 2050).
std::optional<QDateTime> parseDateTime(const QString& text, const FormatSettings& settings, const QDate& today);
