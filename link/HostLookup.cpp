#include "link/HostLookup.h"

#include "link/NativeSocket.h"

#include <QUrl>

#include <mutex>
#include <system_error>
#include <thread>
#include <utility>

// What a look-up's thread shares with the object that started it. The object clears receiver when it abandons
// the look-up (or ends); the thread posts its answer only while holding the lock and seeing a receiver, so it
// never posts to an object that is gone.
struct HostLookup::Request {
    std::mutex mutex;
    HostLookup* receiver = nullptr;
};

namespace {

std::mutex resolverMutex;
HostLookup::Resolver& currentResolver() {
    static HostLookup::Resolver resolver = &HostLookup::resolveWithSystem;
    return resolver;
}

} // namespace

HostLookup::HostLookup(QObject* parent)
    : QObject(parent) {}

HostLookup::~HostLookup() {
    cancel();
}

void HostLookup::start(const QString& host) {
    cancel();
    auto request = std::make_shared<Request>();
    request->receiver = this;
    m_request = request;
    Resolver resolver;
    {
        const std::lock_guard lock(resolverMutex);
        resolver = currentResolver();
    }
    try {
        std::thread([request, host, resolver = std::move(resolver)] {
            const Result result = resolver(host);
            const std::lock_guard lock(request->mutex);
            if (request->receiver) {
                HostLookup* receiver = request->receiver;
                QMetaObject::invokeMethod(
                    receiver, [receiver, request, result] { receiver->deliver(request, result); },
                    Qt::QueuedConnection);
            }
        }).detach();
    } catch (const std::system_error&) {
        // No thread to be had: the look-up fails, as later as it would have.
        QMetaObject::invokeMethod(
            this,
            [this, request] {
                deliver(request, {0, NativeSocket::lookupFailedCode()});
            },
            Qt::QueuedConnection);
    }
}

void HostLookup::cancel() {
    if (!m_request)
        return;
    {
        const std::lock_guard lock(m_request->mutex);
        m_request->receiver = nullptr;
    }
    m_request.reset();
}

void HostLookup::deliver(const std::shared_ptr<Request>& request, Result result) {
    if (request != m_request)
        return; // abandoned: a later look-up, or none, is the pending one now
    m_request.reset();
    Q_EMIT lookedUp(result.ipv4, result.error);
}

HostLookup::Result HostLookup::resolveWithSystem(const QString& host) {
    const QByteArray name = QUrl::toAce(host);
    if (name.isEmpty())
        return {0, NativeSocket::hostNotFoundCode()};
    Result result;
    result.error = NativeSocket::lookUpIpv4(name, result.ipv4);
    return result;
}

HostLookup::Resolver HostLookup::replaceResolver(Resolver resolver) {
    const std::lock_guard lock(resolverMutex);
    return std::exchange(currentResolver(), std::move(resolver));
}
