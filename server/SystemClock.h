#pragma once

#include "server/Clock.h"

// The local wall-clock time of the system.
class SystemClock : public Clock {
public:
    QDateTime now() const override { return QDateTime::currentDateTime(); }
};
