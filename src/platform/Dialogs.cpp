/*
 * Passes requests for alerts and panels to handlers installed at run time, with a fallback answer
 * while none is set.
 */
#include "platform/Dialogs.h"

#include "settings/MosaroLogger.h"

#include <mutex>

namespace mosaro::Dialogs {
namespace {
std::mutex mutex;
// The handler lives inside a function so that it is constructed on first use, even by another
// file's static initialisation.
AlertHandler& alertSlot() {
    static AlertHandler handler;
    return handler;
}
FilePanelHandler& panelSlot() {
    static FilePanelHandler handler;
    return handler;
}
BundlePanelHandler& bundlePanelSlot() {
    static BundlePanelHandler handler;
    return handler;
}
} // namespace

int showAlert(const Alert& alert) {
    AlertHandler handler;
    {
        // Copied under the lock but called after it is released; otherwise a handler that opens
        // another dialog or replaces a handler would deadlock.
        std::lock_guard lock(mutex);
        handler = alertSlot();
    }
    // With three buttons the answer is index 2, with one or none 0.
    if (!handler) {
        qCWarning(MosaroLogger::ui(), "Alert: %s - %s", qUtf8Printable(alert.title),
                  qUtf8Printable(alert.informativeText));
        // Nobody can answer: never the first (confirming) button of a choice.
        return alert.buttons.size() > 1 ? int(alert.buttons.size() - 1) : 0;
    }
    return handler(alert);
}

std::optional<QString> runFilePanel(const FilePanel& panel) {
    FilePanelHandler handler;
    {
        std::lock_guard lock(mutex);
        handler = panelSlot();
    }
    // A caller sees the same empty result for no handler as for a handler that returned nothing.
    return handler ? handler(panel) : std::nullopt;
}

std::optional<QStringList> runBundlePanel(const BundlePanel& panel) {
    BundlePanelHandler handler;
    {
        std::lock_guard lock(mutex);
        handler = bundlePanelSlot();
    }
    return handler ? handler(panel) : std::nullopt;
}

void setAlertHandler(AlertHandler handler) {
    std::lock_guard lock(mutex);
    // An empty handler brings the fallback back.
    alertSlot() = std::move(handler);
}

void setFilePanelHandler(FilePanelHandler handler) {
    std::lock_guard lock(mutex);
    panelSlot() = std::move(handler);
}

void setBundlePanelHandler(BundlePanelHandler handler) {
    std::lock_guard lock(mutex);
    bundlePanelSlot() = std::move(handler);
}

} // namespace mosaro::Dialogs
