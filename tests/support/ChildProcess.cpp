/*
 * Runs one test function of this same test program again in a child process and reports whether
 * that child succeeded, along with everything it printed. runTestChild builds the child's
 * environment from the system's, with the locale variables and TARNVEIL_CODEPAGE removed and then
 * the caller's variables added. It also sets a marker variable, which isTestChild() later finds in
 * the child. It then waits for the child and collects stdout and stderr together.
 */
#include "ChildProcess.h"

#include <QCoreApplication>
#include <QProcess>
#include <QProcessEnvironment>

namespace {
constexpr const char* childMarker = "TARNVEIL_TEST_CHILD";
}

bool isTestChild() {
    return qEnvironmentVariableIsSet(childMarker);
}

ChildOutcome runTestChild(const QString& function, const QMap<QString, QString>& environment, const QString& dataRow) {
    QProcessEnvironment variables = QProcessEnvironment::systemEnvironment();
    // A locale variable that the caller also gives is put back by the next loop, so the child sees
    // only the locale the caller named.
    for (const char* name : {"LANGUAGE", "LANG", "LC_ALL", "LC_CTYPE", "LC_NUMERIC", "LC_TIME", "LC_MESSAGES",
                             "LC_COLLATE", "LC_MONETARY", "TARNVEIL_CODEPAGE"})
        variables.remove(QString::fromLatin1(name));
    for (auto it = environment.cbegin(); it != environment.cend(); ++it)
        variables.insert(it.key(), it.value());
    variables.insert(QString::fromLatin1(childMarker), QStringLiteral("1"));

    QProcess child;
    child.setProcessEnvironment(variables);
    child.setProcessChannelMode(QProcess::MergedChannels);
    // QTest selects a single data row by "function:row"; for example, function "send" with row
    // "ko_KR" gives the argument "send:ko_KR".
    const QString test = dataRow.isEmpty() ? function : function + u':' + dataRow;
    child.start(QCoreApplication::applicationFilePath(), {test});
    ChildOutcome outcome;
    // The limit is 120000 ms, that is two minutes. On a time-out the child is killed and reaped,
    // so whatever it printed can still be read.
    if (!child.waitForFinished(120000)) {
        child.kill();
        child.waitForFinished();
        outcome.output = QStringLiteral("the child did not finish in time\n");
    }
    outcome.output += QString::fromLocal8Bit(child.readAll());
    // Both conditions are needed: a child that crashed or was killed fails even if its exit code
    // reads 0.
    outcome.passed = child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0;
    return outcome;
}
