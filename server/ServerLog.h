#pragma once

#include <QDateTime>
#include <QString>

class Clock;
class QIODevice;

// The server's log: one line per event (each message with its reply, each connection), stamped with the time and
// flushed at once, so that whoever watches the output sees it as it happens. No client can make it grow faster
// than the events it causes: a line is cut to maxLineLength characters, and a line that repeats the one before is
// counted instead of written ("last message repeated 5 times"), the count written when another line comes, every
// repeatSummarySeconds while the repeats go on, and when the log ends.
class ServerLog {
public:
    static constexpr qsizetype maxLineLength = 300;
    static constexpr qint64 repeatSummarySeconds = 30;

    // out must stay open for the log's lifetime.
    ServerLog(QIODevice& out, const Clock& clock);
    ~ServerLog();
    ServerLog(const ServerLog&) = delete;
    ServerLog& operator=(const ServerLog&) = delete;

    void write(const QString& line);

    // The text, or its first `length` characters and how long it was.
    static QString shortened(const QString& text, qsizetype length);

private:
    void put(const QString& line);
    void writeRepeats();

    QIODevice& m_out;
    const Clock& m_clock;
    QString m_last;
    qint64 m_repeats = 0;
    QDateTime m_lastPut;
};
