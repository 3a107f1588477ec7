#pragma once

#include <QDateTime>
#include <QHash>
#include <QString>
#include <QTimer>

#include <chrono>
#include <optional>

class Clock;
class QIODevice;

// The server's log: one line per event (each message with its reply, each connection), stamped with the time and
// flushed at once, so that whoever watches the output sees it as it happens. No client can make it grow faster
// than the events it causes: a line is cut to maxLineLength characters, and a line that repeats the one before is
// counted instead of written ("last message repeated 5 times"), the count written when another line comes, every
// repeatSummarySeconds while the repeats go on, and when the log ends.
//
// Nor can a client make it grow with the messages it sends: the lines that a source causes (a client's connection,
// a companion, a refused peer) are written up to sourceLinesPerMinute a minute; its further lines in that minute are
// counted and summed up once the minute has passed ("127.0.0.1:5000: 19880 more lines suppressed"), when the source
// closes, or when the log ends. What the server decides or does (a schedule postponed or cancelled, a command
// started) has no source and is always written.
class ServerLog {
public:
    static constexpr qsizetype maxLineLength = 300;
    static constexpr qint64 repeatSummarySeconds = 30;
    static constexpr int sourceLinesPerMinute = 10;
    // Sources beyond this many within a minute share one budget, named otherSources, so that connecting again and
    // again from new ports cannot make the log, or the table of budgets, grow.
    static constexpr qsizetype maxTrackedSources = 256;
    static inline const QString otherSources = QStringLiteral("other sources");
    // How often the counts of sources that went quiet are looked for.
    static constexpr std::chrono::milliseconds defaultSummaryInterval = std::chrono::minutes(1);

    // out must stay open for the log's lifetime.
    ServerLog(QIODevice& out, const Clock& clock, std::chrono::milliseconds summaryInterval = defaultSummaryInterval);
    ~ServerLog();
    ServerLog(const ServerLog&) = delete;
    ServerLog& operator=(const ServerLog&) = delete;

    // A line the server always writes: a connection that opens or closes, a decision, a command started.
    void write(const QString& line);
    // A line that the source's message caused (a reply, a refusal, an error), within the source's budget. source:
    // the name the log knows it by ("127.0.0.1:5000"); an empty one is none, and the line is always written.
    void write(const QString& line, const QString& source);
    // The source has closed: the count of its suppressed lines is written now. Its budget stays until its minute
    // has passed, so a source that comes back under the same name does not get a fresh one.
    void endSource(const QString& source);
    // Writes the count of every source whose minute has passed, and forgets it. The log calls it every
    // summaryInterval while it tracks a source.
    void writeDueSummaries();
    // Writes the count of every source now, its minute passed or not: the server stops, or the log ends.
    void writeAllSummaries();
    qsizetype trackedSources() const { return m_budgets.size(); }

    // The text, or its first `length` characters and how long it was.
    static QString shortened(const QString& text, qsizetype length);

private:
    struct Budget {
        qint64 minuteStartMs = 0;
        int written = 0;
        qint64 suppressed = 0;
    };

    bool countedAsRepeat(const QString& cut);
    void putNew(const QString& cut);
    void put(const QString& line);
    void writeRepeats();
    Budget& budgetOf(const QString& source, qint64 nowMs);
    void writeSuppressed(const QString& source, Budget& budget);
    static bool minuteHasPassed(const Budget& budget, qint64 nowMs);

    QIODevice& m_out;
    const Clock& m_clock;
    QString m_last; // the line before, written or suppressed
    bool m_lastSuppressed = false;
    qint64 m_repeats = 0;
    QDateTime m_lastPut;
    QHash<QString, Budget> m_budgets;
    std::optional<Budget> m_others; // the budget of the sources beyond maxTrackedSources
    QTimer m_summaryTimer;
};
