#pragma once

#include "protocol/Commands.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

// What tarnveil-server and tarnveil-notify, the companion in each desktop session, say to each other over the local
// socket. Every message is one line of UTF-8 text ending in "\n", its words separated by single spaces:
//
//   server to companion   "warn ID RUN-AT WHAT ACTIONS POSTPONES FROM"
//                                                           WHAT runs at RUN-AT (UTC, "2026-12-17T09:30:00Z"): an
//                                                           action's name ("shutdown", "restart"); ACTIONS: what
//                                                           this companion's person may do, "postpone,cancel",
//                                                           "postpone", "cancel" or "none"; POSTPONES: how many
//                                                           more times it may be postponed (0 to 99; "postpone"
//                                                           with 0: used up, no postpone offered); FROM: who
//                                                           asked for it, a host name or an address, "-" unknown
//                         "end ID"                          that warning is over (run, postponed or cancelled)
//                         "run ID ACTION FALLBACK"          carry out ACTION in this session: the name of one of the
//                                                           session actions (runsInSession: "lock", "monitor-off",
//                                                           ...); FALLBACK "terminate" (log off only: end the session
//                                                           through logind where no session manager takes the log-off)
//                                                           or "-"
//   companion to server   "shown ID" / "unshown ID"         the desktop showed the warning, or could not
//                         "postpone ID" / "cancel ID"       the person at the computer asked for this
//                         "result ID STATUS TEXT"           what became of run ID: STATUS "ok", "refused" (the desktop
//                                                           or the system said no) or "unsupported" (this session has
//                                                           no way to do it); TEXT: what happened, in a few words of
//                                                           UTF-8 without control characters, at most maxResultText
//                                                           bytes
//
// ID is the warning's (or the run's) decimal number. Nothing else is a message: a reader drops a peer that sends
// anything else.
namespace Companion {

// Where the packaged service listens: its runtime folder, which systemd makes for it.
constexpr char defaultSocketPath[] = "/run/tarnveil/notify.sock";

// The longest line each side accepts, "\n" included; a peer that sends a longer one is dropped.
constexpr qsizetype maxServerLine = 512;
constexpr qsizetype maxCompanionLine = 320;
// The longest TEXT of a result line, in bytes; encode() shortens a longer one at a character's boundary.
constexpr qsizetype maxResultText = 256;

// The actions a companion carries out in its desktop session: the ones that act on the person's session, its
// screen, sound, files and disc drive, rather than on the whole computer.
bool runsInSession(Commands::Action action);

struct Warning {
    quint64 id = 0;
    QDateTime runAt; // UTC, whole seconds on the wire
    bool canPostpone = false;
    bool canCancel = false;
    QString requester; // who set the schedule: the client's host name where it resolves, else its address; "-"
    Commands::Action action = Commands::Action::ShutDown; // what runs at runAt
    int postponesLeft = 0;                                // 0 to maxPostpones
};

// The most postpones a warning line can announce.
constexpr int maxPostpones = 99;

// A session action that the server hands to a companion.
struct Run {
    quint64 id = 0;
    Commands::Action action = Commands::Action::Lock; // one that runsInSession()
    bool terminateFallback = false;                   // LogOff only
};

struct ServerMessage {
    enum class Kind { Warn, End, Run } kind = Kind::End;
    Warning warning;      // Warn: all of it; End: only the id
    Companion::Run run{}; // Run
};

struct CompanionMessage {
    enum class Kind { Shown, Unshown, Postpone, Cancel, Result } kind = Kind::Shown;
    quint64 id = 0;
    enum class Status { Ok, Refused, Unsupported } status = Status::Ok; // Result
    QString text{};                                                     // Result: never empty
};

QByteArray encode(const ServerMessage& message);
QByteArray encode(const CompanionMessage& message);
// A line without its "\n"; nullopt for anything that is not exactly one message.
std::optional<ServerMessage> parseServerLine(QByteArrayView line);
std::optional<CompanionMessage> parseCompanionLine(QByteArrayView line);

// Cuts a byte stream into lines of at most maxLine bytes ("\n" included). A longer line breaks the reader for good:
// the peer sends something else than messages, and the caller drops it.
class LineReader {
public:
    explicit LineReader(qsizetype maxLine)
        : m_maxLine(maxLine) {}

    // The complete lines in the bytes so far, without their "\n"; none once broken.
    QList<QByteArray> feed(QByteArrayView bytes);
    bool broken() const { return m_broken; }

private:
    qsizetype m_maxLine;
    QByteArray m_pending;
    bool m_broken = false;
};

} // namespace Companion
