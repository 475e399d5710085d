#pragma once

// The layer of the overlay stack that shows the uninstall popup the flow
// asks for, or nothing. Every change of the flow's presentation builds a new
// popup, so nothing ticked survives; a popup closed by Escape dismisses the
// flow's presentation.

#include "views/overlays/PopupLayer.h"

#include <QPointer>

namespace mosaro {

class UninstallFlow;

class UninstallPopupView : public PopupLayer {
    Q_OBJECT
public:
    UninstallPopupView(UninstallFlow* flow, QWidget* parent);

    UninstallFlow* flow() const { return flow_; }

protected:
    PopupBaseView* makePopup() override;

private:
    void follow();

    QPointer<UninstallFlow> flow_;
};

} // namespace mosaro
