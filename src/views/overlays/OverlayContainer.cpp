#include "views/overlays/OverlayContainer.h"

#include "views/overlays/GroupOverlay.h"
#include "views/overlays/MissingAppsOverlay.h"
#include "views/overlays/RenameOverlay.h"

namespace mosaro {

OverlayContainer::OverlayContainer(Inputs inputs, QWidget* parent)
    : QWidget(parent), inputs_(std::move(inputs)) {
    setObjectName(QStringLiteral("overlay_container"));
    missingApps_ = new MissingAppsOverlay(inputs_.database, inputs_.handleAddSelectedApps, this);
    rename_ = new RenameOverlay(
        [this](const QString& name) {
            if (rename_->itemToRename() && inputs_.performRename) {
                inputs_.performRename(rename_->itemToRename(), name);
            }
        },
        this);
    connect(missingApps_, &PopupLayer::flagCleared, this, &OverlayContainer::missingAppsPopupClosed);
    connect(rename_, &PopupLayer::flagCleared, this, &OverlayContainer::renamePopupClosed);
    connect(missingApps_, &PopupLayer::layerChanged, this, &OverlayContainer::update);
    connect(rename_, &PopupLayer::layerChanged, this, &OverlayContainer::update);
    update();
}

void OverlayContainer::setOpenGroup(const GroupPtr& group) {
    if (group == openGroup_) {
        return;
    }
    openGroup_ = group;
    // A fresh layer for every opening, none while no group is open.
    // Closing may come from a click inside the layer: let that event finish first.
    if (group_) {
        group_->hide();
        group_->deleteLater();
        group_ = nullptr;
    }
    update();
}

void OverlayContainer::setSearchText(const QString& text) {
    searchText_ = text;
    if (group_) {
        group_->setSearchText(text);
    }
}

void OverlayContainer::setGroupContentScale(double scale) {
    groupContentScale_ = scale;
    if (group_) {
        group_->setContentScale(scale);
    }
}

void OverlayContainer::setGroupContentOpacity(double opacity) {
    groupContentOpacity_ = opacity;
    if (group_) {
        group_->setContentOpacity(opacity);
    }
}

bool OverlayContainer::hasLayers() const {
    return group_ != nullptr || missingApps_->currentPopup() || rename_->currentPopup();
}

void OverlayContainer::setRenameTarget(const ItemPtr& item) {
    rename_->setItemToRename(item);
}

void OverlayContainer::setShowRenamePopup(bool show) {
    rename_->setShowRenamePopup(show);
}

void OverlayContainer::setShowMissingAppsPopup(bool show) {
    missingApps_->setShowMissingAppsPopup(show);
}

void OverlayContainer::update() {
    if (openGroup_ && !group_) {
        GroupOverlay::Inputs in;
        in.openGroup = openGroup_;
        in.database = inputs_.database;
        in.closeGroupWithAnimation = inputs_.closeGroupWithAnimation;
        in.launchApp = inputs_.launchApp;
        in.handleRename = inputs_.handleRename;
        in.groupSwipeHandler = inputs_.groupSwipeHandler;
        in.searchText = searchText_;
        group_ = new GroupOverlay(std::move(in), this);
        group_->setContentScale(groupContentScale_);
        group_->setContentOpacity(groupContentOpacity_);
        group_->setGeometry(rect());
        group_->show();
    }
    // Later layers in front: the group, missing applications, rename.
    missingApps_->raise();
    rename_->raise();
    // Without a layer the grid beneath gets every click.
    setVisible(hasLayers());
    if (hasLayers()) {
        raise();
    }
}

void OverlayContainer::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    if (group_) {
        group_->setGeometry(rect());
    }
}

} // namespace mosaro
