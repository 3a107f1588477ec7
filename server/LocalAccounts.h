#pragma once

#include <QString>

#include <optional>

class QHostAddress;
class QTcpSocket;

// Who on this computer may command it. Every local account can reach loopback, so a connection from a loopback
// address or from one of this computer's own addresses is known by the account that owns the peer's socket, as the
// kernel reports it: root, the server's own account and the members of one group are served, anyone else is refused.
// This is also what makes an SSH tunnel to the server's loopback a safe way in: the socket belongs to the account
// that logged in. Peers elsewhere are left to the allow-list.
class LocalAccounts {
public:
    static constexpr char defaultGroup[] = "tarnveil";

    explicit LocalAccounts(QString group = QString::fromLatin1(defaultGroup));

    struct Verdict {
        bool allowed = false;
        QString who; // "account nobody (uid 65534)", for the log and the refusal
        QString why; // why it is refused, in words for the person refused
    };

    // nullopt when the peer is not on this computer.
    std::optional<Verdict> check(const QTcpSocket& socket) const;
    // The verdict for an account, as check() gives it once the account is known.
    Verdict judge(uint uid) const;

    const QString& group() const { return m_group; }
    // Whether the group is known to the system; without it only root and the server's account are served.
    bool groupExists() const;
    // Loopback, or an address of one of this computer's network interfaces.
    static bool isOnThisComputer(const QHostAddress& address);
    // "account alice (uid 1000)".
    static QString accountText(uint uid);

private:
    bool isMember(uint uid) const;

    QString m_group;
};
