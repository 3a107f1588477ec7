#pragma once

#include "notify/SessionOperation.h"

#include <QString>
#include <QStringList>

#include <sys/types.h>

// Empties the user's trash as the freedesktop.org trash layout has it, in all the places GIO keeps it: the
// home trash ($XDG_DATA_HOME/Trash, by default ~/.local/share/Trash) and, on each mounted volume, $top/.Trash/UID
// (where $top/.Trash is a real folder with the sticky bit) and $top/.Trash-UID (a real folder of the user's). Each is
// emptied of its files/ and info/ (and the cache directorysizes); no symbolic link is ever followed.
//
// Done here rather than with "gio trash --empty": without GVfs's trash backend that command ends with success and
// leaves the trash as it was.
class TrashCan : public SessionOperation {
public:
    // homeTrash: the home trash folder; volumes: the mount points to look at; uid: the user.
    TrashCan(QString homeTrash, QStringList volumes, uid_t uid);
    // The session's own: XDG_DATA_HOME (or ~/.local/share), the mount points of /proc/self/mountinfo, this user.
    static TrashCan forThisUser();

    void carryOut(const Companion::Run& run, Done done) override;
    Result empty() const;

    // The trash folders that exist now, in the order they are emptied.
    QStringList folders() const;

private:
    QString m_homeTrash;
    QStringList m_volumes;
    uid_t m_uid;
};
