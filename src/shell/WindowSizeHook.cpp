/*
 * Keeps one process-wide updater behind a mutex.
 */
#include "shell/WindowSizeHook.h"

#include <mutex>

namespace mosaro::WindowSizeHook {
namespace {
std::mutex mutex;
std::function<void()>& slot() {
    static std::function<void()> updater;
    return updater;
}
} // namespace

void setUpdater(std::function<void()> updater) {
    std::lock_guard lock(mutex);
    slot() = std::move(updater);
}

void updateWindowMinimumSize() {
    // Copied under the lock but called after its release, so an updater may itself call setUpdater
    // without deadlocking.
    std::function<void()> updater;
    {
        std::lock_guard lock(mutex);
        updater = slot();
    }
    if (updater) {
        updater();
    }
}

} // namespace mosaro::WindowSizeHook
