#pragma once

// The transparent part of the window drag handle. While it exists it
// watches every left-button press, drag and release that reaches the
// application: a press inside its rectangle (whatever widget is drawn over
// it) and away from a grid window's edges arms it, and dragging the pointer
// more than 3 points from there starts the platform's window move. The
// release that ends such a drag is noted in lastWindowDragEndTime.

#include <QtWidgets/QWidget>

#include <functional>
#include <optional>

class QMouseEvent;
class QWindow;

namespace mosaro {

class DragHandleView : public QWidget {
    Q_OBJECT
public:
    // Presses this close to a grid window's edges are left to resizing.
    static constexpr double edgeMargin = 8;
    // How far the pointer moves before the window drag starts.
    static constexpr double dragThreshold = 3;

    explicit DragHandleView(QWidget* parent = nullptr);
    ~DragHandleView() override;

    // Starts the platform's window move; by default QWindow::startSystemMove.
    // Tests put a recorder here, as a window can only be moved through a
    // window manager.
    std::function<void(QWindow&)> performWindowDrag;

    // One left-button event as it reaches window; true swallows it.
    bool handleMouseEvent(QWindow& window, const QMouseEvent& event);

    std::optional<QPointF> initialMouseDown() const { return initialMouseDown_; }
    bool hasDragged() const { return hasDragged_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void setupEventMonitor();
    bool isNearEdge(const QPointF& point) const;

    std::optional<QPointF> initialMouseDown_; // window coordinates
    bool hasDragged_ = false;
};

} // namespace mosaro
