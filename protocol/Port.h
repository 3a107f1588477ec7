#pragma once

#include <QtGlobal>

namespace Protocol {

// The TCP port a Tarnveil server listens on unless told otherwise, and the one the client and the
// sender connect to.
inline constexpr quint16 defaultPort = 38100;

} // namespace Protocol
