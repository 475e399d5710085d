#pragma once

// Applications or data that only an administrator may move to the Trash:
// lists them (the applications, or the data paths when there are no
// applications) and asks to go ahead.

#include "uninstall/UninstallFlow.h"
#include "uninstall/UninstallPopupFrame.h"

namespace mosaro {

class PrivilegedUninstallPopup : public UninstallPopupFrame {
    Q_OBJECT
public:
    static constexpr int cardWidth = 520;
    PrivilegedUninstallPopup(QWidget* parent, const PrivilegedUninstallRequest& request,
                             std::function<void()> onConfirm, std::function<void()> onCancel);
};

} // namespace mosaro
