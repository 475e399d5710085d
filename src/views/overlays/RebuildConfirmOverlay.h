#pragma once

// The rebuild-confirmation layer of the overlay stack: while its flag is
// set, a ConfirmDialog asking whether to rebuild the grid from the
// applications on disk; confirming runs the given action.

#include "views/overlays/PopupLayer.h"

#include <QtWidgets/QWidget>

#include <functional>

namespace mosaro {

class ConfirmDialog;

class RebuildConfirmOverlay : public PopupLayer {
    Q_OBJECT
public:
    RebuildConfirmOverlay(std::function<void()> onConfirm, QWidget* parent);

    bool showRebuildConfirm() const { return flag(); }
    void setShowRebuildConfirm(bool show) { setFlag(show); }
    ConfirmDialog* dialog() const;

protected:
    PopupBaseView* makePopup() override;

private:
    std::function<void()> onConfirm_;
};

} // namespace mosaro
