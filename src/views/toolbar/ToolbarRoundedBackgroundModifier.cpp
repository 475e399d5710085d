/*
 * Paints a rounded strip from the bottom layer up: shadow, translucent fill, hairline, leaving the
 * painter's state as it was.
 */
#include "views/toolbar/ToolbarRoundedBackgroundModifier.h"

#include "views/toolbar/ToolbarShadow.h"

#include <QPainter>
#include <QPainterPath>

namespace mosaro {

void ToolbarRoundedBackgroundModifier::paint(QPainter& painter, const QRectF& rect) const {
    QPainterPath shape;
    // Capped at half the shorter side: a radius of 24 on a 36-high strip becomes 18.
    const qreal r = qMin(cornerRadius, qMin(rect.width(), rect.height()) / 2);
    shape.addRoundedRect(rect, r, r);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    paintToolbarShadow(painter, shape);
    painter.fillPath(shape, QColor(0, 0, 0, qRound(0.28 * 255)));
    QPen pen(QColor(255, 255, 255, qRound(0.35 * 255)), 0.1);
    pen.setMiterLimit(10);
    painter.strokePath(shape, pen);
    painter.restore();
}

} // namespace mosaro
