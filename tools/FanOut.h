#pragma once

#include "platform/AnsiCodec.h"
#include "tools/SendRequest.h"
#include "tools/ServerAnswer.h"

#include <QAbstractSocket>
#include <QList>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>

// tarnveil-send's one way of sending: the request to every target (one host is a fan-out of one), at most
// request.parallel at a time, each with time-outs of its own, over TCP or through ssh (a Transport either way). It only
// finds out what happened; SendOutput words it.
class FanOut : public QObject {
public:
    // What one host made of the command.
    struct Outcome {
        enum class Ending {
            Answered,          // answer holds what came
            NoAnswer,          // sent; nothing came within --wait
            NoAnswerAtTimeOut, // sent; nothing came within --timeout
            Closed,            // the server closed the connection without an answer
            Unreachable,       // no connection: connectError says why
        };

        SendRequest::Target target;
        Ending ending = Ending::Unreachable;
        QString answer; // as shown (ServerAnswer::text), its line ends as they came
        ServerAnswer::Cut cut = ServerAnswer::Cut::No;
        // Unreachable: the socket's error, SocketTimeoutError when no connection came within connectBoundMs; through
        // ssh, UnknownSocketError and ssh's failure in words.
        QAbstractSocket::SocketError connectError = QAbstractSocket::UnknownSocketError;
        QString connectErrorText;
        int connectBoundMs = 0;

        bool refused() const; // the answer holds a refusal
        // "taken" (also for no answer: the server may have taken it), "error", "no-answer", "closed", "unreachable".
        QString result() const;
        // tarnveil-send's exit code for this host alone: 0 taken, 1 refused, 3 closed or unreachable.
        int exitCode() const;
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
    void finish(Exchange& exchange, Outcome::Ending ending);
    void unreachable(Exchange& exchange, QAbstractSocket::SocketError error, const QString& text);

    SendRequest m_request;
    AnsiCodec m_codec; // of the request's code page
    std::function<void(const Outcome&)> m_report;
    std::function<void()> m_done;
    QList<std::shared_ptr<Exchange>> m_exchanges;
    QList<Outcome> m_outcomes;
    QList<bool> m_finished;
    qsizetype m_started = 0;
    qsizetype m_reported = 0;
    qsizetype m_running = 0;
};
