/*
 * Answers the trust question from a forced value first and the environment second, and passes
 * access requests on to an installed handler. The forced value and the handler share one mutex, so
 * they can be set and read from different threads.
 */
#include "platform/AccessibilityPermission.h"

#include "settings/MosaroLogger.h"

#include <QByteArray>

#include <mutex>

namespace mosaro {
namespace {

std::mutex permissionMutex;
std::optional<bool> trustedOverride;
std::function<void()> requestHandler;

} // namespace

bool AccessibilityPermission::isProcessTrusted() {
    {
        std::lock_guard lock(permissionMutex);
        if (trustedOverride) {
            return *trustedOverride;
        }
    }
    // An unset variable reads as empty, matches neither word and so means trusted; " FALSE "
    // becomes "false" and means not trusted.
    const QByteArray value = qgetenv("MOSARO_ACCESSIBILITY_TRUSTED").trimmed().toLower();
    return value != "0" && value != "false";
}

void AccessibilityPermission::requestAccess() {
    qCInfo(MosaroLogger::general(), "Accessibility access requested; no settings pane to open here");
    std::function<void()> handler;
    {
        std::lock_guard lock(permissionMutex);
        handler = requestHandler;
    }
    // Called after the lock is released: a handler that calls setTrustedOverride takes the same
    // mutex and would deadlock otherwise.
    if (handler) {
        handler();
    }
}

void AccessibilityPermission::setTrustedOverride(std::optional<bool> trusted) {
    std::lock_guard lock(permissionMutex);
    trustedOverride = trusted;
}

void AccessibilityPermission::setRequestHandler(std::function<void()> handler) {
    std::lock_guard lock(permissionMutex);
    requestHandler = std::move(handler);
}

} // namespace mosaro
