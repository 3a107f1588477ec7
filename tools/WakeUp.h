#pragma once

#include "tools/MacAddress.h"

#include <QElapsedTimer>
#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QString>

#include <functional>

// tarnveil-send's "wake": sends each computer its magic packet, then, when asked to wait, tries each one's
// server until it accepts a connection or the wait is over, and reports one line per computer.
class WakeUp : public QObject {
    Q_OBJECT

public:
    struct Target {
        QString name; // the host as given, or the MAC address where no host is known
        MacAddress mac;
        QString host; // empty: nothing to wait for
        quint16 port = 0;
    };
    struct Options {
        QHostAddress broadcast = QHostAddress(QHostAddress::Broadcast);
        quint16 wolPort = 9;
        QByteArray password;
        int waitSeconds = 0; // 0: send and end
    };
    struct Outcome {
        QString name;
        QString mac;
        QString result; // "sent", "up", "no-answer", "failed"
        QString detail; // "up after 41 s", "no answer within 120 s", what failed
        int exitCode = 0;
        qsizetype index = 0; // the target's place in the list given
    };

    WakeUp(QList<Target> targets, Options options, std::function<void(const Outcome&)> report,
           QObject* parent = nullptr);

    // Emits finished() once, later, when every target has its outcome.
    void start();
    const QList<Outcome>& outcomes() const { return m_outcomes; }

Q_SIGNALS:
    void finished();

private:
    void tryTarget(qsizetype index);
    void settle(qsizetype index, const Outcome& outcome);

    QList<Target> m_targets;
    Options m_options;
    std::function<void(const Outcome&)> m_report;
    QList<Outcome> m_outcomes;
    QList<bool> m_settled;
    qsizetype m_open = 0;
    QElapsedTimer m_clock;
};
