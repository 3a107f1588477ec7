#pragma once

#include "platform/Clock.h"

// The local wall-clock time of the system.
class SystemClock : public Clock {
public:
    QDateTime now() const override { return QDateTime::currentDateTime(); }
};

// One system clock for those that are given no other.
inline const Clock& systemClock() {
    static const SystemClock clock;
    return clock;
}
