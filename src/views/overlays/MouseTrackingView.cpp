#include "views/overlays/MouseTrackingView.h"

#include "platform/AppActivation.h"
#include "platform/Dispatch.h"

#include <QEnterEvent>
#include <QMouseEvent>

namespace mosaro {

MouseTrackingView::MouseTrackingView(MouseTrackingViewModel* viewModel, double threshold, QWidget* parent)
    : QWidget(parent), viewModel_(viewModel), threshold_(threshold) {
    setObjectName(QStringLiteral("mouse_tracking_view"));
    // Clicks reach what lies beneath; the pointer is followed through the window.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::NoFocus);
    if (parent) {
        setGeometry(parent->rect());
        parent->installEventFilter(this);
    }
}

void MouseTrackingView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    attachToWindow();
}

void MouseTrackingView::attachToWindow() {
    QWindow* handle = window()->windowHandle();
    if (handle == window_) {
        return;
    }
    if (window_) {
        window_->removeEventFilter(this);
    }
    window_ = handle;
    if (window_) {
        window_->installEventFilter(this);
    }
}

bool MouseTrackingView::eventFilter(QObject* watched, QEvent* event) {
    if (watched == parentWidget() && event->type() == QEvent::Resize) {
        setGeometry(parentWidget()->rect());
        return false;
    }
    if (watched != window_ || !isVisible() || !AppActivation::shared()->isActive()) {
        return false;
    }
    switch (event->type()) {
    case QEvent::MouseMove: {
        // Moves with a button held are drags, not pointer movement.
        const auto* move = static_cast<QMouseEvent*>(event);
        if (move->buttons() == Qt::NoButton) {
            updateMouseNearTop(move->position().y(), window_->height());
        }
        break;
    }
    case QEvent::Enter:
        updateMouseNearTop(static_cast<QEnterEvent*>(event)->position().y(), window_->height());
        break;
    case QEvent::Leave:
        // Leaving always says so, whatever the model holds.
        setNearTopLater(false);
        break;
    default:
        break;
    }
    return false;
}

void MouseTrackingView::updateMouseNearTop(double y, double windowHeight) {
    if (!viewModel_ || windowHeight <= 0) {
        return;
    }
    const bool near = y <= threshold_;
    // Movement within one zone publishes nothing. A change still on its way
    // counts as made: two moves before the main queue runs must not leave
    // the first one's answer behind.
    if (near != pending_.value_or(viewModel_->isMouseNearTop())) {
        setNearTopLater(near);
    }
}

void MouseTrackingView::setNearTopLater(bool near) {
    pending_ = near;
    const quint64 ticket = ++ticket_;
    QPointer<MouseTrackingView> self(this);
    MainQueue::async([self, model = viewModel_, near, ticket] {
        if (self && self->ticket_ == ticket) {
            self->pending_.reset();
        }
        if (model) {
            model->setIsMouseNearTop(near);
        }
    });
}

} // namespace mosaro
