/*
 * Supplies the popup layer with a popup holding a new PreferencesView, and hands that view the
 * action manager current at the time.
 */
#include "views/preferences/PreferencesOverlay.h"

#include "actions/ActionManager.h"
#include "model/MosaroState.h"
#include "views/overlays/PopupBaseView.h"
#include "views/preferences/PreferencesView.h"

namespace mosaro {

PreferencesOverlay::PreferencesOverlay(ActionManager* actionManager, QWidget* parent)
    : PopupLayer(parent), actionManager_(actionManager) {
    setObjectName(QStringLiteral("preferences_overlay"));
}

void PreferencesOverlay::setActionManager(ActionManager* actionManager) {
    actionManager_ = actionManager;
}

// Null without a popup, and also when its content is of another type.
PreferencesView* PreferencesOverlay::preferencesView() const {
    return currentPopup() ? qobject_cast<PreferencesView*>(currentPopup()->content()) : nullptr;
}

PopupBaseView* PreferencesOverlay::makePopup() {
    auto* popup = new PopupBaseView(this);
    // The close function is stored in the popup's own content, so it holds a guarded pointer and
    // does nothing once the popup is gone.
    QPointer<PopupBaseView> guard(popup);
    popup->setContent(new PreferencesView(
        [guard] {
            if (guard) {
                guard->setIsPresented(false);
            }
        },
        actionManager_));
    return popup;
}

} // namespace mosaro
