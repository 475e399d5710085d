/*
 * Derives a toolbar button's symbol colour and hover highlight from the accent, dimming the symbol
 * to 75 % of the accent's own alpha when inactive.
 */
#include "views/toolbar/ToolbarCapsuleItemModifier.h"

#include <QPainter>
#include <QPainterPath>

namespace mosaro {

QColor ToolbarCapsuleItemModifier::foreground() const {
    if (isActive()) {
        return accent;
    }
    QColor c = accent;
    c.setAlphaF(0.75 * accent.alphaF());
    return c;
}

void ToolbarCapsuleItemModifier::paintHighlight(QPainter& painter, const QRectF& rect, qreal strength) const {
    const qreal alpha = 0.1 * qBound<qreal>(0, strength, 1);
    if (alpha <= 0) {
        return;
    }
    QColor fill = accent;
    fill.setAlphaF(alpha);
    QPainterPath path;
    // The radius is capped at half the shorter side: a 30 by 24 rectangle gets 12, not 18.
    const qreal r = qMin(cornerRadius, qMin(rect.width(), rect.height()) / 2);
    path.addRoundedRect(rect, r, r);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillPath(path, fill);
    painter.restore();
}

} // namespace mosaro
