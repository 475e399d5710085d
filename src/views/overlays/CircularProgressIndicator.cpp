/*
 * Draws a three-quarter arc whose start angle an endless one-second animation advances, repainting
 * at each step.
 */
#include "views/overlays/CircularProgressIndicator.h"

#include <QPainter>
#include <QVariantAnimation>

namespace mosaro {

CircularProgressIndicator::CircularProgressIndicator(int diameter, const QColor& color, QWidget* parent)
    : QWidget(parent), color_(color) {
    setFixedSize(diameter, diameter);
    auto* spin = new QVariantAnimation(this);
    spin->setStartValue(0.0);
    spin->setEndValue(360.0);
    spin->setDuration(1000);
    spin->setLoopCount(-1);
    connect(spin, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        angle_ = v.toDouble();
        update();
    });
    spin->start();
}

void CircularProgressIndicator::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // A tenth of the width, at least 2: width 30 gives 3, width 16 gives 2. The inset below keeps
    // the stroke inside the widget.
    const qreal line = qMax(2.0, width() / 10.0);
    p.setPen(QPen(color_, line, Qt::SolidLine, Qt::RoundCap));
    const QRectF r = QRectF(rect()).adjusted(line, line, -line, -line);
    // Qt counts sixteenths of a degree counter-clockwise, so the negated angle turns clockwise.
    p.drawArc(r, int(-angle_ * 16), 270 * 16);
}

} // namespace mosaro
