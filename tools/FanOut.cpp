#include "tools/FanOut.h"

#include "platform/AnsiCodec.h"
#include "protocol/Reply.h"

#include <QTcpSocket>
#include <QTimer>

#include <algorithm>

struct FanOut::Exchange {
    qsizetype index = 0;
    QTcpSocket* socket = nullptr; // a child of the FanOut, deleted once done
    QTimer* timer = nullptr;      // the connection's time-out, then the answer's
    QTimer* deadline = nullptr;   // the time-out of the whole exchange
    ServerAnswer answer;
    bool connected = false;
    bool done = false;
};

namespace {

QString connectFailure(const QTcpSocket& socket, const SendRequest::Target& target) {
    const QString where = QStringLiteral("%1 port %2").arg(target.host).arg(target.port);
    switch (socket.error()) {
    case QAbstractSocket::HostNotFoundError:
        return QStringLiteral("unknown host \"%1\"").arg(target.host);
    case QAbstractSocket::ConnectionRefusedError:
        return QStringLiteral("connection refused by %1").arg(where);
    default:
        return QStringLiteral("cannot connect to %1: %2").arg(where, socket.errorString());
    }
}

} // namespace

FanOut::FanOut(const SendRequest& request, std::function<void(const Outcome&)> report)
    : m_request(request)
    , m_report(std::move(report)) {
    for (const SendRequest::Target& target : std::as_const(m_request.targets)) {
        m_outcomes += Outcome{target.name, {}, {}, 0, ServerAnswer::Cut::No};
        m_finished += false;
    }
}

FanOut::~FanOut() = default;

void FanOut::start(std::function<void()> done) {
    m_done = std::move(done);
    if (m_outcomes.isEmpty()) {
        m_done();
        return;
    }
    while (m_running < m_request.parallel && m_started < m_outcomes.size())
        startNext();
}

void FanOut::startNext() {
    auto exchange = std::make_shared<Exchange>();
    exchange->index = m_started++;
    ++m_running;
    m_exchanges += exchange;
    const SendRequest::Target target = m_request.targets[exchange->index];
    exchange->socket = new QTcpSocket(this);
    exchange->timer = new QTimer(this);
    exchange->timer->setSingleShot(true);
    exchange->deadline = new QTimer(this);
    exchange->deadline->setSingleShot(true);
    Exchange& e = *exchange;
    QTcpSocket* socket = e.socket;

    const int timeoutMs = m_request.timeoutSeconds * 1000;
    const int connectBoundMs = std::min(connectTimeoutMs, timeoutMs);
    connect(e.timer, &QTimer::timeout, this, [this, &e, target, connectBoundMs] {
        if (!e.connected) {
            finish(e, QStringLiteral("unreachable"),
                   QStringLiteral("no connection to %1 port %2 within %3 ms")
                       .arg(target.host)
                       .arg(target.port)
                       .arg(connectBoundMs),
                   3);
        } else if (e.answer.isEmpty()) {
            // As with one host: a server that keeps quiet may still have taken the command.
            finish(e, QStringLiteral("no-answer"), QStringLiteral("sent; no answer within %1 ms").arg(m_request.waitMs),
                   0);
        } else {
            answerArrived(e);
        }
    });
    // A server that sends a byte now and then restarts the wait each time, but not this.
    connect(e.deadline, &QTimer::timeout, this, [this, &e] {
        if (!e.connected)
            return; // the connection's own time-out, no later than this one, tells
        if (e.answer.isEmpty()) {
            finish(e, QStringLiteral("no-answer"),
                   QStringLiteral("sent; no answer within the %1 s time-out").arg(m_request.timeoutSeconds), 0);
            return;
        }
        e.answer.cutAtTimeOut();
        answerArrived(e);
    });
    connect(socket, &QTcpSocket::connected, this, [this, &e] {
        e.connected = true;
        const AnsiCodec& codec = AnsiCodec::system();
        for (const QString& token : std::as_const(m_request.tokens))
            e.socket->write(codec.encode(token)); // one write per token, as the window sends them
        e.timer->start(m_request.waitMs);
    });
    connect(socket, &QTcpSocket::readyRead, this, [this, &e] {
        e.answer.readFrom(*e.socket);
        if (e.answer.isComplete())
            answerArrived(e);
        else
            e.timer->start(m_request.waitMs); // wait for more after the last byte
    });
    // A peer that closes reports an error, disconnected, or both; whichever comes first ends the exchange.
    const auto closed = [this, &e, target] {
        if (e.done)
            return;
        if (!e.connected) {
            finish(e, QStringLiteral("unreachable"), connectFailure(*e.socket, target), 3);
            return;
        }
        e.answer.readFrom(*e.socket);
        if (e.answer.isEmpty())
            finish(e, QStringLiteral("closed"), QStringLiteral("closed the connection without an answer"), 3);
        else
            answerArrived(e);
    };
    connect(socket, &QTcpSocket::errorOccurred, this, closed);
    connect(socket, &QTcpSocket::disconnected, this, closed);

    e.timer->start(connectBoundMs);
    e.deadline->start(timeoutMs);
    ServerAnswer::boundReading(*socket);
    socket->connectToHost(target.host, target.port);
}

void FanOut::answerArrived(Exchange& exchange) {
    QString text = exchange.answer.text(AnsiCodec::system());
    while (text.endsWith(u'\n'))
        text.chop(1);
    const bool refused = Commands::holdsRefusal(text);
    finish(exchange, refused ? QStringLiteral("error") : QStringLiteral("taken"), text, refused ? 1 : 0,
           exchange.answer.cut());
}

void FanOut::finish(Exchange& exchange, const QString& result, const QString& answer, int exitCode,
                    ServerAnswer::Cut cut) {
    if (exchange.done)
        return;
    exchange.done = true;
    exchange.timer->stop();
    exchange.deadline->stop();
    exchange.socket->disconnect(this);
    exchange.socket->abort();
    exchange.socket->deleteLater();
    exchange.timer->deleteLater();
    exchange.deadline->deleteLater();

    Outcome& outcome = m_outcomes[exchange.index];
    outcome.result = result;
    outcome.answer = answer;
    outcome.exitCode = exitCode;
    outcome.cut = cut;
    m_finished[exchange.index] = true;
    --m_running;
    while (m_reported < m_outcomes.size() && m_finished[m_reported])
        m_report(m_outcomes[m_reported++]);
    if (m_started < m_outcomes.size())
        startNext();
    else if (m_running == 0)
        m_done();
}
