#pragma once

// How long this process has been running, measured on the boot clock: the
// process's start in clock ticks after boot (/proc/self/stat) against the
// time since boot (/proc/uptime), both free of the wall clock's whole-second
// boot time.

#include <optional>

namespace mosaro::ProcessClock {

// Seconds since this process started; nothing when /proc does not tell.
std::optional<double> secondsSinceStart();

// The piece, for tests: seconds since boot now, start ticks, ticks per second.
std::optional<double> elapsed(std::optional<double> uptime, std::optional<long long> startTicks,
                              long ticksPerSecond);

} // namespace mosaro::ProcessClock
