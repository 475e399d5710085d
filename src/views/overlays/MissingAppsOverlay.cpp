/*
 * Keeps the grid state and the add action and gives both to the MissingAppsPopupView it builds
 * when PopupLayer asks for a popup. The state is held by QPointer, which reads as null once the
 * object is destroyed.
 */
#include "views/overlays/MissingAppsOverlay.h"

namespace mosaro {

MissingAppsOverlay::MissingAppsOverlay(QPointer<MosaroState> database,
                                       MissingAppsPopupView::AddAction onAddSelected, QWidget* parent)
    : PopupLayer(parent), database_(std::move(database)), onAddSelected_(std::move(onAddSelected)) {
    setObjectName(QStringLiteral("missing_apps_overlay"));
}

MissingAppsPopupView* MissingAppsOverlay::popup() const {
    return static_cast<MissingAppsPopupView*>(currentPopup());
}

PopupBaseView* MissingAppsOverlay::makePopup() {
    // Six flexible columns, at least 10 points wide, 10 points apart.
    return new MissingAppsPopupView(this, database_, onAddSelected_,
                                    MissingAppsPopupView::Columns{6, 10, 10});
}

} // namespace mosaro
