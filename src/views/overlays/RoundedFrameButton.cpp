/*
 * Replaces the push button's own drawing with a filled, outlined rectangle and takes its size from
 * the layout inside it. Pressed, disabled and focused states are all drawn in paintEvent().
 */
#include "views/overlays/RoundedFrameButton.h"

#include <QPainter>
#include <QtWidgets/QLayout>

namespace mosaro {

RoundedFrameButton::RoundedFrameButton(QWidget* parent) : QPushButton(parent) {
    setFlat(true);
    setCursor(Qt::PointingHandCursor);
}

void RoundedFrameButton::setFrameStyle(const QColor& fill, const QColor& outline, qreal outlineWidth,
                                       qreal radius) {
    fill_ = fill;
    outline_ = outline;
    outlineWidth_ = outlineWidth;
    radius_ = radius;
    update();
}

QSize RoundedFrameButton::sizeHint() const {
    // QPushButton measures its own text and icon, not child widgets, so a layout takes precedence
    // when there is one.
    return layout() ? layout()->sizeHint() : QPushButton::sizeHint();
}

QSize RoundedFrameButton::minimumSizeHint() const {
    return layout() ? layout()->minimumSize() : QPushButton::minimumSizeHint();
}

void RoundedFrameButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (!isEnabled()) {
        p.setOpacity(0.5);
    }
    // Half the pen falls outside the path, so a 2-pixel outline needs an inset of 1 to stay within
    // the widget.
    const qreal inset = outlineWidth_ / 2;
    const QRectF r = QRectF(rect()).adjusted(inset, inset, -inset, -inset);
    QColor fill = fill_;
    if (isDown()) {
        // A pressed fill gains 0.08 opacity, capped at 1: 0.5 becomes 0.58, while an opaque fill
        // looks the same. The default transparent fill turns into a faint black.
        fill.setAlphaF(qMin<qreal>(1.0, fill.alphaF() + 0.08));
    }
    p.setBrush(fill);
    p.setPen(outline_.alpha() > 0 ? QPen(outline_, outlineWidth_) : QPen(Qt::NoPen));
    p.drawRoundedRect(r, radius_, radius_);
    if (hasFocus()) {
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(palette().color(QPalette::Highlight), 1.5));
        p.drawRoundedRect(r.adjusted(1, 1, -1, -1), radius_, radius_);
    }
}

} // namespace mosaro
