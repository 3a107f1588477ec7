#pragma once

#include <QString>

class Clock;
class QIODevice;

// The server's log: one line per event (each message, each reply, each connection), stamped with the time and
// flushed at once, so that whoever watches the output sees it as it happens.
class ServerLog {
public:
    // out must stay open for the log's lifetime.
    ServerLog(QIODevice& out, const Clock& clock);
    void write(const QString& line);

private:
    QIODevice& m_out;
    const Clock& m_clock;
};
