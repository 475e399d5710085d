#pragma once

// The settings store asks the shell to re-apply the window's minimum size; the
// shell installs the function that does it. Nothing happens before that.

#include <functional>

namespace mosaro::WindowSizeHook {

void setUpdater(std::function<void()> updater);
// Calls the installed updater on the calling thread (the main thread).
void updateWindowMinimumSize();

} // namespace mosaro::WindowSizeHook
