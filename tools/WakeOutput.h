#pragma once

#include "tools/SendRequest.h"
#include "tools/WakeUp.h"

#include <QList>
#include <QString>

#include <cstdio>
#include <optional>

// What tarnveil-send prints of "wake": one line per computer, in the order given, as soon as it and those before it
// have their outcome (name, result, detail; tab-separated, or a JSON object with --json), then a summary. A
// computer skipped for want of a MAC address has its line too.
class WakeOutput {
public:
    WakeOutput(const SendRequest& request, std::FILE* out);

    // The outcome of the computer at this place of request.wakeEntries, leaving out those skipped.
    void report(const WakeUp::Outcome& outcome);
    // After the last outcome: the summary. Returns the exit code, the worst of the computers'.
    int finish();
    // What WakeUp is to wake: the entries with a MAC address.
    static QList<WakeUp::Target> targetsOf(const SendRequest& request);

private:
    struct Line {
        QString name;
        QString mac;
        QString result;
        QString detail;
        int exitCode = 0;
    };
    void printReady();

    bool m_json;
    QString m_sentTo;         // "sent to 255.255.255.255 port 9"
    QList<qsizetype> m_woken; // the place in m_lines of each target WakeUp is given
    QList<std::optional<Line>> m_lines;
    qsizetype m_printed = 0;
    std::FILE* m_out;
};
