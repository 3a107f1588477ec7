#pragma once

#include "protocol/Port.h"
#include "tools/AddressRange.h"
#include "tools/SshRoute.h"
#include "tools/WakeUp.h"

#include <QString>
#include <QStringList>

#include <optional>

struct FormatSettings;

// What tarnveil-send was asked to do: where to send, and the tokens, exactly as the window's buttons send them; or
// which computers to wake, or which addresses to scan.
struct SendRequest {
    static constexpr int defaultWaitMs = 2000;
    static constexpr int defaultParallel = 16;
    // A scan waits mostly for addresses where nobody answers, so it tries more at a time, each for a short while.
    static constexpr int defaultScanParallel = 64;
    static constexpr int defaultScanAttemptSeconds = 1;
    static constexpr int defaultTimeoutSeconds = 10;
    static constexpr int maxTimeoutSeconds = 3600;

    // One computer to send to: HOST, HOST:PORT or [IPv6]:PORT; without a port, --port's. Or, through OpenSSH,
    // ssh:[USER@]HOST[:PORT] (--ssh [USER@]HOST[:PORT]): the server on port --port of that computer's loopback.
    struct Target {
        QString host;
        quint16 port = Protocol::defaultPort; // through ssh: the port on the far computer's loopback
        QString name; // as it was given, for the output ("ssh:alice@lab-07" for --ssh alice@lab-07)
        std::optional<SshRoute> ssh = std::nullopt; // set: reached through ssh, host is the SSH server's
        bool operator==(const Target&) const = default;
    };

    QList<Target> targets; // at least one
    // Several hosts, --hosts, --json or --parallel: one line per host and a summary, instead of the bare answer.
    bool fanOut = false;
    bool json = false;
    int parallel = defaultParallel;
    int waitMs = defaultWaitMs; // how long to wait for more of the reply after its last byte
    // The whole exchange with one host (connecting, sending, reading the answer) ends after this.
    int timeoutSeconds = defaultTimeoutSeconds;
    QStringList tokens;
    // The Windows code page of the text on the wire: --codepage, else the one Windows gives --locale, else the
    // system's (AnsiCodec::system()). Always one that AnsiCodec can convert.
    int codePage = 0;
    bool showHelp = false;
    QString helpText;

    enum class Mode { Send, Wake, Scan };
    Mode mode = Mode::Send; // Send: targets and tokens; Wake and Scan below

    // wake: the computers in the order given (MAC addresses, then the lines of --hosts). A line of --hosts without a
    // MAC address is passed over: skipped says why ("no MAC address in lab.txt line 4").
    struct WakeEntry {
        WakeUp::Target target;
        QString skipped;
    };
    QList<WakeEntry> wakeEntries; // at least one with a MAC address
    WakeUp::Options wakeOptions;  // --broadcast, --wol-port, --secureon, --wait in seconds

    // --scan: the addresses, as given and as read, the port tried, each attempt's bound, and --write-hosts.
    QString scanText;
    AddressRange scanRange;
    quint16 scanPort = Protocol::defaultPort;
    int scanAttemptSeconds = defaultScanAttemptSeconds;
    QString writeHostsPath;

    // arguments: the program's name first. Dates and times of "at" are read, and written into the tokens, with
    // the given regional settings (--locale, when given, replaces them, and sets the code page). Throws Exception with
    // a one-line message, also for what the server would misread (a path holding STOP_3, a message too long) or refuse
    // anyway (an empty path, numbers out of its range). Hosts come first, up to the first command word; a name that is
    // a command word ("lock", "0") is a host only in the first place, or in a --hosts file.
    static SendRequest parse(const QStringList& arguments, const FormatSettings& settings);

    // The hosts of a --hosts file (see HostsFile); fileName names it in messages. Throws Exception naming the line
    // of a host that targetOf refuses.
    static QStringList hostsOfFile(const QString& text, const QString& fileName = QStringLiteral("--hosts"));
    // HOST, HOST:PORT, [IPv6]:PORT or ssh:[USER@]HOST[:PORT]; throws Exception for a bad port or SSH route.
    static Target targetOf(const QString& text, quint16 port);
    // The prefix of a host reached through ssh.
    static QString sshPrefix() { return QStringLiteral("ssh:"); }
};
