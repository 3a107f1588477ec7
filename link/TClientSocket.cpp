/*
 * Drives one connection through the states Idle, LookingUp, Connecting, Open and Dropped. open
 * creates the socket and starts a HostLookup, or queues a step for a dotted address. The answer
 * leads to connectTo, whose write notifier signals first the connect's outcome and later room in
 * the send buffer. Once the connection is Open, a read notifier fills m_received, which
 * receiveText drains. Asynchronous steps run through the guard. close changes m_generation so that
 * queued steps of an abandoned attempt are dropped, and closeHandle alone leaves it unchanged.
 */
#include "link/TClientSocket.h"

#include "platform/AnsiCodec.h"
#include "platform/Errors.h"

#include <QScopeGuard>
#include <QSocketNotifier>

#include <algorithm>
#include <cstdint>
#include <utility>

namespace {

QString asynchronousErrorMessage(int errorCode) {
    return QStringLiteral("Asynchronous socket error %1").arg(errorCode);
}

QString windowsSocketErrorMessage(const QString& description, int errorCode, const QString& api) {
    return QStringLiteral("Windows socket error: %1 (%2), on API '%3'").arg(description).arg(errorCode).arg(api);
}

} // namespace

template <class Step> void TClientSocket::later(Step step) {
    QMetaObject::invokeMethod(
        this,
        [this, generation = m_generation, step = std::move(step)]() mutable {
            // A step queued before a close carries an older generation and is skipped. A step
            // queued before closeHandle alone, as after the server ends the connection, still
            // runs.
            if (generation == m_generation)
                m_guard.run(step);
        },
        Qt::QueuedConnection);
}

TClientSocket::TClientSocket(Guard guard, const AnsiCodec& codec, QObject* parent)
    : QObject(parent)
    , m_guard(guard)
    , m_codec(codec)
    , m_handle(NativeSocket::invalidHandle) {
    // close() abandons a pending look-up, so an answer that arrives belongs to the attempt still open.
    connect(&m_lookup, &HostLookup::lookedUp, this,
            [this](quint32 ipv4, int lookupError) { m_guard.run([&] { onLookedUp(ipv4, lookupError); }); });
}

TClientSocket::~TClientSocket() {
    close();
}

bool TClientSocket::active() const {
    return m_state == State::LookingUp || m_state == State::Connecting || m_state == State::Open;
}

void TClientSocket::setActive(bool active) {
    if (active)
        open();
    else
        close();
}

void TClientSocket::open() {
    if (m_state != State::Idle)
        close();
    if (m_host.isEmpty()) {
        int errorCode = NativeSocket::hostNotFoundCode();
        Q_EMIT OnError(eeLookup, errorCode);
        // The throw happens whatever the handler does, because the code it may clear is only a
        // local copy.
        throw ESocketError(QStringLiteral("No address specified"));
    }
    m_handle = NativeSocket::createNonBlockingTcp();
    if (m_handle == NativeSocket::invalidHandle)
        throw ESocketError(QStringLiteral("Can't create new socket"));
    m_state = State::LookingUp;

    // A dotted address needs no look-up. Spaces around what was typed are no part of the name.
    const QString name = m_host.trimmed();
    std::uint32_t literal = 0;
    if (NativeSocket::parseIpv4Literal(name.toLatin1(), literal)) {
        // The step is queued rather than called, so open returns before any handler runs, just as
        // it does for a name that needs a look-up.
        later([this, literal] { onLookedUp(literal, 0); });
        return;
    }
    m_lookup.start(name);
}

void TClientSocket::close() {
    ++m_generation;
    m_lookup.cancel();
    closeHandle();
    m_received.clear();
    m_outgoing.clear();
    m_readScheduled = false;
    m_state = State::Idle;
}

void TClientSocket::onLookedUp(quint32 ipv4, int lookupError) {
    if (lookupError != 0) {
        closeHandle();
        m_state = State::Idle;
        raiseError(eeLookup, lookupError, QStringLiteral("ASync Lookup"));
        return;
    }
    connectTo(ipv4);
}

void TClientSocket::connectTo(quint32 ipv4) {
    // One write notifier serves both the connect's completion and, once the connection is Open,
    // the sending of bytes that had to wait. Its slot tells the two apart by the state.
    m_writeNotifier = new QSocketNotifier(static_cast<qintptr>(m_handle), QSocketNotifier::Write, this);
    m_writeNotifier->setEnabled(false);
    connect(m_writeNotifier, &QSocketNotifier::activated, this, [this] {
        m_guard.run([this] {
            if (m_state == State::Connecting)
                onConnectFinished();
            else
                onWritable();
        });
    });

    int errorCode = 0;
    switch (NativeSocket::startConnect(m_handle, ipv4, static_cast<quint16>(m_port), errorCode)) {
    case NativeSocket::ConnectStart::Connected:
        m_state = State::Connecting;
        // An immediate connect goes through the same finishing step. pendingError then reads 0,
        // and the read notifier is set up.
        onConnectFinished();
        break;
    case NativeSocket::ConnectStart::InProgress:
        m_state = State::Connecting;
        m_writeNotifier->setEnabled(true);
        break;
    case NativeSocket::ConnectStart::Failed:
        closeHandle();
        m_state = State::Idle;
        // The empty api makes raiseError throw the asynchronous message.
        raiseError(eeConnect, errorCode, {});
        break;
    }
}

void TClientSocket::onConnectFinished() {
    m_writeNotifier->setEnabled(false);
    const int errorCode = NativeSocket::pendingError(m_handle);
    if (errorCode != 0) {
        closeHandle();
        m_state = State::Idle;
        raiseError(eeConnect, errorCode, {});
        return;
    }
    m_state = State::Open;
    m_readNotifier = new QSocketNotifier(static_cast<qintptr>(m_handle), QSocketNotifier::Read, this);
    connect(m_readNotifier, &QSocketNotifier::activated, this, [this] { m_guard.run([this] { onReadable(); }); });
}

void TClientSocket::onReadable() {
    char chunk[16 * 1024];
    bool arrived = false;
    // Reading stops at receiveLimit. With 60 KiB already waiting, room is min(16 KiB, 4 KiB) = 4
    // KiB, and once the buffer is full the read notifier stays disabled until receiveText
    // re-enables it.
    while (m_received.size() < receiveLimit) {
        const qsizetype room = std::min<qsizetype>(sizeof chunk, receiveLimit - m_received.size());
        int errorCode = 0;
        bool wouldBlock = false;
        const long long count = NativeSocket::receiveBytes(m_handle, chunk, room, errorCode, wouldBlock);
        if (count > 0) {
            m_received.append(chunk, static_cast<qsizetype>(count));
            arrived = true;
            continue;
        }
        if (count < 0 && wouldBlock)
            break;
        // The connection has ended: what arrived before stays readable and is reported first.
        if (arrived)
            scheduleRead();
        closeHandle();
        if (count == 0) {
            m_state = State::Dropped;
            // This is queued after the read scheduled above, so OnRead for the last data comes
            // before OnDisconnect.
            later([this] { Q_EMIT OnDisconnect(); });
            return;
        }
        // A failed read leaves the socket Idle, not Dropped, and is reported as eeDisconnect with
        // the system's code.
        m_state = State::Idle;
        later([this, errorCode] { raiseError(eeDisconnect, errorCode, {}); });
        return;
    }
    if (m_received.size() >= receiveLimit)
        m_readNotifier->setEnabled(false);
    if (arrived)
        scheduleRead();
}

void TClientSocket::scheduleRead() {
    if (m_readScheduled)
        return;
    // The flag merges many arrivals into one queued OnRead. The emptiness check covers text that
    // receiveText took in the meantime.
    m_readScheduled = true;
    later([this] {
        m_readScheduled = false;
        if (!m_received.isEmpty())
            Q_EMIT OnRead();
    });
}

void TClientSocket::sendText(const QString& text) {
    if (m_state != State::Open)
        return;
    // While earlier bytes still wait, new text is only appended, so bytes leave in the order they
    // were given.
    const bool earlierBytesWait = !m_outgoing.isEmpty();
    m_outgoing.append(m_codec.encode(text));
    if (earlierBytesWait)
        return; // the write notifier sends them, these follow
    const int errorCode = sendOutgoing();
    if (errorCode == 0)
        return;
    // The handler still sees the connection open; whether it clears the code or not, it is closed afterwards.
    const auto closeAfterwards = qScopeGuard([this] { close(); });
    raiseError(eeSend, errorCode, QStringLiteral("send"));
}

void TClientSocket::onWritable() {
    const int errorCode = sendOutgoing();
    if (errorCode == 0)
        return;
    closeHandle();
    m_state = State::Idle;
    // Unlike a failure in sendText, this one has an empty api and so gets the asynchronous
    // message.
    raiseError(eeSend, errorCode, {});
}

int TClientSocket::sendOutgoing() {
    int errorCode = 0;
    bool wouldBlock = false;
    const long long sent =
        NativeSocket::sendBytes(m_handle, m_outgoing.constData(), m_outgoing.size(), errorCode, wouldBlock);
    if (sent < 0 && !wouldBlock)
        return errorCode;
    // What the socket could not take now waits for the write notifier.
    m_outgoing.remove(0, sent > 0 ? static_cast<qsizetype>(sent) : 0);
    m_writeNotifier->setEnabled(!m_outgoing.isEmpty());
    return 0;
}

QString TClientSocket::receiveText() {
    const QByteArray bytes = std::exchange(m_received, QByteArray());
    // Re-arms reading that onReadable stopped at receiveLimit, but only while the connection is
    // still Open.
    if (m_readNotifier && m_state == State::Open)
        m_readNotifier->setEnabled(true);
    return m_codec.decode(bytes);
}

void TClientSocket::raiseError(TErrorEvent kind, int errorCode, const QString& api) {
    Q_EMIT OnError(kind, errorCode);
    // errorCode is this function's own copy, and the handler sets it to 0 through the reference to
    // drop the failure.
    if (errorCode == 0)
        return;
    if (api.isEmpty())
        throw ESocketError(asynchronousErrorMessage(errorCode));
    const QString description =
        kind == eeLookup ? NativeSocket::lookupErrorDescription(errorCode) : NativeSocket::errorDescription(errorCode);
    throw ESocketError(windowsSocketErrorMessage(description, errorCode, api));
}

void TClientSocket::closeHandle() {
    // The notifiers may be the very senders whose slot is running: disarm now, delete later.
    for (QSocketNotifier** notifier : {&m_readNotifier, &m_writeNotifier}) {
        if (*notifier) {
            (*notifier)->setEnabled(false);
            (*notifier)->deleteLater();
            *notifier = nullptr;
        }
    }
    // A second call finds both notifiers null and the handle invalid, and does nothing.
    if (m_handle != NativeSocket::invalidHandle) {
        NativeSocket::closeHandle(m_handle);
        m_handle = NativeSocket::invalidHandle;
    }
}
