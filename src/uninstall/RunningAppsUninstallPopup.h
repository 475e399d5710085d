#pragma once

// Some chosen applications still run: lists them and offers to try again.
// It quits nothing itself.

#include "uninstall/UninstallFlow.h"
#include "uninstall/UninstallPopupFrame.h"

namespace mosaro {

class RunningAppsUninstallPopup : public UninstallPopupFrame {
    Q_OBJECT
public:
    static constexpr int cardWidth = 520;
    RunningAppsUninstallPopup(QWidget* parent, const RunningAppsUninstallRequest& request,
                              std::function<void()> onRetry, std::function<void()> onCancel);
};

} // namespace mosaro
