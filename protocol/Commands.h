#pragma once

#include <QStringList>

class QDate;
class QTime;
struct FormatSettings;

// What the client says to the server: tokens of single-byte text, each ending in exactly one blank and
// each handed to the connection in a send call of its own.
namespace Commands {

// The immediate actions and their codes. No button sends Standby.
enum class Action : int {
    PowerOff = 0,
    ShutDown = 1,
    Restart = 2,
    LogOff = 3,
    Standby = 4,
    Hibernate = 5,
    Lock = 6,
    ScreenSaver = 7,
    Alarm = 8,
    EjectDisc = 9,
    CloseTray = 10,
    EmptyRecycleBin = 11,
    EmptyClipboard = 12,
    MonitorOff = 13,
    MonitorOn = 14,
    DeleteTemporaryFiles = 15,
    ShutDownMenu = 16,
    Emergency = 17,
};

// "0 " ... "17 ".
QString actionToken(Action action);
// "CANCEL ": cancels whatever schedule is set; it names none.
QString cancelToken();

// The date of a schedule at a date and time: the short date, trimmed of characters up to the blank,
// each blank written as "\RS/" (so the date is one item on the wire), then one blank.
QString dateToken(const QDate& date, const FormatSettings& settings);
// The time of day in the long time format, as it stands (a 12-hour time carries its designator
// after or before one blank), then one blank.
QString timeToken(const QTime& time, const FormatSettings& settings);

// "START_1 " date time "STOP_1 ".
QStringList timeBlock(const QDate& date, const QTime& time, const FormatSettings& settings);
// "START_2 " hours minutes seconds "STOP_2 ".
QStringList countdownBlock(int hours, int minutes, int seconds);
// "START_3 " path minutes "STOP_3 ": the path exactly as typed, blanks included, then one blank.
QStringList fileBlock(const QString& path, int minutes);

// The escape that keeps a blank inside a date.
inline constexpr char16_t dateBlankEscape[] = u"\\RS/";

// The fixed words of the grammar, as CommandParser reads them back; on the wire each is followed by one blank.
inline constexpr char16_t cancelWord[] = u"CANCEL";
// "START_1" ... "START_3" and "STOP_1" ... "STOP_3": block 1 is the time, 2 the countdown, 3 the file.
QString blockStart(int block);
QString blockStop(int block);
inline constexpr int blockCount = 3;
// The highest action code; codes run from 0.
inline constexpr int lastActionCode = static_cast<int>(Action::Emergency);

} // namespace Commands
