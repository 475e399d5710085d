#include "views/overlays/OverlayContainer.h"

#include "views/overlays/GroupOverlay.h"

namespace mosaro {

OverlayContainer::OverlayContainer(Inputs inputs, QWidget* parent)
    : QWidget(parent), inputs_(std::move(inputs)) {
    setObjectName(QStringLiteral("overlay_container"));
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

bool OverlayContainer::hasLayers() const {
    return group_ != nullptr;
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
        group_->setGeometry(rect());
        group_->show();
    }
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
