/*
 * Builds a soft shadow by stroking one shifted outline repeatedly with narrowing pens.
 */
#include "views/toolbar/ToolbarShadow.h"

#include <QPainter>
#include <QPainterPath>

namespace mosaro {

void paintToolbarShadow(QPainter& painter, const QPainterPath& shape) {
    constexpr int steps = 4; // radius 4
    const QPainterPath moved = shape.translated(0, 1);
    painter.save();
    painter.setBrush(Qt::NoBrush);
    // Widths run 8, 6, 4, 2, each at alpha 23, so overlap darkens towards the outline.
    for (int i = steps; i >= 1; --i) {
        QColor c(0, 0, 0, qRound(0.45 * 255 / (steps + 1)));
        painter.setPen(QPen(c, i * 2.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        painter.drawPath(moved);
    }
    painter.restore();
}

} // namespace mosaro
