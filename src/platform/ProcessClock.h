#pragma once

// How long this program has been running, measured on the boot clock, from
// the start of its own code (a script that hands its process over to the
// program with exec is not counted). Without that clock: the process's start
// in clock ticks after boot (/proc/self/stat) against the time since boot
// (/proc/uptime).

#include <optional>

namespace mosaro::ProcessClock {

// Seconds since this program started; nothing when neither clock tells.
std::optional<double> secondsSinceStart();

// The piece, for tests: seconds since boot now, start ticks, ticks per second.
std::optional<double> elapsed(std::optional<double> uptime, std::optional<long long> startTicks,
                              long ticksPerSecond);

} // namespace mosaro::ProcessClock
