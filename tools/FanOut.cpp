/*
 * Sends one request to every target, keeping at most request.parallel exchanges open, each with
 * its own transport and timers. Every event of an exchange (connection, bytes, end of connection,
 * either timer) leads to finish, which records that target's outcome, reports every outcome now
 * complete in target order, then starts the next target or calls done once none is left running.
 * Outcomes and their finished flags are created in the constructor, one per target, so an
 * exchange's index addresses both for its whole life.
 */
#include "tools/FanOut.h"

#include "protocol/Reply.h"
#include "tools/SshTransport.h"
#include "tools/TcpTransport.h"

#include <QTimer>

#include <algorithm>

// m_exchanges keeps each Exchange for the FanOut's lifetime, so the references its callbacks
// capture stay valid after finish.
struct FanOut::Exchange {
    qsizetype index = 0;
    Transport* transport = nullptr; // a child of the FanOut, deleted once done
    QTimer* timer = nullptr;        // the connection's time-out, then the answer's
    QTimer* deadline = nullptr;     // the time-out of the whole exchange
    ServerAnswer answer;
    // connected decides whether a timer firing means no connection or no answer; done makes finish
    // run only once per exchange.
    bool connected = false;
    bool done = false;
};

bool FanOut::Outcome::refused() const {
    // Only an answered exchange can be refused.
    return ending == Ending::Answered && Commands::holdsRefusal(answer);
}

QString FanOut::Outcome::result() const {
    switch (ending) {
    case Ending::Answered:
        return refused() ? QStringLiteral("error") : QStringLiteral("taken");
    case Ending::NoAnswer:
    case Ending::NoAnswerAtTimeOut:
        return QStringLiteral("no-answer");
    case Ending::Closed:
        return QStringLiteral("closed");
    case Ending::Unreachable:
        break;
    }
    return QStringLiteral("unreachable");
}

// NoAnswer counts as success because the command was written; Closed and Unreachable fall out of
// the switch to 3.
int FanOut::Outcome::exitCode() const {
    switch (ending) {
    case Ending::Answered:
        return refused() ? 1 : 0;
    case Ending::NoAnswer:
    case Ending::NoAnswerAtTimeOut:
        return 0; // a server that keeps quiet may still have taken the command
    case Ending::Closed:
    case Ending::Unreachable:
        break;
    }
    return 3;
}

FanOut::FanOut(const SendRequest& request, std::function<void(const Outcome&)> report)
    : m_request(request)
    , m_codec(request.codePage)
    , m_report(std::move(report)) {
    // The connect bound is the smaller of 10 s and the whole time-out: --timeout 5 gives 5000 ms,
    // --timeout 30 gives 10000 ms.
    const int connectBoundMs = std::min(connectTimeoutMs, m_request.timeoutSeconds * 1000);
    for (const SendRequest::Target& target : std::as_const(m_request.targets)) {
        Outcome outcome;
        outcome.target = target;
        outcome.connectBoundMs = connectBoundMs;
        m_outcomes += outcome;
        // One finished flag per outcome, at the same index.
        m_finished += false;
    }
}

FanOut::~FanOut() = default;

void FanOut::start(std::function<void()> done) {
    m_done = std::move(done);
    // With no targets nothing is started, so done is called here or never.
    if (m_outcomes.isEmpty()) {
        m_done();
        return;
    }
    // Fills the parallel slots; each later target is started from finish as a slot frees up.
    while (m_running < m_request.parallel && m_started < m_outcomes.size())
        startNext();
}

void FanOut::startNext() {
    auto exchange = std::make_shared<Exchange>();
    exchange->index = m_started++;
    ++m_running;
    m_exchanges += exchange;
    const SendRequest::Target& target = m_request.targets[exchange->index];
    const int connectBoundMs = m_outcomes[exchange->index].connectBoundMs;
    if (target.ssh)
        exchange->transport = new SshTransport(*target.ssh, target.port, std::max(1, connectBoundMs / 1000), this);
    else
        exchange->transport = new TcpTransport(target.host, target.port, this);
    exchange->timer = new QTimer(this);
    exchange->timer->setSingleShot(true);
    exchange->deadline = new QTimer(this);
    exchange->deadline->setSingleShot(true);
    Exchange& e = *exchange;

    // Before the connection this is the connect bound running out; after it, the wait since the
    // tokens were written or since the last byte.
    connect(e.timer, &QTimer::timeout, this, [this, &e] {
        if (!e.connected)
            unreachable(e, QAbstractSocket::SocketTimeoutError, {});
        else
            finish(e, e.answer.isEmpty() ? Outcome::Ending::NoAnswer : Outcome::Ending::Answered);
    });
    // A server that sends a byte now and then restarts the wait each time, but not this.
    connect(e.deadline, &QTimer::timeout, this, [this, &e] {
        if (!e.connected)
            return; // the connection's own time-out, no later than this one, tells
        // Bytes still pending are read first so that the cut answer holds all that arrived.
        e.answer.readFrom(e.transport->device());
        e.answer.cutAtTimeOut();
        finish(e, e.answer.isEmpty() ? Outcome::Ending::NoAnswerAtTimeOut : Outcome::Ending::Answered);
    });
    Transport::Handlers handlers;
    // Tokens are written as soon as the connection comes, and the same timer is restarted with
    // waitMs in place of the connect bound.
    handlers.connected = [this, &e] {
        e.connected = true;
        for (const QString& token : std::as_const(m_request.tokens))
            e.transport->device().write(m_codec.encode(token)); // one write per token, as the window sends them
        e.timer->start(m_request.waitMs);
    };
    handlers.readable = [this, &e] {
        e.answer.readFrom(e.transport->device());
        // A complete answer ends the exchange at once; a partial one restarts the wait.
        if (e.answer.isComplete())
            finish(e, Outcome::Ending::Answered);
        else
            e.timer->start(m_request.waitMs); // wait for more after the last byte
    };
    handlers.ended = [this, &e] {
        // Nothing more is recorded once the exchange is done.
        if (e.done)
            return;
        if (e.transport->device().isReadable()) // a socket that never connected is not
            e.answer.readFrom(e.transport->device());
        // An empty answer from a transport that never reached the server is a connection failure
        // with the transport's error; an empty answer after reaching it is Closed.
        if (e.answer.isEmpty() && !e.transport->reachedServer())
            unreachable(e, e.transport->error(), e.transport->errorText());
        else
            finish(e, e.answer.isEmpty() ? Outcome::Ending::Closed : Outcome::Ending::Answered);
    };

    // Both timers run before open, so the callbacks, which restart the timer, find it already set.
    e.timer->start(connectBoundMs);
    e.deadline->start(m_request.timeoutSeconds * 1000);
    e.transport->open(handlers);
}

// The error is stored on the outcome before finish, which leaves connectError untouched for other
// endings.
void FanOut::unreachable(Exchange& exchange, QAbstractSocket::SocketError error, const QString& text) {
    Outcome& outcome = m_outcomes[exchange.index];
    outcome.connectError = error;
    outcome.connectErrorText = text;
    finish(exchange, Outcome::Ending::Unreachable);
}

void FanOut::finish(Exchange& exchange, Outcome::Ending ending) {
    if (exchange.done)
        return;
    exchange.done = true;
    exchange.timer->stop();
    exchange.deadline->stop();
    // deleteLater, because finish runs from inside a callback of this transport or timer.
    exchange.transport->abort();
    exchange.transport->deleteLater();
    exchange.timer->deleteLater();
    exchange.deadline->deleteLater();

    Outcome& outcome = m_outcomes[exchange.index];
    outcome.ending = ending;
    // Only an answered exchange copies its text and cut; other endings keep the empty defaults.
    if (ending == Outcome::Ending::Answered) {
        outcome.answer = exchange.answer.text(m_codec);
        outcome.cut = exchange.answer.cut();
    }
    m_finished[exchange.index] = true;
    --m_running;
    // Outcomes are reported in target order: if target 2 finishes first nothing is reported; when
    // 0 finishes, 0 is; when 1 finishes, 1 and 2 are.
    while (m_reported < m_outcomes.size() && m_finished[m_reported])
        m_report(m_outcomes[m_reported++]);
    // Starting the next target in place of this one keeps the running count at parallel; done
    // comes only when every started exchange has finished.
    if (m_started < m_outcomes.size())
        startNext();
    else if (m_running == 0)
        m_done();
}
