/*
 * Clears the grid away when the updater is about to show a window or an alert, and restores the
 * accessory policy when its cycle ends. An update window goes through prepareForUpdateUI, which
 * also changes the activation policy; a modal alert only hides the grid. The end of the cycle does
 * not show the grid again.
 */
#include "shell/UpdateWindowProxy.h"

#include "platform/AppActivation.h"
#include "platform/Dispatch.h"
#include "settings/Configuration.h"
#include "shell/AnalyticsService.h"

namespace mosaro {

UpdateWindowProxy::UpdateWindowProxy(std::function<QWidget*()> gridWindow)
    : gridWindow_(std::move(gridWindow)) {}

void UpdateWindowProxy::didFindValidUpdate(const UpdateItem& item) {
    // Only the string goes into the queued block, which therefore does not depend on how long item
    // lives.
    const QString version = item.displayVersionString;
    MainQueue::async([version] {
        AnalyticsService::shared().captureEvent(QStringLiteral("mosaromac_update_available"),
                                                {{QStringLiteral("new_version"), version}});
    });
}

void UpdateWindowProxy::standardUserDriverWillHandleShowingUpdate(bool, const UpdateItem&) {
    prepareForUpdateUI();
}

void UpdateWindowProxy::standardUserDriverWillShowModalAlert() {
    hideGridForUpdate();
}

void UpdateWindowProxy::updaterWillFinishUpdateCycle(const QString&) {
    isShowingUpdateUI_ = false;
    AppActivation::shared()->setActivationPolicy(ActivationPolicy::accessory);
}

void UpdateWindowProxy::prepareForUpdateUI() {
    isShowingUpdateUI_ = true;
    QWidget* window = gridWindow_ ? gridWindow_() : nullptr;
    // Must be read before hideGridForUpdate, after which it would be false even for a grid that
    // was open.
    const bool wasVisible = window && window->isVisible();
    hideGridForUpdate();
    const auto activation = AppActivation::shared();
    activation->setActivationPolicy(ActivationPolicy::regular);
    if (!wasVisible) {
        activation->activateIgnoringOtherApps();
    }
}

void UpdateWindowProxy::hideGridForUpdate() {
    if (QWidget* window = gridWindow_ ? gridWindow_() : nullptr) {
        // Ordered out as it is: no fade, no event, no change of the shell's state.
        window->hide();
    }
    if (Configuration::shared().windowMode() == WindowMode::fullScreen) {
        AppActivation::shared()->setMenuBarInsetAndAlpha(0.0, 1.0, 0.005);
    }
}

} // namespace mosaro
