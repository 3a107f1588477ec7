#pragma once

#include "tools/FanOut.h"
#include "tools/SendRequest.h"

#include <QList>
#include <QString>

#include <cstdio>

// What tarnveil-send prints of the outcomes. One host without --hosts, --json or --parallel: the bare answer on the
// standard output, or why there is none on the error output. Otherwise one line per host (tab-separated, or a JSON
// object) and a summary.
class SendOutput {
public:
    SendOutput(const SendRequest& request, std::FILE* out, std::FILE* err);

    // One host's outcome, as soon as it is known.
    void report(const FanOut::Outcome& outcome);
    // After the last outcome: the summary, when there is one. Returns the exit code, the worst of the hosts'.
    int finish(const QList<FanOut::Outcome>& outcomes);

private:
    void printLine(const QString& line);
    void printError(const QString& message);
    // Why there is no answer, in the words of the one-host output or of the table.
    QString whyNoAnswer(const FanOut::Outcome& outcome) const;

    bool m_table;
    bool m_json;
    int m_waitMs;
    int m_timeoutSeconds;
    std::FILE* m_out;
    std::FILE* m_err;
};
