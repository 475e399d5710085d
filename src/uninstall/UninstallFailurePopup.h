#pragma once

// What failed to move, one line per item with its reason.

#include "uninstall/UninstallFlow.h"
#include "uninstall/UninstallPopupFrame.h"

namespace mosaro {

class UninstallFailurePopup : public UninstallPopupFrame {
    Q_OBJECT
public:
    static constexpr int cardWidth = 520;
    UninstallFailurePopup(QWidget* parent, const UninstallFailureReport& report,
                          std::function<void()> onDismiss);
};

} // namespace mosaro
