#include "views/toolbar/ToolbarIconButton.h"

#include "platform/Appearance.h"
#include "settings/ReactiveTooltip.h"
#include "views/toolbar/ToolbarSymbols.h"

#include <QEnterEvent>
#include <QPainter>
#include <QVariantAnimation>

namespace mosaro {

ToolbarIconButton::ToolbarIconButton(const QString& symbolName, const QString& tooltipKey, QWidget* parent)
    : QAbstractButton(parent), symbolName_(symbolName), animation_(new QVariantAnimation(this)) {
    setObjectName(tooltipKey);
    setFixedSize(frameSize, frameSize);
    setCursor(Qt::ArrowCursor);
    setFocusPolicy(Qt::NoFocus);
    setAttribute(Qt::WA_Hover);
    tooltip_ = ReactiveTooltip::attach(this, tooltipKey);
    animation_->setDuration(qRound(ToolbarCapsuleItemModifier::hoverDuration * 1000));
    animation_->setEasingCurve(QEasingCurve::OutCubic);
    connect(animation_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        highlight_ = v.toReal();
        update();
    });
}

void ToolbarIconButton::setSymbolName(const QString& name) {
    symbolName_ = name;
    update();
}

ToolbarCapsuleItemModifier ToolbarIconButton::modifier() const {
    return {Appearance::labelColor(), isEnabled(), isHovered_};
}

void ToolbarIconButton::setHovered(bool hovered) {
    if (hovered == isHovered_) {
        return;
    }
    isHovered_ = hovered;
    animation_->stop();
    animation_->setStartValue(highlight_);
    animation_->setEndValue(modifier().isActive() ? 1.0 : 0.0);
    animation_->start();
    update();
}

void ToolbarIconButton::enterEvent(QEnterEvent* event) {
    QAbstractButton::enterEvent(event);
    setHovered(true);
}

void ToolbarIconButton::leaveEvent(QEvent* event) {
    QAbstractButton::leaveEvent(event);
    setHovered(false);
}

void ToolbarIconButton::changeEvent(QEvent* event) {
    QAbstractButton::changeEvent(event);
    if (event->type() == QEvent::EnabledChange) {
        if (!isEnabled()) {
            animation_->stop();
            highlight_ = 0;
        }
        update();
    }
}

void ToolbarIconButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setOpacity(drawnOpacity());
    const ToolbarCapsuleItemModifier look = modifier();
    look.paintHighlight(p, rect(), isEnabled() ? highlight_ : 0);
    const QPixmap symbol = toolbarSymbol(symbolName_, symbolSize, look.foreground(), devicePixelRatioF());
    const QSizeF size = symbol.deviceIndependentSize();
    p.drawPixmap(QPointF((width() - size.width()) / 2, (height() - size.height()) / 2), symbol);
}

} // namespace mosaro
