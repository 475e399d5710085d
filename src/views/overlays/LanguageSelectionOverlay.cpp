/*
 * Supplies PopupLayer with a LanguageSelectionView bound to the shared LanguageManager, and
 * returns the current popup under its real type; the static cast holds because makePopup builds
 * nothing else.
 */
#include "views/overlays/LanguageSelectionOverlay.h"

#include "settings/LanguageSelectionView.h"

namespace mosaro {

LanguageSelectionOverlay::LanguageSelectionOverlay(QWidget* parent) : PopupLayer(parent) {
    setObjectName(QStringLiteral("language_selection_overlay"));
}

LanguageSelectionView* LanguageSelectionOverlay::picker() const {
    return static_cast<LanguageSelectionView*>(currentPopup());
}

PopupBaseView* LanguageSelectionOverlay::makePopup() {
    return new LanguageSelectionView(this, LanguageManager::shared());
}

} // namespace mosaro
