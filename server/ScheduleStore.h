#pragma once

#include "server/PendingSchedule.h"

#include <QByteArray>
#include <QObject>
#include <QString>

#include <optional>

class Scheduler;
class ServerLog;

// Keeps the pending shut-down over a restart of the server, never over a restart of the computer. A file in the state
// folder holds it together with the boot id of the computer's current start; it is written anew at every change (a
// new file beside it, synced to disk, then renamed over it) and removed when nothing is pending. When the server
// starts, a shut-down kept in this boot is restored into the scheduler, and one of an earlier boot is dropped: a
// shut-down for a computer that has already been off is no longer what anybody asked for. Each start logs what became
// of the kept shut-down, and each stop whether the pending one is kept.
//
// The file is trusted only as the server's own: a regular file (no link) of at most maxFileBytes, owned by the
// server's account and closed to everyone else (mode 0600), in a folder that only that account may write to, holding
// exactly the fields this class writes, each of its type and range. Anything else is logged and ignored. Fields it
// does not know are passed over, so that a later version may add one.
class ScheduleStore : public QObject {
    Q_OBJECT

public:
    static constexpr char fileName[] = "schedule.json";
    static constexpr qint64 maxFileBytes = qint64(64) * 1024;
    // The kernel's id of the computer's current start, new at every boot.
    static constexpr char systemBootIdFile[] = "/proc/sys/kernel/random/boot_id";

    // folder: the state folder; empty keeps nothing, and a pending shut-down ends with the server. bootIdFile: where
    // the id of the current boot is read.
    explicit ScheduleStore(QString folder, ServerLog& log, QString bootIdFile = QString::fromLatin1(systemBootIdFile),
                           QObject* parent = nullptr);

    // Restores the shut-down kept before this start into the scheduler, or drops it, and from then on keeps the
    // scheduler's pending one. The scheduler must outlive the store.
    void attach(Scheduler& scheduler);
    // Logs what becomes of the pending shut-down as the server stops: kept for the next start, or ended with it.
    void logStop() const;

    QString filePath() const;

private:
    // What the state folder holds for this boot, or a reason to use none; empty when all is well.
    QString folderProblem() const;
    QString readBootId(QString& why) const;
    void restoreKept();
    void save();
    bool write(const QByteArray& bytes, QString& why) const;
    bool remove(QString& why) const;
    // "at 2026. 03. 14. 12:30:00", "when "/srv/job.lock" no longer exists": the pending shut-down, for the log.
    QString describe(const PendingSchedule& schedule) const;

    QString m_folder;
    ServerLog& m_log;
    QString m_bootIdFile;
    QString m_bootId;
    Scheduler* m_scheduler = nullptr;
    bool m_active = false;  // the folder and the boot id can be used
    bool m_keeping = false; // the file says what is pending now
};
