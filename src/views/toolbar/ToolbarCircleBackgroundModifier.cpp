/*
 * Draws a centred circle in three layers, the shadow lowest and the outline last, and restores the
 * caller's painter state afterwards.
 */
#include "views/toolbar/ToolbarCircleBackgroundModifier.h"

#include "views/toolbar/ToolbarShadow.h"

#include <QPainter>
#include <QPainterPath>

namespace mosaro {

void ToolbarCircleBackgroundModifier::paint(QPainter& painter, const QRectF& rect) const {
    // The shorter side sets the diameter: a 40 x 30 rect gives a 30-wide circle starting 5 from
    // the left.
    const qreal side = qMin(rect.width(), rect.height());
    QPainterPath circle;
    circle.addEllipse(QRectF(rect.center().x() - side / 2, rect.center().y() - side / 2, side, side));
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    paintToolbarShadow(painter, circle);
    painter.fillPath(circle, fill);
    QPen pen(stroke, 0.2);
    pen.setMiterLimit(10);
    painter.strokePath(circle, pen);
    painter.restore();
}

} // namespace mosaro
