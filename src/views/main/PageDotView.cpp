/*
 * Draws one dot by turning its state into a fill, a ring, a scale and a shadow, each worked out by
 * its own method and combined in paint(). The dot is drawn in coordinates scaled about the slot's
 * centre; the page number comes after the restore, in plain slot coordinates, so it keeps its
 * size.
 */
#include "views/main/PageDotView.h"

#include <QFont>
#include <QPainter>
#include <QPainterPath>

namespace mosaro {

QColor PageDotView::fillColor() const {
    if (isDragged()) {
        return Qt::transparent;
    }
    return isCurrent() ? QColor(255, 255, 255) : QColor::fromRgbF(1, 1, 1, 0.3f);
}

QColor PageDotView::ringColor() const {
    return QColor::fromRgbF(1, 1, 1, isDragged() ? 0.9f : 0.0f);
}

// The order decides: dragged beats current, current beats hovered. Hovering over the current dot
// leaves it at 1.2, though its shadow still appears.
double PageDotView::scale() const {
    if (isDragged()) {
        return 0.7;
    }
    if (isCurrent()) {
        return 1.2;
    }
    if (isHovered()) {
        return 1.4;
    }
    return 1.0;
}

double PageDotView::shadowOpacity() const {
    return isHovered() ? 0.4 : 0.0;
}

// The reach upwards takes in the page number drawn above the slot.
QRectF PageDotView::hitRect(const QRectF& slot) const {
    return isDragUnderway() ? slot.adjusted(0, -24, 0, 10) : slot;
}

void PageDotView::paint(QPainter& painter, const QRectF& slot) const {
    const QPointF centre = slot.center();
    painter.save();
    // Moving before scaling keeps the centre fixed; the other way round the offset would be scaled
    // too.
    painter.translate(centre);
    painter.scale(scale(), scale());
    const QRectF dot(-dotDiameter / 2, -dotDiameter / 2, dotDiameter, dotDiameter);
    if (shadowOpacity() > 0) {
        // A soft shadow 2 points down: a few widening discs of falling alpha.
        painter.setPen(Qt::NoPen);
        for (int step = 4; step >= 1; --step) {
            painter.setBrush(QColor::fromRgbF(0, 0, 0, float(shadowOpacity() / 4)));
            painter.drawEllipse(dot.translated(0, 2).adjusted(-step, -step, step, step));
        }
    }
    painter.setPen(Qt::NoPen);
    painter.setBrush(fillColor());
    painter.drawEllipse(dot);
    if (ringColor().alpha() > 0) {
        // Stroked inside its 12-point bounds.
        QPen pen(ringColor(), 1.2, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin);
        pen.setMiterLimit(10);
        painter.setPen(pen);
        painter.setBrush(Qt::NoBrush);
        // The 8-point dot grows by 2 on each side, less half the pen's 1.2, so the stroke's outer
        // edge meets 12 points before scaling.
        painter.drawEllipse(dot.adjusted(-2 + 0.6, -2 + 0.6, 2 - 0.6, 2 - 0.6));
    }
    painter.restore();

    if (isDragUnderway()) {
        QFont font = painter.font();
        font.setPixelSize(10);
        font.setWeight(QFont::DemiBold);
        painter.save();
        painter.setFont(font);
        painter.setPen(Qt::white);
        const QRectF label(slot.left(), slot.top() - 16, slot.width(), 14);
        painter.drawText(label, Qt::AlignHCenter | Qt::AlignTop, QString::number(index + 1));
        painter.restore();
    }
}

} // namespace mosaro
