#pragma once

#include <QString>

// Where the program keeps the files it writes (TarnveilC.ini, Languages.ini and the language files it
// creates or completes), decided once at start:
// - beside the executable when that folder is writable and is not an installed program's "bin" folder
//   (a build tree, a portable copy): nothing else is looked at;
// - otherwise in the user's own folder, which is created, and into which every shipped language file and
//   the shipped language list are copied unless the user's folder already holds a file of that name, so
//   the user's files win over the shipped ones and the shipped ones are never written.
// The shipped files of an installed program are in "../share/tarnveil-client/languages/" from its "bin"
// folder; of any other copy, beside the executable.
// Both folders end with "/"; so does the result. When the user's folder cannot be made, the folder
// beside the executable is used, and writing there reports what fails.
QString chooseSettingsFolder(const QString& executableDirectory, const QString& userFolder);

// The user's folder for the program's files: "Tarnveil" in the user's configuration folder
// (~/.config/Tarnveil/ on Linux), ending with "/".
QString userSettingsFolder();
