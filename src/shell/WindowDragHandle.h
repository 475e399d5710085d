#pragma once

// The strip across the top of the grid window in window mode, by which the
// title-less window is moved: three faint dots centred near its top edge and,
// over them, the transparent DragHandleView that watches the mouse. The root
// view places it at the bottom of its layer stack, as wide as the window and
// stripHeight points tall, and removes it in full-screen mode.

#include <QtWidgets/QWidget>

namespace mosaro {

class DragHandleView;

class WindowDragHandle : public QWidget {
    Q_OBJECT
public:
    static constexpr int stripHeight = 80;
    // The row of dots: three 3 x 3 pt dots, 4 pt apart, 8 pt below the top.
    static constexpr int dotSize = 3;
    static constexpr int dotSpacing = 4;
    static constexpr int dotsTop = 8;
    static constexpr double dotOpacity = 0.15;

    explicit WindowDragHandle(QWidget* parent = nullptr);

    DragHandleView* dragHandleView() const { return view_; }
    // Where the three dots are drawn, in the handle's coordinates.
    QList<QRectF> dotRects() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    DragHandleView* view_ = nullptr;
};

} // namespace mosaro
