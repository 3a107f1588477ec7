#pragma once

#include <QString>
#include <QStringView>

// The server's replies: one line for each message, "\r\n" at its end on the wire. A reply that starts with "Error:"
// refused the message; any other took it. The server words every refusal with refusal(), and senders tell one with
// isRefusal() or holdsRefusal(), so the prefix is written here only.
namespace Commands {

// "Error: " and what was refused, with why.
QString refusal(const QString& what);
// Whether one reply refused its message.
bool isRefusal(QStringView reply);
// Whether an answer of one or more lines ("\n" or "\r\n" between them) holds a refusal: any line that is one.
bool holdsRefusal(QStringView answer);

// Text from the wire as replies and logs echo it: in double quotes, cut after a few dozen characters, and with
// every control character written as "?", so that it cannot break a reply's or a log's single line.
QString quotedItem(const QString& item);

} // namespace Commands
