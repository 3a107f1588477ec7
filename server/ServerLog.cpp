#include "server/ServerLog.h"

#include "server/Clock.h"

#include <QFileDevice>
#include <QIODevice>

ServerLog::ServerLog(QIODevice& out, const Clock& clock)
    : m_out(out)
    , m_clock(clock) {}

void ServerLog::write(const QString& line) {
    const QString stamped = m_clock.now().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss ")) + line + u'\n';
    m_out.write(stamped.toUtf8());
    if (auto* file = qobject_cast<QFileDevice*>(&m_out))
        file->flush();
}
