/*
 * Puts Winsock on Windows and BSD sockets elsewhere behind one set of functions, and the platform
 * is chosen at compile time. Sockets are non-blocking IPv4 TCP sockets. Addresses cross this
 * interface in host byte order and are converted here. Failures return the platform's own codes,
 * from WSAGetLastError or errno. The would-block and in-progress tests turn a full buffer or an
 * unfinished connect into an ordinary outcome rather than a failure.
 */
#include "link/NativeSocket.h"

#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <arpa/inet.h>
#include <cerrno>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

#include <cstring>

namespace NativeSocket {

#ifdef _WIN32
const Handle invalidHandle = INVALID_SOCKET;

namespace {
int lastError() {
    return WSAGetLastError();
}
bool isWouldBlock(int code) {
    return code == WSAEWOULDBLOCK;
}
bool isInProgress(int code) {
    // Winsock reports a non-blocking connect that has begun as WSAEWOULDBLOCK, so that code also
    // counts as in progress.
    return code == WSAEWOULDBLOCK || code == WSAEINPROGRESS;
}
struct WinsockStartup {
    // Used as a function-local static in createNonBlockingTcp, so WSAStartup runs once, before the
    // first socket is created.
    WinsockStartup() {
        WSADATA data;
        WSAStartup(MAKEWORD(2, 2), &data);
    }
};
} // namespace

Handle createNonBlockingTcp() {
    static WinsockStartup startup;
    SOCKET handle = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    if (handle == INVALID_SOCKET)
        return invalidHandle;
    u_long nonBlocking = 1;
    ::ioctlsocket(handle, FIONBIO, &nonBlocking);
    return handle;
}

void closeHandle(Handle handle) {
    ::closesocket(handle);
}
#else
const Handle invalidHandle = -1;

namespace {
int lastError() {
    return errno;
}
bool isWouldBlock(int code) {
    return code == EAGAIN || code == EWOULDBLOCK;
}
bool isInProgress(int code) {
    return code == EINPROGRESS;
}
} // namespace

Handle createNonBlockingTcp() {
    // The flags make the socket non-blocking and close-on-exec at creation, so a child process
    // does not inherit the handle.
    const int handle = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, IPPROTO_TCP);
    return handle < 0 ? invalidHandle : handle;
}

void closeHandle(Handle handle) {
    ::close(handle);
}
#endif

ConnectStart startConnect(Handle handle, std::uint32_t ipv4, std::uint16_t port, int& errorCode) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(ipv4);
    if (::connect(handle, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0)
        return ConnectStart::Connected;
    errorCode = lastError();
    // Any other code means the connect failed at once, and errorCode keeps that code for the
    // caller.
    return isInProgress(errorCode) ? ConnectStart::InProgress : ConnectStart::Failed;
}

int pendingError(Handle handle) {
    int error = 0;
#ifdef _WIN32
    int length = sizeof error;
    ::getsockopt(handle, SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&error), &length);
#else
    socklen_t length = sizeof error;
    // SO_ERROR yields the outcome of the pending connect. If getsockopt itself fails, its errno is
    // returned as that outcome instead.
    if (::getsockopt(handle, SOL_SOCKET, SO_ERROR, &error, &length) != 0)
        return lastError();
#endif
    return error;
}

long long sendBytes(Handle handle, const char* data, long long size, int& errorCode, bool& wouldBlock) {
#ifdef _WIN32
    const long long sent = ::send(handle, data, static_cast<int>(size), 0);
#else
    // MSG_NOSIGNAL makes a send to a peer that has gone fail with EPIPE instead of raising
    // SIGPIPE.
    const long long sent = ::send(handle, data, static_cast<size_t>(size), MSG_NOSIGNAL);
#endif
    if (sent < 0) {
        errorCode = lastError();
        wouldBlock = isWouldBlock(errorCode);
    }
    return sent;
}

long long receiveBytes(Handle handle, char* data, long long size, int& errorCode, bool& wouldBlock) {
#ifdef _WIN32
    const long long received = ::recv(handle, data, static_cast<int>(size), 0);
#else
    const long long received = ::recv(handle, data, static_cast<size_t>(size), 0);
#endif
    if (received < 0) {
        errorCode = lastError();
        wouldBlock = isWouldBlock(errorCode);
    }
    return received;
}

bool parseIpv4Literal(const QByteArray& text, std::uint32_t& ipv4) {
    in_addr address{};
    if (::inet_pton(AF_INET, text.constData(), &address) != 1)
        return false;
    ipv4 = ntohl(address.s_addr);
    return true;
}

int lookUpIpv4(const QByteArray& name, std::uint32_t& ipv4) {
    addrinfo hints{};
    // Only IPv4 stream addresses are requested, so the first result can go straight to
    // startConnect.
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    const int error = ::getaddrinfo(name.constData(), nullptr, &hints, &found);
    switch (error) {
    case 0:
        break;
    // A name without an IPv4 address (an IPv6 literal, a name with IPv6 addresses only) is not found either.
    case EAI_NONAME:
    case EAI_FAIL:
#if defined(EAI_NODATA) && EAI_NODATA != EAI_NONAME // one code on some systems
    case EAI_NODATA:
#endif
#ifdef EAI_ADDRFAMILY
    case EAI_ADDRFAMILY:
#endif
        // These codes all mean the name has no usable IPv4 address. Every other failure counts as
        // the look-up itself failing.
        return hostNotFoundCode();
    default:
        return lookupFailedCode();
    }
    if (!found)
        return hostNotFoundCode();
    // Only the first address is taken, and the list is freed after it has been read.
    const auto* address = reinterpret_cast<const sockaddr_in*>(found->ai_addr);
    ipv4 = ntohl(address->sin_addr.s_addr);
    ::freeaddrinfo(found);
    return 0;
}

QString errorDescription(int errorCode) {
    return qt_error_string(errorCode);
}

QString lookupErrorDescription(int errorCode) {
#ifdef _WIN32
    return qt_error_string(errorCode);
#else
    // Outside Windows, getaddrinfo codes are not errno values, so they need gai_strerror rather
    // than qt_error_string.
    return QString::fromLocal8Bit(::gai_strerror(errorCode));
#endif
}

int hostNotFoundCode() {
    // On Windows, ws2tcpip.h defines EAI_NONAME as a Winsock error number, so qt_error_string can
    // describe it there.
    return EAI_NONAME;
}

int lookupFailedCode() {
    return EAI_FAIL;
}

} // namespace NativeSocket
