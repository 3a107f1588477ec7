#pragma once

#include <QMap>
#include <QString>

// Some faults show only in a process started on another machine's settings: another locale, another font
// resolution. A test function runs itself again in a child process of the same test program, with the
// environment that machine would give it; in the child, isTestChild() is true and the function does the
// work and checks with QVERIFY as usual, and the parent checks the child's outcome.
bool isTestChild();

struct ChildOutcome {
    bool passed = false;
    QString output; // what the child printed, for the failure message
};

// Runs the named test function (with the given data row, when not empty) of this test program in a child
// process, with the variables added to the environment; locale variables not given are removed, so that
// the child sees only the locale the test names.
ChildOutcome runTestChild(const QString& function, const QMap<QString, QString>& environment,
                          const QString& dataRow = {});
