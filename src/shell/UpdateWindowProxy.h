#pragma once

// What the launcher answers the updater. While the updater shows its own
// windows, the grid gets out of the way (ordered out at once, the menu bar
// given back in full-screen mode) and the launcher becomes a regular,
// frontmost application; when the update cycle ends it goes back to having no
// Dock icon. Found updates are reported to analytics. The updater never
// downloads or runs anything (it only reads its feed).

#include "platform/Updater.h"

#include <QPointer>
#include <QtWidgets/QWidget>

#include <functional>

namespace mosaro {

class UpdateWindowProxy : public UpdaterDelegate {
public:
    // gridWindow: the grid window, or none.
    explicit UpdateWindowProxy(std::function<QWidget*()> gridWindow);

    bool isShowingUpdateUI() const { return isShowingUpdateUI_; }

    void prepareForUpdateUI();
    void hideGridForUpdate();

    bool shouldPromptForPermissionToCheckForUpdates() override { return false; }
    bool supportsGentleScheduledUpdateReminders() override { return true; }
    bool standardUserDriverShouldHandleShowingScheduledUpdate(const UpdateItem&, bool) override {
        return true;
    }
    void didFindValidUpdate(const UpdateItem& item) override;
    void standardUserDriverWillHandleShowingUpdate(bool handleShowingUpdate, const UpdateItem& item) override;
    void standardUserDriverWillShowModalAlert() override;
    void standardUserDriverDidShowModalAlert() override {}
    void updaterWillFinishUpdateCycle(const QString& error) override;

private:
    std::function<QWidget*()> gridWindow_;
    bool isShowingUpdateUI_ = false;
};

} // namespace mosaro
