#pragma once

#include <QDateTime>

// Where the server reads the time: the system clock when it runs, a clock the test moves in tests.
class Clock {
public:
    virtual ~Clock() = default;
    virtual QDateTime now() const = 0;
};
