/*
 * Recognises a page swipe in the raw mouse events and filters the clicks that reach the collection
 * view. The event overrides drive a small pan recogniser, whose phases go through
 * handlePanGesture() to the feedback renderer, the content offset and finally the swipe handler's
 * callbacks. isCurrentlyDragging links both halves: a swipe or a drag sets it, and
 * handleMouseRelease() reads it so that the end of a drag is not taken for a click on empty space.
 */
#include "views/grid/PassthroughCollectionView.h"

#include "platform/Dispatch.h"
#include "platform/NotificationCenter.h"
#include "shell/SwipeGestureHandler.h"

#include <QMouseEvent>
#include <QPainter>

#include <cmath>

namespace mosaro {

PassthroughCollectionView::PassthroughCollectionView(QWidget* parent)
    : CollectionView(parent), feedbackRenderer_(this) {}

// ---------------------------------------------------------------- the pan

void PassthroughCollectionView::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        panArmed_ = true;
        panRunning_ = false;
        panPressPoint_ = event->position();
    }
    CollectionView::mousePressEvent(event);
}

void PassthroughCollectionView::mouseMoveEvent(QMouseEvent* event) {
    if (panArmed_ && (event->buttons() & Qt::LeftButton)) {
        const QPointF translation = event->position() - panPressPoint_;
        // The first real movement sends began with the press point, and the same event then goes
        // on as changed, so no distance is lost.
        if (!panRunning_ && !translation.isNull()) {
            panRunning_ = true;
            handlePanGesture(PanPhase::began, panPressPoint_, translation);
        }
        if (panRunning_) {
            handlePanGesture(PanPhase::changed, event->position(), translation);
        }
    }
    CollectionView::mouseMoveEvent(event);
}

void PassthroughCollectionView::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        const bool running = panRunning_;
        // Cleared before the phase is handled, because the end of a swipe may run the page's
        // callback, which then finds no pan in progress.
        panArmed_ = panRunning_ = false;
        if (running) {
            handlePanGesture(PanPhase::ended, event->position(), event->position() - panPressPoint_);
        }
    }
    CollectionView::mouseReleaseEvent(event);
}

void PassthroughCollectionView::handlePanGesture(PanPhase phase, QPointF location, QPointF translation) {
    if (!panAllowed()) {
        return;
    }
    const double tx = translation.x();
    const double ty = translation.y();
    SwipeFeedbackRenderer& renderer = feedbackRenderer_;
    switch (phase) {
    case PanPhase::began:
        // Whether it starts on an item or on empty space, a pan becomes a
        // swipe only past the 10-point horizontal start.
        dragStartPoint = location;
        isDraggingForSwipe = false;
        renderer.removeOverlays();
        return;
    case PanPhase::changed: {
        if (!isDraggingForSwipe) {
            // Both tests must hold: 12 across and 5 down starts a swipe, 12 across and 15 down
            // does not, and exactly 10 across is not yet enough.
            if (std::abs(tx) > minimumDragDistance && std::abs(tx) > std::abs(ty)) {
                isDraggingForSwipe = true;
                isCurrentlyDragging = true;
            } else {
                return;
            }
        } else if (std::abs(ty) > std::abs(tx)) {
            // A swipe that becomes mostly vertical is suspended with its offset left as it is; a
            // later move that passes the start test resumes it.
            isDraggingForSwipe = false;
            return;
        }
        const bool allowed = (tx > 0 && canSwipeRight) || (tx <= 0 && canSwipeLeft);
        // The content follows at 0.3 of the pointer's way, and at 0.3 of that again where there is
        // no page to turn to. A 30-point drag shifts it by 9 points with progress 1, or by 2.7
        // points with progress 9 / 20 = 0.45.
        double displacement = 0.3 * tx;
        double progress = std::min(1.0, std::abs(tx) / swipeThreshold);
        if (!allowed) {
            const double damped = 0.3 * tx;
            progress = std::min(1.0, std::abs(damped) / swipeThreshold);
            displacement = 0.3 * damped;
        }
        // Both overlays must exist from here on, as the one on the unused side is dereferenced
        // below to hide it.
        if (!renderer.leftFeedbackOverlay || !renderer.rightFeedbackOverlay) {
            renderer.ensureOverlays();
        }
        if (tx > 0) {
            renderer.showLeftFeedback(canSwipeRight, progress);
            renderer.rightFeedbackOverlay->opacity = 0;
        } else {
            renderer.showRightFeedback(canSwipeLeft, progress);
            renderer.leftFeedbackOverlay->opacity = 0;
        }
        renderer.rememberTransform();
        setContentOffsetX(displacement);
        return;
    }
    case PanPhase::ended: {
        // This covers a pan that never became a swipe and also a suspended one, whose shifted
        // content has to go back.
        if (!isDraggingForSwipe) {
            renderer.removeOverlays();
            renderer.restoreTransform(true);
            return;
        }
        const bool turnsRight = tx > 0 && canSwipeRight;
        const bool turnsLeft = tx < 0 && canSwipeLeft;
        // Decided by the distance at release alone, however far the pointer went before: 21 points
        // turn the page, exactly 20 spring back.
        if (std::abs(tx) > swipeThreshold && (turnsRight || turnsLeft)) {
            if (swipeHandler) {
                // Copied out of the handler, so that the function stays alive even if running it
                // replaces the handler's callbacks.
                auto callback = turnsRight ? swipeHandler->onSwipeRight : swipeHandler->onSwipeLeft;
                if (callback) {
                    callback();
                }
            }
            isDraggingForSwipe = false;
            renderer.removeOverlays();
            // Turning replaces this page; should it stay (nothing turned it), put it back.
            QPointer<PassthroughCollectionView> self(this);
            MainQueue::asyncAfter(0.1, [self] {
                if (self) {
                    self->feedbackRenderer_.restoreTransform(true);
                }
            });
            return;
        }
        endSwipeWithoutTurn();
        return;
    }
    case PanPhase::cancelled:
        endSwipeWithoutTurn();
        return;
    }
}

void PassthroughCollectionView::dragSessionWillBegin() {
    const bool running = panRunning_;
    panArmed_ = panRunning_ = false;
    // A pan that was armed but not running never sent began, so there is nothing to cancel.
    if (running) {
        handlePanGesture(PanPhase::cancelled, QPointF(), QPointF());
    }
    isCurrentlyDragging = false;
}

void PassthroughCollectionView::endSwipeWithoutTurn() {
    isDraggingForSwipe = false;
    feedbackRenderer_.removeOverlays();
    feedbackRenderer_.restoreTransform(true);
}

// ---------------------------------------------------------------- clicks

void PassthroughCollectionView::handleMousePress(QMouseEvent* event) {
    isCurrentlyDragging = false;
    if (isEditMode || indexAt(event->position())) {
        CollectionView::handleMousePress(event);
    }
    // Outside edit mode a press on empty space neither deselects nor starts a rubber band.
}

void PassthroughCollectionView::handleMouseDrag(QMouseEvent* event) {
    isCurrentlyDragging = true;
    CollectionView::handleMouseDrag(event);
}

void PassthroughCollectionView::handleMouseRelease(QMouseEvent* event) {
    if (isEditMode) {
        CollectionView::handleMouseRelease(event);
        return;
    }
    if (indexAt(event->position())) {
        CollectionView::handleMouseRelease(event);
        isCurrentlyDragging = false;
        return;
    }
    CollectionView::handleMouseRelease(event);
    // Tested before it is reset below: the press cleared the flag and a drag or swipe since then
    // has set it, so a plain click alone asks for hiding.
    if (!isCurrentlyDragging) {
        NotificationCenter::defaultCenter().post(QStringLiteral("HideAppFromEmptyClick"));
    }
    isCurrentlyDragging = false;
}

void PassthroughCollectionView::handleRightMousePress(QMouseEvent* event) {
    if (!isEditMode) {
        CollectionView::handleRightMousePress(event);
        return;
    }
    if (const auto index = indexAt(event->position())) {
        // With a selection, a right click on an item outside it is dropped, so the menu never
        // opens for an item it would not act on.
        if (selectionIndexes().empty() || selectionIndexes().count(*index)) {
            CollectionView::handleRightMousePress(event);
        }
        return;
    }
    if (onEmptyAreaRightClick) {
        onEmptyAreaRightClick(event->globalPosition().toPoint());
    }
}

void PassthroughCollectionView::wheelEvent(QWheelEvent* event) {
    event->ignore();
}

void PassthroughCollectionView::keyPressEvent(QKeyEvent* event) {
    event->ignore();
}

void PassthroughCollectionView::paintOverlay(QPainter& painter) {
    feedbackRenderer_.paint(painter, QRectF(rect()));
}

} // namespace mosaro
