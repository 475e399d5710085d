/*
 * Centres a row of three translucent dots near the widget's top edge and lays a DragHandleView
 * over the whole area with a zero-margin layout. The painter takes its rectangles from dotRects,
 * so a change to the geometry there moves the drawn dots too.
 */
#include "shell/WindowDragHandle.h"

#include "shell/DragHandleView.h"

#include <QtWidgets/QVBoxLayout>

#include <QPainter>

namespace mosaro {

WindowDragHandle::WindowDragHandle(QWidget* parent) : QWidget(parent), view_(new DragHandleView(this)) {
    setObjectName(QStringLiteral("mosaro_window_drag_handle"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(view_);
}

QList<QRectF> WindowDragHandle::dotRects() const {
    const double rowWidth = 3 * dotSize + 2 * dotSpacing;
    // Halved as a double: at width 100 the 17-unit row starts at 41.5, with dots at 41.5, 48.5 and
    // 55.5.
    const double left = (width() - rowWidth) / 2;
    QList<QRectF> rects;
    for (int i = 0; i < 3; ++i) {
        rects << QRectF(left + i * (dotSize + dotSpacing), dotsTop, dotSize, dotSize);
    }
    return rects;
}

QSize WindowDragHandle::sizeHint() const {
    return {3 * dotSize + 2 * dotSpacing, stripHeight};
}

void WindowDragHandle::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    QColor dot(Qt::white);
    dot.setAlphaF(dotOpacity);
    painter.setBrush(dot);
    for (const QRectF& rect : dotRects()) {
        painter.drawRoundedRect(rect, dotSize / 2.0, dotSize / 2.0);
    }
}

} // namespace mosaro
