#include "shell/GridContentHost.h"

#include "model/MosaroState.h"
#include "platform/NotificationCenter.h"
#include "shell/AppDelegate.h"
#include "views/main/GridListWindow.h"

#include <QtWidgets/QVBoxLayout>

namespace mosaro {

GridContentHost::GridContentHost(AppDelegate& delegate, QWidget* parent)
    : QWidget(parent), grid_(new GridListWindow(this)) {
    setObjectName(QStringLiteral("mosaro_grid_content"));
    setAutoFillBackground(true);
    setFocusPolicy(Qt::StrongFocus);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(grid_);
    delegate.setAppState(grid_->state());
    if (MosaroState* state = grid_->state()) {
        connect(state, &MosaroState::stateChanged, this, &GridContentHost::postPreventHiding);
    }
}

void GridContentHost::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (!shown_) {
        shown_ = true;
        postPreventHiding();
    }
}

void GridContentHost::postPreventHiding() {
    const MosaroState* state = grid_->state();
    const bool notFound = state && state->state() == MosaroState::State::databaseNotFound;
    NotificationCenter::defaultCenter().post(QStringLiteral("ShouldPreventHiding"), notFound);
}

} // namespace mosaro
