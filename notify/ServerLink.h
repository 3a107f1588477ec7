#pragma once

#include "notify/SocketWatcher.h"
#include "protocol/CompanionProtocol.h"

#include <QElapsedTimer>
#include <QLocalSocket>
#include <QObject>
#include <QString>
#include <QTimer>

// The companion's connection to tarnveil-server's local socket. It connects, and connects again whenever the
// connection ends or cannot be made (the server is stopped, restarted, refuses this user, or is not configured to
// warn): after 1 s, then waiting twice as long each time up to retryLimitMs. Only a connection that worked starts the
// waits at 1 s again: one that brought a message, or lasted retryLimitMs; a server that closes at once, or says
// nothing, leaves the waits growing, so a refused companion never loops faster than that. A socket that appears at
// the path (the server started) is tried at once, but never sooner than firstRetryMs after the last try. A server that
// sends anything but messages is dropped like a closed one; a connection still not made after connectTimeoutMs is
// given up.
class ServerLink : public QObject {
    Q_OBJECT

public:
    static constexpr int firstRetryMs = 1000;
    static constexpr int retryLimitMs = 30000;
    static constexpr int connectTimeoutMs = 5000;

    explicit ServerLink(QString socketPath, QObject* parent = nullptr);
    ~ServerLink() override;

    void start();
    void send(const Companion::CompanionMessage& message);

Q_SIGNALS:
    void connected();
    void warned(const Companion::Warning& warning);
    void ended(quint64 id);
    // The server hands this session an action to carry out.
    void runAsked(const Companion::Run& run);
    // The connection is gone; whatever it warned of is no longer known.
    void lost();
    // One line for the program's log.
    void note(const QString& text);

private:
    void tryToConnect();
    void onSocketAppeared();
    void readLines();
    void onDisconnected();
    void giveUpConnecting();
    void retryLater();

    QString m_path;
    QLocalSocket m_socket;
    SocketWatcher m_watcher;
    Companion::LineReader m_reader{Companion::maxServerLine};
    QTimer m_retry;
    QTimer m_connectTimeout;
    QElapsedTimer m_sinceTry;       // since the last connection was tried
    QElapsedTimer m_connectedSince; // since that connection was made
    int m_retryMs = firstRetryMs;
    bool m_wasConnected = false;
    bool m_heardMessage = false;
};
