/*
 * Supplies PopupLayer with a ConfirmDialog at each opening and passes it the stored action, which
 * stays here for the next one.
 */
#include "views/overlays/RebuildConfirmOverlay.h"

#include "views/overlays/ConfirmDialog.h"

namespace mosaro {

RebuildConfirmOverlay::RebuildConfirmOverlay(std::function<void()> onConfirm, QWidget* parent)
    : PopupLayer(parent), onConfirm_(std::move(onConfirm)) {
    setObjectName(QStringLiteral("rebuild_confirm_overlay"));
}

ConfirmDialog* RebuildConfirmOverlay::dialog() const {
    // The cast holds because makePopup() builds nothing but a ConfirmDialog; the result is null
    // while the layer is closed.
    return static_cast<ConfirmDialog*>(currentPopup());
}

PopupBaseView* RebuildConfirmOverlay::makePopup() {
    return new ConfirmDialog(this,
                             {QStringLiteral("confirm_rebuild"), QStringLiteral("confirm_rebuild_message"),
                              QStringLiteral("rebuild"), QStringLiteral("cancel")},
                             ConfirmDialog::ButtonRole::destructive, onConfirm_);
}

} // namespace mosaro
