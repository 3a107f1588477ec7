#pragma once

#include <QAbstractSocket>
#include <QObject>
#include <QString>

#include <functional>

class QIODevice;

// How one exchange of tarnveil-send reaches its server: a TCP connection (TcpTransport) or ssh's standard input
// and output (SshTransport). FanOut speaks the protocol over either in the same way.
class Transport : public QObject {
public:
    struct Handlers {
        std::function<void()> connected; // what is written now reaches the server
        std::function<void()> readable;  // more of the answer has come
        std::function<void()> ended;     // the server closed, or the way to it failed; called once
    };

    using QObject::QObject;

    // Starts the way to the server.
    virtual void open(const Handlers& handlers) = 0;
    // What is written to the server and its answer read from.
    virtual QIODevice& device() = 0;
    // Ends the way at once, calling no handler any more; a running ssh is killed.
    virtual void abort() = 0;

    // Once ended: whether the way reached the server, so that an end without an answer is the server closing
    // rather than the server out of reach.
    virtual bool reachedServer() const = 0;
    // Why the server was not reached: the socket's error, and the words for it.
    virtual QAbstractSocket::SocketError error() const = 0;
    virtual QString errorText() const = 0;
};
