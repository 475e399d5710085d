/*
 * Turns pointer enter and leave into a highlight strength. Both events go through setHovered,
 * which drops repeats and calls refreshHighlight; that sets highlight_ at once or animates it.
 * Painting is left to subclasses, which call paintHighlight.
 */
#include "views/overlays/HoverHighlightButton.h"

#include <QPainter>
#include <QPainterPath>
#include <QVariantAnimation>
#include <QtWidgets/QLayout>

namespace mosaro {

HoverHighlightButton::HoverHighlightButton(QWidget* parent) : QAbstractButton(parent) {}

QSize HoverHighlightButton::sizeHint() const {
    return layout() ? layout()->sizeHint() : QAbstractButton::sizeHint();
}

void HoverHighlightButton::callOnClick(std::function<void()> onTap) {
    connect(this, &QAbstractButton::clicked, this, [onTap = std::move(onTap)] {
        if (onTap) {
            // Deleting the button also destroys this lambda and its onTap; the local copy lives
            // until the call returns.
            auto tap = onTap;
            tap();
        }
    });
}

void HoverHighlightButton::setHoverFade(int milliseconds, const QEasingCurve& curve) {
    // The animation is made once; later calls only change its time and curve.
    if (!animation_) {
        animation_ = new QVariantAnimation(this);
        connect(animation_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
            highlight_ = v.toReal();
            update();
        });
    }
    animation_->setDuration(milliseconds);
    animation_->setEasingCurve(curve);
}

// Leaves isHovered_ as it is and asks for no repaint itself.
void HoverHighlightButton::clearHighlight() {
    if (animation_) {
        animation_->stop();
    }
    highlight_ = 0;
}

void HoverHighlightButton::paintHighlight(QPainter& painter, qreal cornerRadius) const {
    if (highlight_ <= 0) {
        return;
    }
    QColor fill = palette().color(QPalette::Highlight);
    // Halfway through a fade, 0.5 gives an alpha of 0.05.
    fill.setAlphaF(0.1 * highlight_);
    if (cornerRadius > 0) {
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()), cornerRadius, cornerRadius);
        painter.fillPath(path, fill);
    } else {
        painter.fillRect(rect(), fill);
    }
}

void HoverHighlightButton::setHovered(bool hovered) {
    if (hovered == isHovered_) {
        return;
    }
    isHovered_ = hovered;
    refreshHighlight();
}

void HoverHighlightButton::refreshHighlight() {
    if (animation_) {
        animation_->stop();
        // Starts from the strength now drawn: leaving at 0.4 fades from 0.4 to 0 without a jump.
        animation_->setStartValue(highlight_);
        animation_->setEndValue(highlightTarget());
        animation_->start();
    } else {
        highlight_ = highlightTarget();
    }
    update();
}

void HoverHighlightButton::enterEvent(QEnterEvent* event) {
    QAbstractButton::enterEvent(event);
    setHovered(true);
}

void HoverHighlightButton::leaveEvent(QEvent* event) {
    QAbstractButton::leaveEvent(event);
    setHovered(false);
}

} // namespace mosaro
