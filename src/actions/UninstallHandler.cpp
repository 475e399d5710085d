/*
 * Keeps the process-wide uninstall handler behind a mutex; each caller gets its own shared_ptr, so
 * a handler replaced meanwhile lives on until that caller is done.
 */
#include "actions/UninstallHandler.h"

#include <mutex>

namespace mosaro {
namespace {

std::mutex handlerMutex;
std::shared_ptr<UninstallHandler>& handlerSlot() {
    static std::shared_ptr<UninstallHandler> handler;
    return handler;
}

} // namespace

std::shared_ptr<UninstallHandler> UninstallHandler::instance() {
    std::lock_guard lock(handlerMutex);
    return handlerSlot();
}

void UninstallHandler::setInstance(std::shared_ptr<UninstallHandler> handler) {
    std::lock_guard lock(handlerMutex);
    handlerSlot() = std::move(handler);
}

} // namespace mosaro
