/*
 * Paints a tinted translucent surface and schedules a repaint when a setter really changes a value
 * or the palette changes. The setters only store state; paintEvent gathers the radius, the tint
 * and the dark flag and passes them to the static paintSurface, which keeps no state and so can
 * draw the same surface for other callers. fillParent ties the geometry to the parent through an
 * event filter.
 */
#include "views/overlays/LiquidGlassView.h"

#include "platform/Appearance.h"

#include <QEvent>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace mosaro {

LiquidGlassView::LiquidGlassView(double cornerRadius, const QColor& color, double opacity, QWidget* parent)
    : QWidget(parent), cornerRadius_(cornerRadius), color_(color), opacity_(std::clamp(opacity, 0.0, 1.0)) {
    setObjectName(QStringLiteral("liquid_glass"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::NoFocus);
}

void LiquidGlassView::setCornerRadius(double radius) {
    if (radius != cornerRadius_) {
        cornerRadius_ = radius;
        update();
    }
}

void LiquidGlassView::setColor(const QColor& color) {
    if (color != color_) {
        color_ = color;
        update();
    }
}

// Clamped before the comparison, so 1.4 on a view already at 1.0 changes nothing and schedules no
// repaint.
void LiquidGlassView::setOpacity(double opacity) {
    opacity = std::clamp(opacity, 0.0, 1.0);
    if (opacity != opacity_) {
        opacity_ = opacity;
        update();
    }
}

void LiquidGlassView::setAppearance(Appearance appearance) {
    if (appearance != appearance_) {
        appearance_ = appearance;
        update();
    }
}

// Takes effect once: a second call, or a call without a parent, returns early and adds no filter.
void LiquidGlassView::fillParent() {
    QWidget* parent = parentWidget();
    if (!parent || fillsParent_) {
        return;
    }
    fillsParent_ = true;
    parent->installEventFilter(this);
    setGeometry(parent->rect());
    lower();
}

bool LiquidGlassView::eventFilter(QObject* watched, QEvent* event) {
    if (fillsParent_ && watched == parentWidget() && event->type() == QEvent::Resize) {
        setGeometry(parentWidget()->rect());
    }
    // The resize is only observed: passing it to the base class lets the parent still handle it.
    return QWidget::eventFilter(watched, event);
}

void LiquidGlassView::changeEvent(QEvent* event) {
    // A new desktop palette may mean a new appearance.
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::ApplicationPaletteChange) {
        update();
    }
    QWidget::changeEvent(event);
}

QColor LiquidGlassView::tintColor() const {
    QColor tint = color_;
    tint.setAlphaF(float(opacity_));
    return tint;
}

bool LiquidGlassView::drawsDark() const {
    switch (appearance_) {
    case Appearance::light:
        return false;
    case Appearance::dark:
        return true;
    case Appearance::followSystem:
        break;
    }
    // The enum of this class hides the namespace's Appearance, hence the qualified name.
    return mosaro::Appearance::isDark();
}

QColor LiquidGlassView::materialColor(bool dark) {
    // Frosted grey of a full-window material: lets a little of the window's
    // backdrop through, dark or light.
    return dark ? QColor::fromRgbF(0.16f, 0.16f, 0.18f, 0.72f) : QColor::fromRgbF(0.93f, 0.93f, 0.95f, 0.72f);
}

void LiquidGlassView::paintSurface(QPainter& painter, const QRectF& rect, double cornerRadius,
                                   const QColor& tint, bool dark) {
    if (rect.isEmpty()) {
        return;
    }
    // At most half the shorter side: a 40 by 20 rectangle asked for radius 30 gets 10, and a
    // negative radius becomes 0.
    const double r = std::clamp(cornerRadius, 0.0, std::min(rect.width(), rect.height()) / 2);
    QPainterPath shape;
    if (r > 0) {
        shape.addRoundedRect(rect, r, r);
    } else {
        shape.addRect(rect);
    }
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, r > 0);
    painter.fillPath(shape, materialColor(dark));
    QLinearGradient sheen(rect.topLeft(), rect.bottomLeft());
    sheen.setColorAt(0, QColor(255, 255, 255, dark ? 22 : 60));
    // The sheen is gone half-way down and stays transparent below this last stop.
    sheen.setColorAt(0.5, QColor(255, 255, 255, 0));
    painter.fillPath(shape, sheen);
    painter.fillPath(shape, tint);
    if (r > 0) {
        // A pen of width 1 straddles its path, so pulling the path in by 0.5 keeps the stroke
        // inside the rectangle; the radius shrinks by the same 0.5 to stay concentric.
        const QRectF edge = rect.adjusted(0.5, 0.5, -0.5, -0.5);
        QPainterPath outline;
        outline.addRoundedRect(edge, std::max(0.0, r - 0.5), std::max(0.0, r - 0.5));
        painter.strokePath(outline, QPen(QColor(255, 255, 255, dark ? 40 : 90), 1));
    }
    painter.restore();
}

void LiquidGlassView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    paintSurface(painter, QRectF(rect()), cornerRadius_, tintColor(), drawsDark());
}

} // namespace mosaro
