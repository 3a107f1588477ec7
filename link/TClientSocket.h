#pragma once

#include "link/HostLookup.h"
#include "link/NativeSocket.h"
#include "platform/Guard.h"
#include "protocol/Port.h"

#include <QByteArray>
#include <QObject>
#include <QString>

class AnsiCodec;
class QSocketNotifier;

// The window's connection to the server: an asynchronous TCP client. Opening looks the host up and
// connects to the first IPv4 address without blocking; data arrival and every asynchronous failure
// are reported as events on the GUI thread. Text is single-byte text in the ANSI code page.
//
// Failures reported through OnError go on to the guard's error box unless the handler clears the
// code. An orderly close by the server is no failure of the socket: it is reported through OnDisconnect,
// and the connection stays Dropped (neither open nor pending) until it is closed or opened again.
class TClientSocket : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString Host READ host WRITE setHost)
    Q_PROPERTY(int Port READ port WRITE setPort)
    Q_PROPERTY(bool Active READ active WRITE setActive)

public:
    enum TErrorEvent { eeGeneral, eeSend, eeReceive, eeConnect, eeDisconnect, eeAccept, eeLookup };
    Q_ENUM(TErrorEvent)

    enum class State { Idle, LookingUp, Connecting, Open, Dropped };

    // At most this much received text waits to be read; beyond it the socket is left unread, so a
    // server that floods is slowed down by TCP instead of filling memory.
    static constexpr qsizetype receiveLimit = qsizetype{64} * 1024;

    TClientSocket(Guard guard, const AnsiCodec& codec, QObject* parent = nullptr);
    // Closes whatever is open; nothing is sent and no handler runs.
    ~TClientSocket() override;

    QString host() const { return m_host; }
    void setHost(const QString& host) { m_host = host; }
    int port() const { return m_port; }
    void setPort(int port) { m_port = port; }

    // True while a connection is pending or open.
    bool active() const;
    void setActive(bool active);

    // Starts an attempt and returns at once. Throws ESocketError when it cannot start: for an empty
    // host OnError (eeLookup) is raised first and the message is "No address specified".
    void open();
    // Closes an open connection or abandons a pending attempt; nothing runs, nothing is sent.
    void close();

    // Hands the text's bytes to the socket in one send call while the connection is open; does
    // nothing otherwise. Bytes the socket cannot take at once are sent as soon as it can. A failed
    // send raises OnError (eeSend), closes, and throws ESocketError unless the handler cleared the code.
    void sendText(const QString& text);
    // All text that has arrived and has not been read yet.
    QString receiveText();
    // How many bytes have arrived and wait to be read (at most receiveLimit).
    qsizetype bytesWaiting() const { return m_received.size(); }

    State state() const { return m_state; }
    // For tests that must act on the system socket directly.
    NativeSocket::Handle handle() const { return m_handle; }

Q_SIGNALS:
    // Data has arrived. Connect directly.
    void OnRead();
    // A step of the connection failed; the handler may set errorCode to 0 to drop the failure.
    // Connect directly: the code is passed by reference.
    void OnError(TClientSocket::TErrorEvent kind, int& errorCode);
    // The server closed the connection in order; what it sent before is reported first. Not raised when
    // the program closes the connection itself.
    void OnDisconnect();

private:
    void connectTo(quint32 ipv4);
    void onLookedUp(quint32 ipv4, int lookupError);
    void onConnectFinished();
    void onReadable();
    void onWritable();
    // Hands the waiting bytes to the socket: 0, or the error code of a send that failed.
    int sendOutgoing();
    void closeHandle();
    void scheduleRead();
    // Raises OnError, then throws ESocketError unless the handler cleared the code. api names the call that failed
    // for failures of a call the program made ("send"), and is empty for those the socket reports later.
    void raiseError(TErrorEvent kind, int errorCode, const QString& api);
    // Runs an asynchronous step later, through the guard, unless the connection was closed meanwhile.
    template <class Step> void later(Step step);

    Guard m_guard;
    const AnsiCodec& m_codec;
    QString m_host;
    int m_port = Protocol::defaultPort;
    State m_state = State::Idle;
    NativeSocket::Handle m_handle;
    QSocketNotifier* m_readNotifier = nullptr;
    QSocketNotifier* m_writeNotifier = nullptr;
    HostLookup m_lookup;
    quint64 m_generation = 0; // changes on every close, so late events of an old attempt are dropped
    bool m_readScheduled = false;
    QByteArray m_received;
    QByteArray m_outgoing;
};
