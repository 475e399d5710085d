#pragma once

// The feedback of a page swipe: a strip at the page's left or right edge that
// brightens as the swipe nears its commit distance (orange where there is no
// page to go to), and the page's rubber-band displacement, which it can undo.

#include <QColor>
#include <QPointer>
#include <QtWidgets/QWidget>

#include <optional>

class QPainter;

namespace mosaro {

class CollectionView;

class SwipeFeedbackRenderer {
public:
    struct Overlay {
        double opacity = 0;
        QColor background;
        bool roundedOnRight = false; // the left strip rounds its inner corners
    };
    static constexpr double stripWidth = 20;
    static constexpr int restoreMilliseconds = 200;

    explicit SwipeFeedbackRenderer(CollectionView* view) : collectionView(view) {}

    void removeOverlays();
    void restoreTransform(bool animated);
    void ensureOverlays();
    void showLeftFeedback(bool allowed, double progress);
    void showRightFeedback(bool allowed, double progress);
    // Remembers the page's displacement before the first move of a swipe.
    void rememberTransform();
    // Draws the strips over the view's bounds.
    void paint(QPainter& painter, const QRectF& bounds) const;

    QPointer<CollectionView> collectionView;
    std::optional<Overlay> leftFeedbackOverlay;
    std::optional<Overlay> rightFeedbackOverlay;
    std::optional<double> originalTransform; // the displacement before the swipe

private:
    void show(std::optional<Overlay>& overlay, bool allowed, double progress);
    void repaint() const;
};

} // namespace mosaro
