#pragma once

// The collection view of a grid page. Outside edit mode a click on empty
// space asks the window to hide ("HideAppFromEmptyClick") instead of
// clearing the selection; in edit mode a right click on empty space goes to
// the page; a horizontal click-and-drag on the page turns it like a trackpad
// swipe, with rubber-band feedback. Wheel and key events go on to the parent.

#include "views/grid/CollectionView.h"
#include "views/grid/SwipeFeedbackRenderer.h"

#include <QPointer>
#include <QtWidgets/QWidget>

#include <functional>

namespace mosaro {

class SwipeGestureHandler;

class PassthroughCollectionView : public CollectionView {
    Q_OBJECT
public:
    enum class PanPhase { began, changed, ended, cancelled };

    static constexpr double swipeThreshold = 20;
    static constexpr double minimumDragDistance = 10;

    explicit PassthroughCollectionView(QWidget* parent = nullptr);

    QPointer<SwipeGestureHandler> swipeHandler;
    bool isEditMode = false;
    bool isInSearchMode = false;
    bool isSwipeEnabled = true;
    // A right click on empty space in edit mode (global position).
    std::function<void(QPoint)> onEmptyAreaRightClick;
    QPointF dragStartPoint;
    bool isDraggingForSwipe = false;
    bool canSwipeLeft = true;  // a next page exists
    bool canSwipeRight = true; // a previous page exists
    bool isCurrentlyDragging = false;
    SwipeFeedbackRenderer& feedbackRenderer() { return feedbackRenderer_; }

    // The click-and-drag page swipe; translation counts from where the pan began.
    void handlePanGesture(PanPhase phase, QPointF location, QPointF translation);

    void handleMousePress(QMouseEvent* event) override;
    void handleMouseDrag(QMouseEvent* event) override;
    void handleMouseRelease(QMouseEvent* event) override;
    void handleRightMousePress(QMouseEvent* event) override;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void paintOverlay(QPainter& painter) override;
    // An item drag takes the pointer: the pan stops without turning.
    void dragSessionWillBegin() override;

private:
    bool panAllowed() const { return !isEditMode && !isInSearchMode && isSwipeEnabled; }
    void endSwipeWithoutTurn();

    SwipeFeedbackRenderer feedbackRenderer_;
    // The pan recogniser: armed by a left press, running after the first move.
    bool panArmed_ = false;
    bool panRunning_ = false;
    bool panPassedStart_ = false;
    QPointF panPressPoint_;
};

} // namespace mosaro
