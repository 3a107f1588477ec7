#include "tools/WakeUp.h"

#include "tools/WakeOnLan.h"

#include <QTcpSocket>
#include <QTimer>

namespace {
// A computer that is starting up refuses or drops connections for a while: one try every few seconds.
constexpr int retryMs = 2000;
constexpr int attemptMs = 1500;
} // namespace

WakeUp::WakeUp(QList<Target> targets, Options options, std::function<void(const Outcome&)> report, QObject* parent)
    : QObject(parent)
    , m_targets(std::move(targets))
    , m_options(std::move(options))
    , m_report(std::move(report))
    , m_outcomes(m_targets.size())
    , m_settled(m_targets.size(), false)
    , m_open(m_targets.size()) {}

void WakeUp::start() {
    QTimer::singleShot(0, this, [this] {
        m_clock.start();
        for (qsizetype i = 0; i < m_targets.size(); ++i) {
            const Target& target = m_targets[i];
            Outcome outcome{target.name, target.mac.toString(), QStringLiteral("sent"), QString(), 0};
            const QString failure = WakeOnLan::send(WakeOnLan::magicPacket(target.mac, m_options.password),
                                                    m_options.broadcast, m_options.wolPort);
            if (!failure.isEmpty()) {
                settle(i, {target.name, outcome.mac, QStringLiteral("failed"), failure, 3});
            } else if (m_options.waitSeconds <= 0 || target.host.isEmpty()) {
                outcome.detail = m_options.waitSeconds > 0 ? QStringLiteral("no host to wait for") : QString();
                settle(i, outcome);
            } else {
                tryTarget(i);
            }
        }
        if (m_targets.isEmpty())
            Q_EMIT finished();
    });
}

void WakeUp::tryTarget(qsizetype index) {
    const Target& target = m_targets[index];
    auto* socket = new QTcpSocket(this);
    auto* giveUp = new QTimer(socket);
    giveUp->setSingleShot(true);
    const auto attemptOver = [this, index, socket, giveUp](bool up) {
        giveUp->stop();
        socket->disconnect(this);
        socket->abort();
        socket->deleteLater();
        const qint64 seconds = m_clock.elapsed() / 1000;
        const Target& woken = m_targets[index];
        if (up) {
            settle(index, {woken.name, woken.mac.toString(), QStringLiteral("up"),
                           QStringLiteral("up after %1 s").arg(seconds), 0});
        } else if (m_clock.elapsed() + retryMs >= qint64(m_options.waitSeconds) * 1000) {
            settle(index, {woken.name, woken.mac.toString(), QStringLiteral("no-answer"),
                           QStringLiteral("no answer within %1 s").arg(m_options.waitSeconds), 3});
        } else {
            QTimer::singleShot(retryMs, this, [this, index] { tryTarget(index); });
        }
    };
    connect(socket, &QTcpSocket::connected, this, [attemptOver] { attemptOver(true); });
    connect(socket, &QTcpSocket::errorOccurred, this, [attemptOver] { attemptOver(false); });
    connect(giveUp, &QTimer::timeout, this, [attemptOver] { attemptOver(false); });
    giveUp->start(attemptMs);
    socket->connectToHost(target.host, target.port);
}

void WakeUp::settle(qsizetype index, const Outcome& outcome) {
    if (m_settled[index])
        return;
    m_settled[index] = true;
    m_outcomes[index] = outcome;
    m_outcomes[index].index = index;
    m_report(m_outcomes[index]);
    if (--m_open == 0)
        QTimer::singleShot(0, this, &WakeUp::finished);
}
