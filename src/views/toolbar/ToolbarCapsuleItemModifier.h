#pragma once

// The look of every toolbar icon button: the symbol in the accent colour and
// a rounded highlight of the accent at 10 % while the pointer is over an
// enabled button; otherwise the symbol in the primary colour at 75 % and no
// highlight. With radius 18 on a 36-point square the highlight is a circle.

#include <QColor>
#include <QRectF>

class QPainter;

namespace mosaro {

struct ToolbarCapsuleItemModifier {
    static constexpr qreal cornerRadius = 18;
    static constexpr double hoverDuration = 0.15;

    QColor accent;
    bool isEnabled = true;
    bool isHovered = false;

    bool isActive() const { return isHovered && isEnabled; }
    QColor foreground() const;
    // Opacity of the accent fill behind the symbol: 0.1 or 0.
    qreal highlightOpacity() const { return isActive() ? 0.1 : 0.0; }
    // Draws the highlight at the given strength (0..1 of its full opacity).
    void paintHighlight(QPainter& painter, const QRectF& rect, qreal strength = 1.0) const;
};

} // namespace mosaro
