#include "shell/DragHandleView.h"

#include "settings/MosaroLogger.h"
#include "shell/KeyableWindow.h"
#include "shell/WindowDragEndTime.h"

#include <QCoreApplication>
#include <QMouseEvent>
#include <QWindow>

#include <cmath>

namespace mosaro {

DragHandleView::DragHandleView(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("mosaro_drag_handle_view"));
    performWindowDrag = [](QWindow& window) {
        if (!window.startSystemMove()) {
            qCDebug(MosaroLogger::ui(), "Window drag: the platform cannot move the window");
        }
    };
    setupEventMonitor();
}

// The application's filter list drops this object when it is destroyed.
DragHandleView::~DragHandleView() = default;

void DragHandleView::setupEventMonitor() {
    QCoreApplication::instance()->installEventFilter(this);
}

bool DragHandleView::eventFilter(QObject* watched, QEvent* event) {
    // A mouse event passes the application's filters once for its window and
    // again for each widget it is handed to; only the window's pass counts,
    // so swallowing it keeps it from every widget.
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseMove:
    case QEvent::MouseButtonRelease:
        break;
    default:
        return false;
    }
    if (!watched->isWindowType()) {
        return false;
    }
    return handleMouseEvent(*static_cast<QWindow*>(watched), *static_cast<QMouseEvent*>(event));
}

bool DragHandleView::handleMouseEvent(QWindow& window, const QMouseEvent& event) {
    // A hidden handle is as good as gone; events of other windows are not ours.
    if (!isVisible() || this->window()->windowHandle() != &window) {
        return false;
    }
    const QPointF p = event.position();
    const bool inside = [&] {
        const QPointF q = mapFrom(this->window(), p);
        return q.x() >= 0 && q.y() >= 0 && q.x() < width() && q.y() < height();
    }();

    switch (event.type()) {
    case QEvent::MouseButtonPress:
        if (event.button() != Qt::LeftButton) {
            return false;
        }
        // A press outside disarms too, in case a release never arrived.
        initialMouseDown_ = inside && !isNearEdge(p) ? std::optional<QPointF>(p) : std::nullopt;
        hasDragged_ = false;
        return false;
    case QEvent::MouseMove:
        if (!inside || !(event.buttons() & Qt::LeftButton) || !initialMouseDown_ || hasDragged_) {
            return false;
        }
        if (std::hypot(p.x() - initialMouseDown_->x(), p.y() - initialMouseDown_->y()) <= dragThreshold) {
            return false;
        }
        hasDragged_ = true;
        if (performWindowDrag) {
            performWindowDrag(window);
        }
        return true;
    case QEvent::MouseButtonRelease:
        if (event.button() != Qt::LeftButton) {
            return false;
        }
        // Wherever the pointer is now: the window may have stopped against a
        // screen edge and left the pointer outside the strip.
        if (hasDragged_) {
            setLastWindowDragEndTime(Dispatch::clock().now());
        }
        hasDragged_ = false;
        initialMouseDown_.reset();
        return false;
    default:
        return false;
    }
}

bool DragHandleView::isNearEdge(const QPointF& point) const {
    const auto* grid = qobject_cast<const KeyableWindow*>(window());
    if (!grid) {
        return false;
    }
    return point.x() <= edgeMargin || point.x() >= grid->width() - edgeMargin || point.y() <= edgeMargin ||
           point.y() >= grid->height() - edgeMargin;
}

} // namespace mosaro
