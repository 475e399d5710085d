#pragma once

// Associated data in the user's Containers folder did not move for lack of
// Full Disk Access: explains how to grant it, opens the settings or shows
// the launcher's own bundle, and lists what failed so far.

#include "uninstall/UninstallFlow.h"
#include "uninstall/UninstallPopupFrame.h"

namespace mosaro {

class FullDiskAccessPopup : public UninstallPopupFrame {
    Q_OBJECT
public:
    static constexpr int cardWidth = 480;
    FullDiskAccessPopup(QWidget* parent, const FullDiskAccessRequest& request,
                        std::function<void()> onConfirm, std::function<void()> onReveal,
                        std::function<void()> onCancel);

    // The launcher's name in the steps: the main bundle's "CFBundleName", else "Mosaro".
    static QString appName();
};

} // namespace mosaro
