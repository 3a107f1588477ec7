#pragma once

#include "tools/SendRequest.h"
#include "tools/ServerAnswer.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>

// Sends one request to every target, at most request.parallel at a time, each with time-outs of its own.
class FanOut : public QObject {
public:
    // What one host made of the command. exitCode is tarnveil-send's code for that host alone.
    struct Outcome {
        QString host;   // as it was given
        QString result; // taken, error, no-answer, closed, unreachable
        QString answer; // the server's answer, or why there is none
        int exitCode = 0;
        ServerAnswer::Cut cut = ServerAnswer::Cut::No; // whether, and where, reading stopped before its end
    };

    static constexpr int connectTimeoutMs = 10000;

    // report is called once per host, in the order of the targets, once that host and those before it are done.
    FanOut(const SendRequest& request, std::function<void(const Outcome&)> report);
    ~FanOut() override;

    // Starts; done is called when every host has its outcome.
    void start(std::function<void()> done);
    const QList<Outcome>& outcomes() const { return m_outcomes; }

private:
    struct Exchange;

    void startNext();
    void finish(Exchange& exchange, const QString& result, const QString& answer, int exitCode,
                ServerAnswer::Cut cut = ServerAnswer::Cut::No);
    void answerArrived(Exchange& exchange);

    SendRequest m_request;
    std::function<void(const Outcome&)> m_report;
    std::function<void()> m_done;
    QList<std::shared_ptr<Exchange>> m_exchanges;
    QList<Outcome> m_outcomes;
    QList<bool> m_finished;
    qsizetype m_started = 0;
    qsizetype m_reported = 0;
    qsizetype m_running = 0;
};
