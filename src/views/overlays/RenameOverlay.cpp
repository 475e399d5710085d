/*
 * Ties the popup's existence to an item as well as the flag, and replaces an open popup when the
 * item changes.
 */
#include "views/overlays/RenameOverlay.h"

#include "views/overlays/RenamePopupView.h"

namespace mosaro {

RenameOverlay::RenameOverlay(std::function<void(const QString&)> onRename, QWidget* parent)
    : PopupLayer(parent), onRename_(std::move(onRename)) {
    setObjectName(QStringLiteral("rename_overlay"));
}

// A null item closes an open popup but leaves the flag set, so the next item opens one straight
// away.
void RenameOverlay::setItemToRename(const ItemPtr& item) {
    if (item == itemToRename_) {
        return;
    }
    itemToRename_ = item;
    // Another item while open: a fresh popup for it.
    rebuild();
}

RenamePopupView* RenameOverlay::popup() const {
    return static_cast<RenamePopupView*>(currentPopup());
}

PopupBaseView* RenameOverlay::makePopup() {
    return new RenamePopupView(this, itemToRename_, onRename_);
}

} // namespace mosaro
