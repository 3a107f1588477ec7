#pragma once

#include <QDateTime>
#include <QString>

#include <optional>

struct FormatSettings;

// Lenient parse of a date with an optional time of day, in the field order of the settings' short date pattern.
// Blanks around fields are skipped; no value (never an exception) when the text does not parse. When the text
// leaves the year out, the year is today's; a two-digit year is read as 2000 to 2049 or 1950 to 1999.
std::optional<QDateTime> parseDateTime(const QString& text, const FormatSettings& settings, const QDate& today);
