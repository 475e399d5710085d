#pragma once

// The preferences layer of the overlay stack: while its flag is set, one
// new PreferencesView in the popup frame (dimmed backdrop; a click on it,
// Escape or the close button closes the panel and clears the flag).

#include "views/overlays/PopupLayer.h"

#include <QPointer>
#include <QtWidgets/QWidget>

namespace mosaro {

class ActionManager;
class PreferencesView;

class PreferencesOverlay : public PopupLayer {
    Q_OBJECT
public:
    PreferencesOverlay(ActionManager* actionManager, QWidget* parent);

    bool showPreferences() const { return flag(); }
    void setShowPreferences(bool show) { setFlag(show); }
    void setActionManager(ActionManager* actionManager);

    // The panel while the layer exists.
    PreferencesView* preferencesView() const;

protected:
    PopupBaseView* makePopup() override;

private:
    QPointer<ActionManager> actionManager_;
};

} // namespace mosaro
