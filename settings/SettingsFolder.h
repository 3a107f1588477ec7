#pragma once

#include <QString>

// Where the program keeps the files it writes (TarnveilC.ini, Languages.ini and the language files it
// creates or completes), decided once at start:
// - beside the executable when that folder is writable and is not an installed program's "bin" folder
//   (a build tree, a portable copy): nothing else is looked at;
// - otherwise in the user's own folder, which is created. The shipped files (every language file, the
//   language list and a preset settings file "TarnveilC.ini" where one is shipped) are copied into it where
//   it lacks a file of that name. A copy that is still byte for byte what was shipped is replaced by the
//   shipped file when a package update changed that; a copy the user changed, and a symbolic link the user
//   put there, are never touched, and the shipped files are never written. The record of what was shipped
//   is the file shippedRecordName in the user's folder: a line "<SHA-256 in hex>  <name>" for each copy.
// The shipped files of an installed program are in "../share/tarnveil-client/languages/" from its "bin"
// folder; of any other copy, beside the executable.
// Both folders end with "/"; so does the result. When the user's folder cannot be made, the folder
// beside the executable is used, and writing there reports what fails.
inline constexpr char shippedRecordName[] = ".shipped.sha256";

QString chooseSettingsFolder(const QString& executableDirectory, const QString& userFolder);

// The user's folder for the program's files: "Tarnveil" in the user's configuration folder
// (~/.config/Tarnveil/ on Linux), ending with "/".
QString userSettingsFolder();
