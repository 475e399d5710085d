/*
 * Draws one toolbar symbol over its hover highlight. Changes of symbol, enabled state or window
 * appearance only ask for a repaint; paintEvent then takes colour and activity afresh from
 * modifier(), so neither can go stale here.
 */
#include "views/toolbar/ToolbarIconButton.h"

#include "settings/Configuration.h"
#include "settings/ReactiveTooltip.h"
#include "views/overlays/LabelGround.h"
#include "views/toolbar/ToolbarSymbols.h"

#include <QEvent>
#include <QPainter>

namespace mosaro {

ToolbarIconButton::ToolbarIconButton(const QString& symbolName, const QString& tooltipKey, QWidget* parent)
    : HoverHighlightButton(parent), symbolName_(symbolName) {
    setObjectName(tooltipKey);
    setFixedSize(frameSize, frameSize);
    setCursor(Qt::ArrowCursor);
    setFocusPolicy(Qt::NoFocus);
    setAttribute(Qt::WA_Hover);
    tooltip_ = ReactiveTooltip::attach(this, tooltipKey);
    setHoverFade(qRound(ToolbarCapsuleItemModifier::hoverDuration * 1000), QEasingCurve::OutCubic);
    // update() is overloaded, so the version without arguments is picked by type. With this as
    // context, the connection ends when the button is destroyed.
    connect(&Configuration::shared(), &Configuration::windowAppearanceChanged, this,
            qOverload<>(&QWidget::update));
}

void ToolbarIconButton::setSymbolName(const QString& name) {
    symbolName_ = name;
    update();
}

ToolbarCapsuleItemModifier ToolbarIconButton::modifier() const {
    // Drawn on the window's own background, the part beneath the button.
    return {LabelGround::labelColorUnder(this, QRectF(rect())), isEnabled(), isHovered()};
}

void ToolbarIconButton::changeEvent(QEvent* event) {
    QAbstractButton::changeEvent(event);
    if (event->type() == QEvent::EnabledChange) {
        if (!isEnabled()) {
            clearHighlight();
        }
        update();
    }
}

void ToolbarIconButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setOpacity(drawnOpacity());
    const ToolbarCapsuleItemModifier look = modifier();
    // A disabled button passes 0 whatever the fade has reached.
    look.paintHighlight(p, rect(), isEnabled() ? highlight() : 0);
    const QPixmap symbol = toolbarSymbol(symbolName_, symbolSize, look.foreground(), devicePixelRatioF());
    const QSizeF size = symbol.deviceIndependentSize();
    // Centred by logical size: a 20-wide symbol sits at x 8 in the 36-wide frame, whatever the
    // pixel ratio.
    p.drawPixmap(QPointF((width() - size.width()) / 2, (height() - size.height()) / 2), symbol);
}

} // namespace mosaro
