#pragma once

// The missing-applications layer of the overlay stack: one new
// MissingAppsPopupView while its flag is set, with the grid state and the
// grid screen's add action.

#include "views/overlays/MissingAppsPopupView.h"
#include "views/overlays/PopupLayer.h"

#include <QtWidgets/QWidget>

namespace mosaro {

class MissingAppsOverlay : public PopupLayer {
    Q_OBJECT
public:
    MissingAppsOverlay(QPointer<MosaroState> database, MissingAppsPopupView::AddAction onAddSelected,
                       QWidget* parent);

    bool showMissingAppsPopup() const { return flag(); }
    void setShowMissingAppsPopup(bool show) { setFlag(show); }

    MissingAppsPopupView* popup() const;

protected:
    PopupBaseView* makePopup() override;

private:
    QPointer<MosaroState> database_;
    MissingAppsPopupView::AddAction onAddSelected_;
};

} // namespace mosaro
