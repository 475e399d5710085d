/*
 * Hands out one shared metadata source, made on demand under a mutex and replaceable through
 * setShared. The standard source knows no file, so callers must cope with an empty result.
 */
#include "platform/SpotlightMetadata.h"

#include <mutex>

namespace mosaro {
namespace {

std::mutex sharedMutex;
std::shared_ptr<SpotlightMetadata>& sharedSlot() {
    static std::shared_ptr<SpotlightMetadata> source;
    return source;
}

} // namespace

std::shared_ptr<SpotlightMetadata> SpotlightMetadata::shared() {
    std::lock_guard lock(sharedMutex);
    // This also holds after setShared(nullptr), which empties the slot.
    if (!sharedSlot()) {
        sharedSlot() = std::make_shared<SpotlightMetadata>();
    }
    return sharedSlot();
}

void SpotlightMetadata::setShared(std::shared_ptr<SpotlightMetadata> source) {
    std::lock_guard lock(sharedMutex);
    sharedSlot() = std::move(source);
}

std::optional<SpotlightMetadata::Item> SpotlightMetadata::itemForPath(const QString&) {
    return std::nullopt;
}

} // namespace mosaro
