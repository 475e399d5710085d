#pragma once

// The rename layer of the overlay stack: one RenamePopupView while the
// rename flag is set and an item to rename is known. The item stays set
// after the popup closes, until the next request replaces it.

#include "model/MosaroNode.h"
#include "views/overlays/PopupLayer.h"

#include <QtWidgets/QWidget>

#include <functional>

namespace mosaro {

class RenamePopupView;

class RenameOverlay : public PopupLayer {
    Q_OBJECT
public:
    // onRename receives the accepted, trimmed title.
    RenameOverlay(std::function<void(const QString&)> onRename, QWidget* parent);

    bool showRenamePopup() const { return flag(); }
    void setShowRenamePopup(bool show) { setFlag(show); }
    const ItemPtr& itemToRename() const { return itemToRename_; }
    void setItemToRename(const ItemPtr& item);

    RenamePopupView* popup() const;

protected:
    bool canExist() const override { return itemToRename_ != nullptr; }
    PopupBaseView* makePopup() override;

private:
    std::function<void(const QString&)> onRename_;
    ItemPtr itemToRename_;
};

} // namespace mosaro
