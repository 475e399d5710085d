/*
 * Lays out the two buttons and derives their enabled state from the database's readiness and the
 * presence of each callback. A click passes true to the owner's callback and changes no state
 * here.
 */
#include "views/toolbar/RightToolbarButtonsView.h"

#include "views/toolbar/ToolbarIconButton.h"

#include <QtWidgets/QHBoxLayout>

namespace mosaro {

RightToolbarButtonsView::RightToolbarButtonsView(Inputs inputs, QWidget* parent)
    : QWidget(parent), inputs_(std::move(inputs)) {
    ai_ = new ToolbarIconButton(QStringLiteral("sparkles"), QStringLiteral("ai_toolbar_tooltip"), this);
    add_ = new ToolbarIconButton(QStringLiteral("plus"), QStringLiteral("add_missing_applications"), this);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(2);
    row->addWidget(ai_, 0, Qt::AlignVCenter);
    row->addWidget(add_, 0, Qt::AlignVCenter);

    // The buttons only ever raise their flag; the panel and popup close themselves.
    connect(ai_, &QAbstractButton::clicked, this, [this] {
        if (inputs_.setShowAICommandPanel) {
            inputs_.setShowAICommandPanel(true);
        }
    });
    connect(add_, &QAbstractButton::clicked, this, [this] {
        if (inputs_.setShowMissingAppsPopup) {
            inputs_.setShowMissingAppsPopup(true);
        }
    });
    // Without a database there is nothing to listen to, and both buttons stay disabled.
    if (inputs_.database) {
        connect(inputs_.database, &MosaroState::isReadyChanged, this,
                &RightToolbarButtonsView::updateEnabled);
    }
    // The signal only covers later changes, so the starting state is set here, once both buttons
    // exist.
    updateEnabled();
}

void RightToolbarButtonsView::updateEnabled() {
    // The guarded pointer turns null once the database is destroyed, which counts as not ready.
    const bool ready = inputs_.database && inputs_.database->isReady();
    ai_->setEnabled(ready && bool(inputs_.setShowAICommandPanel));
    add_->setEnabled(ready && bool(inputs_.setShowMissingAppsPopup));
}

} // namespace mosaro
