#include "shell/WindowDragEndTime.h"

namespace mosaro {
namespace {

std::optional<Seconds> endTime;

} // namespace

std::optional<Seconds> lastWindowDragEndTime() {
    return endTime;
}

void setLastWindowDragEndTime(std::optional<Seconds> time) {
    endTime = time;
}

bool windowDragEndedWithin(Seconds seconds) {
    if (!endTime) {
        return false;
    }
    const Seconds age = Dispatch::clock().now() - *endTime;
    // A negative age means the time was taken on another clock: stale.
    return age >= 0 && age < seconds;
}

} // namespace mosaro
