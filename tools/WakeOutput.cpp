#include "tools/WakeOutput.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>

#include <algorithm>

namespace {

const QStringList results = {QStringLiteral("sent"), QStringLiteral("up"), QStringLiteral("no-answer"),
                             QStringLiteral("failed"), QStringLiteral("skipped")};

} // namespace

WakeOutput::WakeOutput(const SendRequest& request, std::FILE* out)
    : m_json(request.json)
    , m_sentTo(QStringLiteral("sent to %1 port %2")
                   .arg(request.wakeOptions.broadcast.toString())
                   .arg(request.wakeOptions.wolPort))
    , m_lines(request.wakeEntries.size())
    , m_out(out) {
    for (qsizetype i = 0; i < request.wakeEntries.size(); ++i) {
        const SendRequest::WakeEntry& entry = request.wakeEntries[i];
        if (entry.skipped.isEmpty())
            m_woken += i;
        else // settled from the start: nothing is sent
            m_lines[i] = Line{entry.target.name, QString(), QStringLiteral("skipped"), entry.skipped, 0};
    }
}

QList<WakeUp::Target> WakeOutput::targetsOf(const SendRequest& request) {
    QList<WakeUp::Target> targets;
    for (const SendRequest::WakeEntry& entry : request.wakeEntries) {
        if (entry.skipped.isEmpty())
            targets += entry.target;
    }
    return targets;
}

void WakeOutput::report(const WakeUp::Outcome& outcome) {
    // Sent without a wait, WakeUp has no more to say: where the packets went is worth the line.
    const QString detail = outcome.result == u"sent" && outcome.detail.isEmpty() ? m_sentTo : outcome.detail;
    m_lines[m_woken.at(outcome.index)] = Line{outcome.name, outcome.mac, outcome.result, detail, outcome.exitCode};
    printReady();
}

void WakeOutput::printReady() {
    while (m_printed < m_lines.size() && m_lines[m_printed]) {
        const Line& line = *m_lines[m_printed++];
        QString text;
        if (m_json) {
            const QJsonObject object{{QStringLiteral("host"), line.name},
                                     {QStringLiteral("mac"), line.mac},
                                     {QStringLiteral("result"), line.result},
                                     {QStringLiteral("exit"), line.exitCode},
                                     {QStringLiteral("detail"), line.detail}};
            text = QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
        } else {
            text = line.name + u'\t' + line.result + u'\t' + line.detail;
        }
        std::fputs(qUtf8Printable(text + u'\n'), m_out);
    }
    std::fflush(m_out);
}

int WakeOutput::finish() {
    printReady();
    int worst = 0;
    QMap<QString, int> counts;
    for (const std::optional<Line>& line : std::as_const(m_lines)) {
        if (!line)
            continue;
        worst = std::max(worst, line->exitCode);
        ++counts[line->result];
    }
    QString text;
    if (m_json) {
        QJsonObject summary{{QStringLiteral("hosts"), int(m_lines.size())}, {QStringLiteral("exit"), worst}};
        for (const QString& result : results)
            summary.insert(result, counts.value(result));
        text = QString::fromUtf8(QJsonDocument(summary).toJson(QJsonDocument::Compact));
    } else {
        QStringList parts;
        for (const QString& result : results)
            parts += QStringLiteral("%1 %2").arg(counts.value(result)).arg(result);
        text = QStringLiteral("%1 hosts: %2; exit %3")
                   .arg(m_lines.size())
                   .arg(parts.join(QStringLiteral(", ")))
                   .arg(worst);
    }
    std::fputs(qUtf8Printable(text + u'\n'), m_out);
    std::fflush(m_out);
    return worst;
}
