#pragma once

#include <QObject>
#include <QString>

#include <functional>
#include <memory>

// Looks a host name up with the C library's resolver on a thread of its own, so that the window never waits for
// it (and needs no Qt Network, whose loading costs the window's start more than the rest of its connection).
// The resolver cannot be interrupted: cancelling drops its answer, which never reaches a socket that was closed
// or opened again meanwhile; the thread ends on its own when the resolver returns.
class HostLookup : public QObject {
    Q_OBJECT

public:
    // The first IPv4 address (host byte order), or a look-up error code (NativeSocket::hostNotFoundCode(),
    // NativeSocket::lookupFailedCode()).
    struct Result {
        quint32 ipv4 = 0;
        int error = 0;
    };
    // Runs on the look-up's thread, and may block.
    using Resolver = std::function<Result(const QString& host)>;

    explicit HostLookup(QObject* parent = nullptr);
    ~HostLookup() override;

    // Starts looking host up, abandoning a look-up still pending. lookedUp follows later, on this object's thread.
    void start(const QString& host);
    // Abandons the pending look-up, if any: its answer is dropped.
    void cancel();
    bool pending() const { return m_request != nullptr; }

    // The system's resolver: the name as the DNS writes it (IDNA), then the C library's getaddrinfo.
    static Result resolveWithSystem(const QString& host);
    // The resolver that look-ups started from now on use; returns the one before. Tests use it to make a look-up
    // slow or to count them; the default is resolveWithSystem.
    static Resolver replaceResolver(Resolver resolver);

Q_SIGNALS:
    void lookedUp(quint32 ipv4, int error);

private:
    struct Request;
    void deliver(const std::shared_ptr<Request>& request, Result result);

    std::shared_ptr<Request> m_request;
};
