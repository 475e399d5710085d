/*
 * Keeps the process-wide hot key instance, made on first use under sharedMutex, and passes presses
 * to the installed handler, which each instance guards with its own mutex.
 */
#include "platform/GlobalHotKey.h"

#include "platform/XcbGlobalHotKey.h"

namespace mosaro {
namespace {

std::mutex sharedMutex;
std::shared_ptr<GlobalHotKey>& sharedSlot() {
    static std::shared_ptr<GlobalHotKey> slot;
    return slot;
}

} // namespace

std::shared_ptr<GlobalHotKey> GlobalHotKey::shared() {
    std::lock_guard lock(sharedMutex);
    auto& slot = sharedSlot();
    if (!slot) {
        slot = std::make_shared<XcbGlobalHotKey>();
    }
    return slot;
}

void GlobalHotKey::setShared(std::shared_ptr<GlobalHotKey> hotKey) {
    std::lock_guard lock(sharedMutex);
    sharedSlot() = std::move(hotKey);
}

void GlobalHotKey::installPressedHandler(PressedHandler handler) {
    std::lock_guard lock(mutex_);
    handler_ = std::move(handler);
}

void GlobalHotKey::deliverPress(HotKeyID hotKeyId) {
    PressedHandler handler;
    {
        // The handler is copied and called outside the lock, so it can install another handler
        // without a deadlock.
        std::lock_guard lock(mutex_);
        handler = handler_;
    }
    if (handler) {
        handler(hotKeyId);
    }
}

} // namespace mosaro
