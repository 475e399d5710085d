/*
 * Keeps the shared bridge behind a mutex and hands out owning copies, so a caller's bridge
 * survives a replacement; an empty slot is filled with a default.
 */
#include "shell/ShellBridge.h"

#include <mutex>

namespace mosaro {
namespace {
std::mutex mutex;
std::shared_ptr<ShellBridge>& slot() {
    static std::shared_ptr<ShellBridge> bridge;
    return bridge;
}
} // namespace

std::shared_ptr<ShellBridge> ShellBridge::shared() {
    std::lock_guard lock(mutex);
    if (!slot()) {
        slot() = std::make_shared<ShellBridge>();
    }
    return slot();
}

void ShellBridge::setShared(std::shared_ptr<ShellBridge> bridge) {
    std::lock_guard lock(mutex);
    slot() = std::move(bridge);
}

} // namespace mosaro
