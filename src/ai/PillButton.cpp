/*
 * Sizes and paints a capsule button whose look follows from its style and the widget's palette.
 * sizeHint() and paintEvent() share labelFont(), so the text is measured in the font it is drawn
 * in. The padding enters only through the size hint, as painting centres the title in whatever
 * size the button gets.
 */
#include "ai/PillButton.h"

#include "views/overlays/TextColor.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

namespace mosaro {

PillButton::PillButton(Style style, QWidget* parent) : QAbstractButton(parent), style_(style) {
    setCursor(Qt::PointingHandCursor);
    // A click or the Tab key leaves keyboard focus where it is.
    setFocusPolicy(Qt::NoFocus);
}

QFont PillButton::labelFont() const {
    QFont f = font();
    f.setPointSizeF(style_ == Style::chip ? 12 : 13);
    f.setWeight(style_ == Style::chip ? QFont::Normal : QFont::Medium);
    return f;
}

QMarginsF PillButton::padding() const {
    return style_ == Style::chip ? QMarginsF(10, 5, 10, 5) : QMarginsF(14, 7, 14, 7);
}

QSize PillButton::sizeHint() const {
    const QFontMetricsF metrics(labelFont());
    const QMarginsF m = padding();
    // The extra 1 equals the width paintEvent() insets. A chip title 40.3 wide gives 40.3 + 10 +
    // 10 + 1 = 61.3, rounded to 61.
    return QSizeF(metrics.horizontalAdvance(text()) + m.left() + m.right() + 1,
                  metrics.height() + m.top() + m.bottom())
        .toSize();
}

void PillButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setOpacity(isDown() ? 0.75 : 1.0);
    const QColor accent = palette().color(QPalette::Highlight);
    const QColor secondary = secondaryTextColor(this);
    QColor fill;
    QColor ink;
    switch (style_) {
    case Style::prominent:
        fill = accent;
        ink = Qt::white;
        break;
    case Style::plain:
        fill = secondary;
        fill.setAlphaF(0.15f);
        ink = secondary;
        break;
    case Style::chip:
        fill = palette().color(QPalette::WindowText);
        fill.setAlphaF(0.07f);
        ink = secondary;
        break;
    }
    if (!isEnabled()) {
        // Replaces the opacity set above instead of multiplying with it.
        p.setOpacity(0.5);
    }
    // Half a pixel in on each side; a height of 24 leaves 23, so a radius of 11.5 makes the ends
    // half circles.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath capsule;
    capsule.addRoundedRect(box, box.height() / 2, box.height() / 2);
    p.fillPath(capsule, fill);
    p.setPen(ink);
    p.setFont(labelFont());
    p.drawText(box, Qt::AlignCenter | Qt::TextSingleLine, text());
}

} // namespace mosaro
