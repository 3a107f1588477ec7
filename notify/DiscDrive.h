#pragma once

#include "notify/SessionOperation.h"

#include <QString>

// Ejects the disc, or closes the tray, of the computer's optical drive: the first of /dev/cdrom and /dev/sr0 ...
// /dev/sr7 that exists, opened without waiting for a medium, and the kernel's CDROMEJECT or CDROMCLOSETRAY. logind
// gives the user of the active session on the seat access to the drive; another user is refused by the system.
class DiscDrive : public SessionOperation {
public:
    // device: the drive to use; empty: the first one found.
    explicit DiscDrive(QString device = QString());

    void carryOut(const Companion::Run& run, Done done) override;
    Result move(bool eject) const;

    static QString findDrive();

private:
    QString m_device;
};
