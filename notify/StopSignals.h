#pragma once

#include <QObject>
#include <QSocketNotifier>

#include <memory>

// Turns SIGTERM, SIGINT and SIGHUP (the session ends, systemd stops the session's scope, Ctrl+C) into a Qt signal, so
// that the program can close its notifications before it ends: the handler only writes the signal's number to a
// socket pair, which the event loop reads. One a process.
class StopSignals : public QObject {
    Q_OBJECT

public:
    explicit StopSignals(QObject* parent = nullptr);
    ~StopSignals() override;

    // False when the socket pair or a handler could not be set up; the signals then end the program as they would.
    bool isWatching() const { return m_notifier != nullptr; }

Q_SIGNALS:
    void received(int signalNumber);

private:
    void readSignals();

    std::unique_ptr<QSocketNotifier> m_notifier;
    bool m_ownsPipe = false;
};
