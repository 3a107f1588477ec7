#pragma once

#include <QString>
#include <QStringList>

struct FormatSettings;

// What tarnveil-send was asked to do: where to send, and the tokens, exactly as the window's buttons send them.
struct SendRequest {
    static constexpr quint16 defaultPort = 38100;
    static constexpr int defaultWaitMs = 2000;

    QString host;
    quint16 port = defaultPort;
    int waitMs = defaultWaitMs; // how long to wait for more of the reply after its last byte
    QStringList tokens;
    bool showHelp = false;
    QString helpText;

    // arguments: the program's name first. Dates and times of "at" are read, and written into the tokens, with
    // the given regional settings (--locale, when given, replaces them). Throws Exception with a one-line message,
    // also for what the server would misread (a path holding STOP_3, a message too long) or refuse anyway (an
    // empty path, numbers out of its range).
    static SendRequest parse(const QStringList& arguments, const FormatSettings& settings);
};
