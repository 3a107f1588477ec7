#pragma once

#include <QString>

// The folder of the running program file, with a trailing "/": files the program keeps sit beside it.
// The current directory plays no part. Needs a QCoreApplication.
QString executableDirectory();

// A file beside the program: the directory (which ends with a separator) followed by the name.
inline QString fileBeside(const QString& directory, const QString& fileName) {
    return directory + fileName;
}
