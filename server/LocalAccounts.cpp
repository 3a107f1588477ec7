/*
 * Decides whether a connection may command this computer, going by the account that owns the
 * peer's socket. check() first asks isOnThisComputer() whether the peer address is loopback or an
 * address of one of the interfaces. Only then does it ask socketOwner() for the peer's uid, giving
 * both ends' addresses and ports. judge() turns that uid into a Verdict: it allows uid 0, the
 * process's effective uid, and members of m_group by primary or supplementary group. Without the
 * Unix headers, ownUid() is 0 and isMember() is false, so only uid 0 passes.
 */
#include "server/LocalAccounts.h"

#include "server/SocketOwner.h"

#include <QNetworkInterface>
#include <QTcpSocket>

#include <algorithm>

#ifdef Q_OS_UNIX
#include <grp.h>
#include <pwd.h>
#include <unistd.h>

#include <vector>
#endif

namespace {

// The effective uid, which is the account whose rights the server acts with. Off Unix it is 0, the
// same number as root's.
uint ownUid() {
#ifdef Q_OS_UNIX
    return ::geteuid();
#else
    return 0;
#endif
}

} // namespace

LocalAccounts::LocalAccounts(QString group)
    : m_group(std::move(group)) {}

bool LocalAccounts::isOnThisComputer(const QHostAddress& address) {
    bool isV4 = false;
    const quint32 v4 = address.toIPv4Address(&isV4);
    const QHostAddress plain = isV4 ? QHostAddress(v4) : address;
    if (plain.isLoopback())
        return true;
    // Asked on every call, so an address added to an interface after the start counts.
    const QList<QHostAddress> own = QNetworkInterface::allAddresses();
    return std::any_of(own.cbegin(), own.cend(), [&](const QHostAddress& mine) { return plain.isEqual(mine); });
}

std::optional<LocalAccounts::Verdict> LocalAccounts::check(const QTcpSocket& socket) const {
    if (!isOnThisComputer(socket.peerAddress()))
        return std::nullopt;
    const std::optional<uint> uid =
        socketOwner(socket.peerAddress(), socket.peerPort(), socket.localAddress(), socket.localPort());
    // The peer is local but nobody says whose it is: allowed stays false, so it is refused with a
    // reason rather than reported as not local.
    if (!uid) {
        Verdict unknown;
        unknown.who = QStringLiteral("an account of this computer");
        unknown.why = QStringLiteral("the system did not tell which account connected");
        return unknown;
    }
    return judge(*uid);
}

LocalAccounts::Verdict LocalAccounts::judge(uint uid) const {
    Verdict verdict;
    verdict.who = accountText(uid);
    // For example, uid 1000 with the server running as uid 998 is allowed only if isMember(1000)
    // finds it in the group.
    verdict.allowed = uid == 0 || uid == ownUid() || isMember(uid);
    if (!verdict.allowed)
        verdict.why = QStringLiteral("only root, the server's own account and members of the group \"%1\" may "
                                     "command this computer")
                          .arg(m_group);
    return verdict;
}

bool LocalAccounts::groupExists() const {
#ifdef Q_OS_UNIX
    return ::getgrnam(m_group.toLocal8Bit().constData()) != nullptr;
#else
    return false;
#endif
}

bool LocalAccounts::isMember(uint uid) const {
#ifdef Q_OS_UNIX
    // Looked up by name on each call, so a group created while the server runs counts from the
    // next connection on. A missing group means no members.
    const struct group* entry = ::getgrnam(m_group.toLocal8Bit().constData());
    if (!entry)
        return false;
    const gid_t wanted = entry->gr_gid;
    const passwd* account = ::getpwuid(uid);
    if (!account)
        return false;
    if (account->pw_gid == wanted)
        return true;
    // The account's supplementary groups, as a login would give them: /etc/group and whatever else NSS reads.
    int count = 32;
    std::vector<gid_t> groups;
    for (int attempt = 0; attempt < 2; ++attempt) {
        groups.resize(static_cast<size_t>(count));
        if (::getgrouplist(account->pw_name, account->pw_gid, groups.data(), &count) >= 0) {
            groups.resize(static_cast<size_t>(count));
            return std::find(groups.cbegin(), groups.cend(), wanted) != groups.cend();
        }
    }
    return false;
#else
    Q_UNUSED(uid);
    return false;
#endif
}

QString LocalAccounts::accountText(uint uid) {
#ifdef Q_OS_UNIX
    if (const passwd* entry = ::getpwuid(uid))
        return QStringLiteral("account %1 (uid %2)").arg(QString::fromLocal8Bit(entry->pw_name)).arg(uid);
#endif
    // A uid without a passwd entry, and every uid off Unix, is shown by its number alone.
    return QStringLiteral("uid %1").arg(uid);
}
