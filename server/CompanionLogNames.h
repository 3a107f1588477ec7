#pragma once

#include <QString>

// How the log names a companion. The server and each companion connection word it the same way, so the log counts a
// companion's lines against one budget whoever writes them.
namespace CompanionLogNames {

// "uid 1000 (alice)": who a companion runs as.
QString userText(uint uid);
// "companion of uid 1000 (alice) in session c2": the source whose budget the log counts a companion's lines against.
// The companions of one session share it.
inline QString source(const QString& who) {
    return QStringLiteral("companion of ") + who;
}

} // namespace CompanionLogNames
