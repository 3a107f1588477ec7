#include "server/SocketOwner.h"

#ifdef Q_OS_LINUX
#include <linux/inet_diag.h>
#include <linux/netlink.h>
#include <linux/sock_diag.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#endif

#ifdef Q_OS_LINUX
namespace {

// Closes the netlink socket on every way out.
class Descriptor {
public:
    explicit Descriptor(int fd)
        : m_fd(fd) {}
    ~Descriptor() {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return m_fd; }

private:
    int m_fd;
};

// Writes the address into the 16 bytes of a socket id; false for an address of neither family.
bool putAddress(const QHostAddress& address, int family, __be32 (&out)[4]) {
    std::memset(out, 0, sizeof out);
    if (family == AF_INET) {
        bool isV4 = false;
        const quint32 v4 = address.toIPv4Address(&isV4);
        if (!isV4)
            return false;
        out[0] = htonl(v4);
        return true;
    }
    if (address.protocol() == QAbstractSocket::IPv4Protocol) {
        // An IPv6 socket that reached an IPv4 address holds it mapped.
        const Q_IPV6ADDR mapped = QHostAddress(QStringLiteral("::ffff:") + address.toString()).toIPv6Address();
        std::memcpy(out, mapped.c, sizeof out);
        return true;
    }
    const Q_IPV6ADDR v6 = address.toIPv6Address();
    std::memcpy(out, v6.c, sizeof out);
    return true;
}

std::optional<uint> lookUp(int family, const QHostAddress& peer, quint16 peerPort, const QHostAddress& local,
                           quint16 localPort) {
    struct Request {
        nlmsghdr header;
        inet_diag_req_v2 body;
    } request{};
    request.header.nlmsg_len = sizeof request;
    request.header.nlmsg_type = SOCK_DIAG_BY_FAMILY;
    // Not a dump: the kernel looks up exactly this connection.
    request.header.nlmsg_flags = NLM_F_REQUEST;
    request.body.sdiag_family = static_cast<__u8>(family);
    request.body.sdiag_protocol = IPPROTO_TCP;
    request.body.idiag_states = ~0U;
    // The connection as the peer's socket sees it: its own end first.
    request.body.id.idiag_sport = htons(peerPort);
    request.body.id.idiag_dport = htons(localPort);
    if (!putAddress(peer, family, request.body.id.idiag_src) || !putAddress(local, family, request.body.id.idiag_dst))
        return std::nullopt;
    request.body.id.idiag_cookie[0] = INET_DIAG_NOCOOKIE;
    request.body.id.idiag_cookie[1] = INET_DIAG_NOCOOKIE;

    const Descriptor socket(::socket(AF_NETLINK, SOCK_DGRAM | SOCK_CLOEXEC, NETLINK_SOCK_DIAG));
    if (socket.get() < 0)
        return std::nullopt;
    timeval timeout{1, 0};
    ::setsockopt(socket.get(), SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    sockaddr_nl kernel{};
    kernel.nl_family = AF_NETLINK;
    if (::sendto(socket.get(), &request, sizeof request, 0, reinterpret_cast<const sockaddr*>(&kernel),
                 sizeof kernel) != static_cast<ssize_t>(sizeof request))
        return std::nullopt;

    alignas(nlmsghdr) std::array<char, 8192> answer{};
    ssize_t length = 0;
    do {
        length = ::recv(socket.get(), answer.data(), answer.size(), 0);
    } while (length < 0 && errno == EINTR);
    if (length <= 0)
        return std::nullopt;
    // One answer for one connection: its description, or an error when there is no such connection.
    const auto* header = reinterpret_cast<const nlmsghdr*>(answer.data());
    constexpr size_t headerLength = NLMSG_ALIGN(sizeof(nlmsghdr));
    if (static_cast<size_t>(length) < headerLength + sizeof(inet_diag_msg) ||
        header->nlmsg_type != SOCK_DIAG_BY_FAMILY || header->nlmsg_len < headerLength + sizeof(inet_diag_msg) ||
        header->nlmsg_len > static_cast<size_t>(length))
        return std::nullopt;
    inet_diag_msg message{};
    std::memcpy(&message, answer.data() + headerLength, sizeof message);
    return message.idiag_uid;
}

} // namespace
#endif

std::optional<uint> socketOwner(const QHostAddress& peer, quint16 peerPort, const QHostAddress& local,
                                quint16 localPort) {
#ifdef Q_OS_LINUX
    // An IPv4 peer of a server listening on "::" may own an IPv4 socket or an IPv6 one holding mapped addresses.
    bool isV4 = false;
    peer.toIPv4Address(&isV4);
    if (isV4) {
        if (const std::optional<uint> uid = lookUp(AF_INET, peer, peerPort, local, localPort))
            return uid;
    }
    return lookUp(AF_INET6, peer, peerPort, local, localPort);
#else
    Q_UNUSED(peer);
    Q_UNUSED(peerPort);
    Q_UNUSED(local);
    Q_UNUSED(localPort);
    return std::nullopt;
#endif
}
