/*
 * Writes the server's log lines to one device, each stamped with the clock's time, folding a run
 * of identical lines into a repeat count and holding each source to a per-minute budget. A line
 * passes through write, which shortens it, compares it with the line before and only then charges
 * its source's budget. putNew writes any pending repeat count before the new line, so a count
 * always follows the line it refers to. Budgets live in a table capped at maxTrackedSources plus
 * one shared budget, and a timer that budgetOf starts and writeDueSummaries stops writes their
 * counts once their minute has passed.
 */
#include "server/ServerLog.h"

#include "platform/Clock.h"

#include <QFileDevice>
#include <QIODevice>

namespace {

// The length of a budget's minute, compared with differences of milliseconds since the epoch.
constexpr qint64 minuteMs = 60'000;

} // namespace

ServerLog::ServerLog(QIODevice& out, const Clock& clock, std::chrono::milliseconds summaryInterval)
    : m_out(out)
    , m_clock(clock) {
    // The timer runs only while some budget exists: budgetOf starts it, and writeDueSummaries
    // stops it once the table and the shared budget are both empty.
    m_summaryTimer.setInterval(summaryInterval);
    QObject::connect(&m_summaryTimer, &QTimer::timeout, &m_summaryTimer, [this] { writeDueSummaries(); });
}

// Counts of suppressed lines come first, each through putNew and so after the repeat count it
// follows; a repeat count left over with no summary after it is written last.
ServerLog::~ServerLog() {
    writeAllSummaries();
    writeRepeats();
}

void ServerLog::write(const QString& line) {
    // Lines are compared after shortening, so two long lines that differ only past maxLineLength
    // count as repeats.
    const QString cut = shortened(line, maxLineLength);
    if (!countedAsRepeat(cut))
        putNew(cut);
}

void ServerLog::write(const QString& line, const QString& source) {
    if (source.isEmpty())
        return write(line);
    const QString cut = shortened(line, maxLineLength);
    // A repeat costs the source nothing: it is counted either way, and its count is written twice a minute at most.
    if (countedAsRepeat(cut))
        return;
    // Only a line that is not a repeat is charged, so with sourceLinesPerMinute at 10 the eleventh
    // distinct line within the minute is the first one suppressed.
    Budget& budget = budgetOf(source, m_clock.now().toMSecsSinceEpoch());
    if (budget.written >= sourceLinesPerMinute) {
        ++budget.suppressed;
        // A repeat of a suppressed line is suppressed too, rather than counted as a repeat of the line before it.
        m_last = cut;
        m_lastSuppressed = true;
        return;
    }
    ++budget.written;
    putNew(cut);
}

void ServerLog::endSource(const QString& source) {
    if (const auto budget = m_budgets.find(source); budget != m_budgets.end())
        writeSuppressed(source, budget.value());
}

void ServerLog::writeDueSummaries() {
    const qint64 nowMs = m_clock.now().toMSecsSinceEpoch();
    // erase returns the next entry, so the iterator advances by hand only when nothing was erased.
    for (auto budget = m_budgets.begin(); budget != m_budgets.end();) {
        if (minuteHasPassed(budget.value(), nowMs)) {
            writeSuppressed(budget.key(), budget.value());
            budget = m_budgets.erase(budget);
        } else {
            ++budget;
        }
    }
    if (m_others && minuteHasPassed(*m_others, nowMs)) {
        writeSuppressed(otherSources, *m_others);
        m_others.reset();
    }
    if (m_budgets.isEmpty() && !m_others)
        m_summaryTimer.stop();
}

void ServerLog::writeAllSummaries() {
    for (auto budget = m_budgets.begin(); budget != m_budgets.end(); ++budget)
        writeSuppressed(budget.key(), budget.value());
    if (m_others)
        writeSuppressed(otherSources, *m_others);
}

QString ServerLog::shortened(const QString& text, qsizetype length) {
    if (text.size() <= length)
        return text;
    // A 500-character line becomes its first 300 characters followed by "... (500 characters)".
    return text.left(length) + QStringLiteral("... (%1 characters)").arg(text.size());
}

bool ServerLog::countedAsRepeat(const QString& cut) {
    // No repeat is counted before the first line is written, nor after a suppressed line.
    if (cut != m_last || m_lastSuppressed || m_lastPut.isNull())
        return false;
    ++m_repeats;
    // put resets m_lastPut, so a steady stream of repeats gives one count line every 30 seconds
    // while m_last stays the same.
    if (m_lastPut.secsTo(m_clock.now()) >= repeatSummarySeconds)
        writeRepeats();
    return true;
}

void ServerLog::putNew(const QString& cut) {
    writeRepeats();
    put(cut);
    m_last = cut;
    m_lastSuppressed = false;
}

void ServerLog::put(const QString& line) {
    m_lastPut = m_clock.now();
    const QString stamped = m_lastPut.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss ")) + line + u'\n';
    m_out.write(stamped.toUtf8());
    // Flushed only when the device is a file, so that whoever watches it sees each line at once.
    if (auto* file = qobject_cast<QFileDevice*>(&m_out))
        file->flush();
}

void ServerLog::writeRepeats() {
    if (m_repeats == 0)
        return;
    put(m_repeats == 1 ? QStringLiteral("last message repeated once")
                       : QStringLiteral("last message repeated %1 times").arg(m_repeats));
    m_repeats = 0;
}

ServerLog::Budget& ServerLog::budgetOf(const QString& source, qint64 nowMs) {
    auto found = m_budgets.find(source);
    // A new source when the table is full first frees every budget whose minute has passed, then
    // is looked up again.
    if (found == m_budgets.end() && m_budgets.size() >= maxTrackedSources) {
        writeDueSummaries();
        found = m_budgets.find(source);
    }
    QString name = source;
    Budget* budget = nullptr;
    if (found != m_budgets.end()) {
        budget = &found.value();
    } else if (m_budgets.size() < maxTrackedSources) {
        budget = &m_budgets.insert(source, Budget{nowMs, 0, 0}).value();
    } else {
        // Still full: the line is charged to the shared budget and its count is reported under
        // otherSources.
        name = otherSources;
        if (!m_others)
            m_others = Budget{nowMs, 0, 0};
        budget = &*m_others;
    }
    // A budget whose minute ended since its last use reports its count and starts a fresh minute
    // from now.
    if (minuteHasPassed(*budget, nowMs)) {
        writeSuppressed(name, *budget);
        *budget = Budget{nowMs, 0, 0};
    }
    if (!m_summaryTimer.isActive())
        m_summaryTimer.start();
    return *budget;
}

void ServerLog::writeSuppressed(const QString& source, Budget& budget) {
    if (budget.suppressed == 0)
        return;
    putNew(budget.suppressed == 1 ? QStringLiteral("%1: 1 more line suppressed").arg(source)
                                  : QStringLiteral("%1: %2 more lines suppressed").arg(source).arg(budget.suppressed));
    budget.suppressed = 0;
}

bool ServerLog::minuteHasPassed(const Budget& budget, qint64 nowMs) {
    // A clock set back counts as a minute passed, so that a budget cannot stay spent for as long as it was set back.
    return nowMs - budget.minuteStartMs >= minuteMs || nowMs < budget.minuteStartMs;
}
