/*
 * Holds up to two edge strips and one saved scroll offset for a swipe, and paints the strips on
 * demand. Showing feedback has no effect until ensureOverlays has created the strips, and
 * restoreTransform does nothing unless rememberTransform saved an offset first. Changes to a strip
 * only request an update of the view; the drawing itself happens in paint.
 */
#include "views/grid/SwipeFeedbackRenderer.h"

#include "views/grid/CollectionView.h"

#include <QPainter>
#include <QPainterPath>

namespace mosaro {
namespace {

QColor systemOrange(double alpha) {
    QColor c(255, 149, 0);
    c.setAlphaF(float(alpha));
    return c;
}

QColor white(double alpha) {
    return QColor::fromRgbF(1, 1, 1, float(alpha));
}

} // namespace

void SwipeFeedbackRenderer::repaint() const {
    if (collectionView) {
        collectionView->update();
    }
}

void SwipeFeedbackRenderer::removeOverlays() {
    leftFeedbackOverlay.reset();
    rightFeedbackOverlay.reset();
    repaint();
}

void SwipeFeedbackRenderer::restoreTransform(bool animated) {
    if (!collectionView || !originalTransform) {
        return;
    }
    if (animated) {
        collectionView->animateContentOffsetX(*originalTransform, restoreMilliseconds);
    } else {
        collectionView->setContentOffsetX(*originalTransform);
    }
    // Forgetting the offset makes a repeated restore harmless and lets the next swipe save its
    // own.
    originalTransform.reset();
}

void SwipeFeedbackRenderer::ensureOverlays() {
    if (!collectionView) {
        return;
    }
    // An existing strip keeps its state; a new one starts at opacity 0, which paint skips.
    if (!leftFeedbackOverlay) {
        leftFeedbackOverlay = Overlay{0, white(0.1), true};
    }
    if (!rightFeedbackOverlay) {
        rightFeedbackOverlay = Overlay{0, white(0.1), false};
    }
}

void SwipeFeedbackRenderer::show(std::optional<Overlay>& overlay, bool allowed, double progress) {
    if (!overlay) {
        return;
    }
    overlay->opacity = 0.8 * progress;
    // The two alphas multiply: an allowed swipe at progress 0.5 paints white at 0.4 * 0.1 = 0.04,
    // and at 1 it jumps to 0.8 * 0.3 = 0.24.
    overlay->background = allowed ? white(progress >= 1 ? 0.3 : 0.1) : systemOrange(0.4);
    repaint();
}

void SwipeFeedbackRenderer::showLeftFeedback(bool allowed, double progress) {
    show(leftFeedbackOverlay, allowed, progress);
}

void SwipeFeedbackRenderer::showRightFeedback(bool allowed, double progress) {
    show(rightFeedbackOverlay, allowed, progress);
}

void SwipeFeedbackRenderer::rememberTransform() {
    // The first saved offset wins, so later calls in the same swipe cannot replace it.
    if (collectionView && !originalTransform) {
        // Where the page rests, even while it is still animating back there.
        originalTransform = collectionView->contentOffsetTarget();
    }
}

void SwipeFeedbackRenderer::paint(QPainter& painter, const QRectF& bounds) const {
    auto draw = [&](const Overlay& overlay, const QRectF& strip) {
        if (overlay.opacity <= 0) {
            return;
        }
        // Rounded (radius 8) only on the side that faces the page.
        QPainterPath path;
        path.addRoundedRect(strip, 8, 8);
        QPainterPath square;
        // Covers all but the 8 units on the rounded side: a left strip from 0 to 20 gets a square
        // from 0 to 12, which fills its outer corners.
        square.addRect(overlay.roundedOnRight ? strip.adjusted(0, 0, -8, 0) : strip.adjusted(8, 0, 0, 0));
        painter.save();
        painter.setOpacity(overlay.opacity);
        painter.setPen(Qt::NoPen);
        painter.setBrush(overlay.background);
        // Uniting the shapes fills them once; drawn separately, the translucent colour would be
        // doubled where they overlap.
        painter.drawPath(path.united(square));
        painter.restore();
    };
    if (leftFeedbackOverlay) {
        draw(*leftFeedbackOverlay, QRectF(bounds.left(), bounds.top(), stripWidth, bounds.height()));
    }
    if (rightFeedbackOverlay) {
        draw(*rightFeedbackOverlay,
             QRectF(bounds.right() - stripWidth, bounds.top(), stripWidth, bounds.height()));
    }
}

} // namespace mosaro
