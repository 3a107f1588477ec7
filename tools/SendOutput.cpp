/*
 * Turns FanOut outcomes into the program's output. report is called once per outcome. In bare mode
 * (m_table false) it prints only the server's answer to m_out, or the reason for its absence to
 * m_err. Otherwise it prints one tab-separated or JSON line per host. finish takes the worst exit
 * code and counts the outcomes per result word, printing the counts in the fixed order of results.
 * whyNoAnswer turns an ending and its connect error into words; in the table these are shorter,
 * because the host already has its own column.
 */
#include "tools/SendOutput.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>

#include <algorithm>

namespace {

// Sets both the order of the counts in the summary and the JSON keys. A result word missing from
// this list would still be counted but never printed.
const QStringList results = {QStringLiteral("taken"), QStringLiteral("error"), QStringLiteral("no-answer"),
                             QStringLiteral("closed"), QStringLiteral("unreachable")};

} // namespace

SendOutput::SendOutput(const SendRequest& request, std::FILE* out, std::FILE* err)
    : m_table(request.fanOut)
    , m_json(request.json)
    , m_waitMs(request.waitMs)
    , m_timeoutSeconds(request.timeoutSeconds)
    , m_out(out)
    , m_err(err) {}

QString SendOutput::whyNoAnswer(const FanOut::Outcome& outcome) const {
    using Ending = FanOut::Outcome::Ending;
    const SendRequest::Target& target = outcome.target;
    const QString where = QStringLiteral("%1 port %2").arg(target.host).arg(target.port);
    switch (outcome.ending) {
    // An answered outcome has no reason; it falls through to the empty string at the end.
    case Ending::Answered:
        break;
    case Ending::NoAnswer:
        return QStringLiteral("sent; no answer within %1 ms").arg(m_waitMs);
    case Ending::NoAnswerAtTimeOut:
        return QStringLiteral("sent; no answer within the %1 s time-out").arg(m_timeoutSeconds);
    case Ending::Closed:
        // In the table the host is already the first column, so only the bare message names it.
        return m_table ? QStringLiteral("closed the connection without an answer")
                       : QStringLiteral("%1 closed the connection without an answer").arg(target.host);
    case Ending::Unreachable:
        if (target.ssh) {
            // ssh's failure in its own words, or its log-in that did not end within the bound.
            if (outcome.connectError != QAbstractSocket::SocketTimeoutError)
                return outcome.connectErrorText;
            return QStringLiteral("no connection through ssh to %1 within %2 %3")
                .arg(target.ssh->host)
                .arg(m_table ? outcome.connectBoundMs : outcome.connectBoundMs / 1000)
                .arg(m_table ? QStringLiteral("ms") : QStringLiteral("s"));
        }
        switch (outcome.connectError) {
        case QAbstractSocket::HostNotFoundError:
            return QStringLiteral("unknown host \"%1\"").arg(target.host);
        case QAbstractSocket::ConnectionRefusedError:
            return m_table ? QStringLiteral("connection refused by %1").arg(where)
                           : QStringLiteral("connection refused by %1 (is tarnveil-server running?)").arg(where);
        case QAbstractSocket::SocketTimeoutError:
            return m_table ? QStringLiteral("no connection to %1 within %2 ms").arg(where).arg(outcome.connectBoundMs)
                           : QStringLiteral("no connection to %1 within %2 s")
                                 .arg(where)
                                 .arg(outcome.connectBoundMs / 1000);
        default:
            return QStringLiteral("cannot connect to %1: %2").arg(where, outcome.connectErrorText);
        }
    }
    return {};
}

void SendOutput::report(const FanOut::Outcome& outcome) {
    const bool answered = outcome.ending == FanOut::Outcome::Ending::Answered;
    // Only an answer can have been cut, so the note about cutting is built only for answered
    // outcomes and is appended after the text.
    const QString note = answered ? ServerAnswer::cutNote(outcome.cut, m_timeoutSeconds) : QString();
    if (!m_table) {
        if (!answered) {
            printError(whyNoAnswer(outcome));
            return;
        }
        // As the server sent it, with one line end at the end.
        QString text = outcome.answer;
        // Only one line end is removed because printLine adds one back. An answer ending in "\n\n"
        // therefore keeps its blank last line.
        if (text.endsWith(u'\n'))
            text.chop(1);
        printLine(text + note);
        return;
    }
    QString answer = answered ? outcome.answer : whyNoAnswer(outcome);
    // In the table, all trailing line ends go, so no line ends with an empty " / " part.
    while (answer.endsWith(u'\n'))
        answer.chop(1);
    if (m_json) {
        const QJsonObject line{{QStringLiteral("host"), outcome.target.name},
                               {QStringLiteral("result"), outcome.result()},
                               {QStringLiteral("exit"), outcome.exitCode()},
                               {QStringLiteral("answer"), answer},
                               {QStringLiteral("cut"), outcome.cut != ServerAnswer::Cut::No}};
        printLine(QString::fromUtf8(QJsonDocument(line).toJson(QJsonDocument::Compact)));
        return;
    }
    // The answer must stay a single tab-separated field: "a\nb\tc" becomes "a / b c".
    answer.replace(u'\n', QStringLiteral(" / ")).replace(u'\t', u' ');
    printLine(outcome.target.name + u'\t' + outcome.result() + u'\t' + answer + note);
}

int SendOutput::finish(const QList<FanOut::Outcome>& outcomes) {
    // Exit codes grow with how bad the result is, so the maximum is the worst. With no outcomes it
    // stays 0.
    int worst = 0;
    QMap<QString, int> counts;
    for (const FanOut::Outcome& outcome : outcomes) {
        worst = std::max(worst, outcome.exitCode());
        ++counts[outcome.result()];
    }
    // Bare mode prints no summary, only the exit code.
    if (!m_table)
        return worst;
    if (m_json) {
        QJsonObject summary{{QStringLiteral("hosts"), int(outcomes.size())}, {QStringLiteral("exit"), worst}};
        // Every listed result gets its own key, with 0 when no host had it, so the summary always
        // has the same keys.
        for (const QString& result : results)
            summary.insert(result, counts.value(result));
        printLine(QString::fromUtf8(QJsonDocument(summary).toJson(QJsonDocument::Compact)));
    } else {
        QStringList parts;
        for (const QString& result : results)
            parts += QStringLiteral("%1 %2").arg(counts.value(result)).arg(result);
        // For example: "3 hosts: 2 taken, 0 error, 1 no-answer, 0 closed, 0 unreachable; exit 3".
        printLine(QStringLiteral("%1 hosts: %2; exit %3")
                      .arg(outcomes.size())
                      .arg(parts.join(QStringLiteral(", ")))
                      .arg(worst));
    }
    return worst;
}

void SendOutput::printLine(const QString& line) {
    std::fputs(qUtf8Printable(line + u'\n'), m_out);
    // Flushing after every line makes each host's line visible as soon as it is reported, even
    // when the output is piped.
    std::fflush(m_out);
}

void SendOutput::printError(const QString& message) {
    std::fputs(qUtf8Printable(QStringLiteral("tarnveil-send: ") + message + u'\n'), m_err);
    std::fflush(m_err);
}
