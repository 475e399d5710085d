#pragma once

// When the last window drag by the drag handle ended, on the dispatch
// clock. The drag handle writes it when the release that ends a drag
// arrives; the root view reads it so that this release is not taken for a
// click on the empty grid. Main thread only.

#include "platform/Dispatch.h"

#include <optional>

namespace mosaro {

// Nothing until the first drag has ended.
std::optional<Seconds> lastWindowDragEndTime();
// The handle records the end of a drag with the clock's now(); tests reset it.
void setLastWindowDragEndTime(std::optional<Seconds> time);
// True while a drag ended less than seconds ago.
bool windowDragEndedWithin(Seconds seconds);

} // namespace mosaro
