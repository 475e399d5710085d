/*
 * Stacks the toast layer over the root view in one widget. The toast manager is created first
 * because both views take it, and the delegate gets the state once the root view exists.
 */
#include "shell/GridContentHost.h"

#include "shell/AppDelegate.h"
#include "views/main/ContentView.h"
#include "views/overlays/ToastManager.h"
#include "views/overlays/ToastView.h"

namespace mosaro {

GridContentHost::GridContentHost(AppDelegate& delegate, QWidget* parent, KeyEventMonitor* keyMonitor)
    : QWidget(parent), toasts_(new ToastManager(this)), content_(new ContentView(toasts_, this, keyMonitor)),
      toastView_(new ToastContainerView(toasts_, this)) {
    setObjectName(QStringLiteral("mosaro_grid_content"));
    setAutoFillBackground(true);
    setFocusPolicy(Qt::StrongFocus);
    // Focus given to the host lands on the root view.
    setFocusProxy(content_);
    toastView_->raise();
    delegate.setAppState(content_->appState());
}

void GridContentHost::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    content_->setGeometry(rect());
    toastView_->raise();
}

} // namespace mosaro
