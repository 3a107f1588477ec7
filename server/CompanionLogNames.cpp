/*
 * Names a user by uid, adding the login name on Linux when the password database has an entry for
 * it.
 */
#include "server/CompanionLogNames.h"

#include <QtGlobal>

#ifdef Q_OS_LINUX
#include <pwd.h>
#endif

QString CompanionLogNames::userText(uint uid) {
#ifdef Q_OS_LINUX
    if (const passwd* entry = ::getpwuid(uid))
        return QStringLiteral("uid %1 (%2)").arg(uid).arg(QString::fromLocal8Bit(entry->pw_name));
#endif
    return QStringLiteral("uid %1").arg(uid);
}
