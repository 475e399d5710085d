// Prints how long it has been running, as the launcher counts it.

#include "platform/ProcessClock.h"

#include <cstdio>

int main() {
    const auto seconds = mosaro::ProcessClock::secondsSinceStart();
    if (!seconds) {
        return 1;
    }
    std::printf("%.3f\n", *seconds);
    return 0;
}
