#pragma once

#include "link/CompanionProtocol.h"

#include <QLocalSocket>
#include <QObject>
#include <QString>
#include <QTimer>

// The companion's connection to tarnveil-server's local socket. It connects, and connects again whenever the
// connection ends or cannot be made (the server is stopped, restarted, or not configured to warn): after 1 s, then
// waiting twice as long each time up to retryLimitMs, and after 1 s again once a connection has worked. A server that
// sends anything but messages is dropped like a closed one.
class ServerLink : public QObject {
    Q_OBJECT

public:
    static constexpr int firstRetryMs = 1000;
    static constexpr int retryLimitMs = 30000;

    explicit ServerLink(QString socketPath, QObject* parent = nullptr);
    ~ServerLink() override;

    void start();
    void send(const Companion::CompanionMessage& message);

Q_SIGNALS:
    void connected();
    void warned(const Companion::Warning& warning);
    void ended(quint64 id);
    // The connection is gone; whatever it warned of is no longer known.
    void lost();
    // One line for the program's log.
    void note(const QString& text);

private:
    void tryToConnect();
    void readLines();
    void onDisconnected();
    void retryLater();

    QString m_path;
    QLocalSocket m_socket;
    Companion::LineReader m_reader{Companion::maxServerLine};
    QTimer m_retry;
    int m_retryMs = firstRetryMs;
    bool m_wasConnected = false;
};
