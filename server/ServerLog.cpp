#include "server/ServerLog.h"

#include "server/Clock.h"

#include <QFileDevice>
#include <QIODevice>

ServerLog::ServerLog(QIODevice& out, const Clock& clock)
    : m_out(out)
    , m_clock(clock) {}

ServerLog::~ServerLog() {
    writeRepeats();
}

void ServerLog::write(const QString& line) {
    const QString cut = shortened(line, maxLineLength);
    if (cut == m_last && !m_lastPut.isNull()) {
        ++m_repeats;
        if (m_lastPut.secsTo(m_clock.now()) >= repeatSummarySeconds)
            writeRepeats();
        return;
    }
    writeRepeats();
    put(cut);
    m_last = cut;
}

QString ServerLog::shortened(const QString& text, qsizetype length) {
    if (text.size() <= length)
        return text;
    return text.left(length) + QStringLiteral("... (%1 characters)").arg(text.size());
}

void ServerLog::put(const QString& line) {
    m_lastPut = m_clock.now();
    const QString stamped = m_lastPut.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss ")) + line + u'\n';
    m_out.write(stamped.toUtf8());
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
