/*
 * Paints a rounded card in palette colours, with its edge chosen at construction: an outline is
 * stroked in paintEvent(), a shadow is left to a graphics effect.
 */
#include "views/overlays/PopupCard.h"

#include <QPainter>
#include <QPainterPath>
#include <QtWidgets/QGraphicsDropShadowEffect>

namespace mosaro {

PopupCard::PopupCard(Edge edge, QWidget* parent) : QWidget(parent), edge_(edge) {
    if (edge_ == Edge::shadow) {
        // Black at 30 %, radius 20, 8 points down.
        auto* shadow = new QGraphicsDropShadowEffect(this);
        shadow->setBlurRadius(40);
        shadow->setOffset(0, 8);
        shadow->setColor(QColor(0, 0, 0, 77));
        setGraphicsEffect(shadow);
    }
}

void PopupCard::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    // The half-pixel inset centres the 1-pixel outline on whole pixels: on a card 350 wide the
    // path runs from 0.5 to 349.5, so the stroke is not cut off.
    path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), cornerRadius, cornerRadius);
    p.fillPath(path, palette().color(QPalette::Window));
    if (edge_ == Edge::outline) {
        p.setPen(QPen(palette().color(QPalette::Mid), 1));
        p.drawPath(path);
    }
}

} // namespace mosaro
