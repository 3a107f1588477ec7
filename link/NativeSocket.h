#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>

// A thin layer over the system's TCP sockets, so that error codes are the system's own numbers and
// a reset can be told apart from an orderly close (Qt's sockets report both as a close).
namespace NativeSocket {

#ifdef _WIN32
using Handle = std::uintptr_t;
#else
using Handle = int;
#endif
extern const Handle invalidHandle;

// A non-blocking IPv4 stream socket, or invalidHandle.
Handle createNonBlockingTcp();
void closeHandle(Handle handle);

enum class ConnectStart { Connected, InProgress, Failed };
// Starts a connect to an IPv4 address (host byte order); on Failed, errorCode holds the reason.
ConnectStart startConnect(Handle handle, std::uint32_t ipv4, std::uint16_t port, int& errorCode);
// The outcome of a connect that was in progress: 0 or the error code.
int pendingError(Handle handle);

// Bytes sent, or -1 with errorCode set; wouldBlock tells a full send buffer apart from a failure.
long long sendBytes(Handle handle, const char* data, long long size, int& errorCode, bool& wouldBlock);
// Bytes read, 0 at an orderly close, or -1 with errorCode set (wouldBlock when nothing is there).
long long receiveBytes(Handle handle, char* data, long long size, int& errorCode, bool& wouldBlock);

// An IPv4 address written as four decimal numbers ("192.168.1.2"), in host byte order; false for anything else.
bool parseIpv4Literal(const QByteArray& text, std::uint32_t& ipv4);
// Looks a host name (ASCII, as the DNS writes it) up with the system's resolver, which may block for seconds: 0 and
// its first IPv4 address, hostNotFoundCode() for a name that has none, lookupFailedCode() when the look-up itself
// failed (no answer from the name server, no memory).
int lookUpIpv4(const QByteArray& name, std::uint32_t& ipv4);

// The system's description of a socket error code, and of a host lookup error code.
QString errorDescription(int errorCode);
QString lookupErrorDescription(int errorCode);
// The code that stands for "no such host".
int hostNotFoundCode();
int lookupFailedCode();

} // namespace NativeSocket
