#pragma once

#include <QDateTime>

// Where the programs read the date and time: the system clock when they run, a clock the test moves in tests.
class Clock {
public:
    virtual ~Clock() = default;
    virtual QDateTime now() const = 0;
};
