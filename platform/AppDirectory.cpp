/*
 * Gives the program's folder with forward slashes and a trailing slash.
 */
#include "platform/AppDirectory.h"

#include <QCoreApplication>
#include <QDir>

QString executableDirectory() {
    return QDir::fromNativeSeparators(QCoreApplication::applicationDirPath()) + u'/';
}
