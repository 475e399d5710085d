/*
 * Enables, dims and paints the toolbar button that starts a move of the selected grid items. The
 * state's signals and a last call in the constructor lead to refresh(), which derives the enabled
 * flag and the opacity from one condition, so the two agree. paintEvent() draws the whole look
 * without calling the base class and reads the hover flag that the enter and leave handlers keep.
 */
#include "views/grid/MoveToPageButton.h"

#include "model/MosaroState.h"
#include "settings/Configuration.h"
#include "settings/ReactiveTooltip.h"
#include "views/overlays/LabelGround.h"
#include "views/overlays/SymbolImage.h"

#include <QPainter>
#include <QPainterPath>
#include <QtWidgets/QGraphicsOpacityEffect>

namespace mosaro {

MoveToPageButton::MoveToPageButton(MosaroState* database, QWidget* parent)
    : QToolButton(parent), database_(database) {
    setObjectName(QStringLiteral("move_to_page_button"));
    setFixedSize(36, 36);
    setAutoRaise(true);
    setFocusPolicy(Qt::NoFocus);
    ReactiveTooltip::attach(this, QStringLiteral("move_items_to_page"));
    // Must be in place before refresh() runs below, which sets the opacity on it. The widget takes
    // ownership of the effect.
    setGraphicsEffect(new QGraphicsOpacityEffect(this));
    if (database) {
        connect(database, &MosaroState::isReadyChanged, this, &MoveToPageButton::refresh);
        connect(database, &MosaroState::selectedItemIdsChanged, this, &MoveToPageButton::refresh);
    }
    connect(&Configuration::shared(), &Configuration::windowAppearanceChanged, this,
            qOverload<>(&QWidget::update));
    refresh();
}

double MoveToPageButton::opacity() const {
    auto* effect = qobject_cast<QGraphicsOpacityEffect*>(graphicsEffect());
    return effect ? effect->opacity() : 1.0;
}

void MoveToPageButton::refresh() {
    // database_ is a QPointer, so a state that was null or has since been destroyed gives false
    // here.
    const bool enabled = database_ && database_->isReady() && !database_->selectedItemIds().isEmpty();
    setEnabled(enabled);
    if (auto* effect = qobject_cast<QGraphicsOpacityEffect*>(graphicsEffect())) {
        effect->setOpacity(enabled ? 1.0 : 0.5);
    }
}

void MoveToPageButton::paintEvent(QPaintEvent*) {
    // The capsule look of the toolbar's icon buttons: tinted while hovered.
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // On the toolbar, over the part of the window's background beneath it.
    const QColor accent = LabelGround::labelColorUnder(this, QRectF(rect()));
    // isHovered_ can still be true when the button is disabled under the pointer, hence the second
    // test.
    const bool active = isHovered_ && isEnabled();
    if (active) {
        QColor plate = accent;
        plate.setAlphaF(0.1f);
        QPainterPath shape;
        shape.addRoundedRect(QRectF(rect()), 18, 18);
        painter.fillPath(shape, plate);
    }
    QColor tone = accent;
    if (!active) {
        tone.setAlphaF(0.75f);
    }
    const QPixmap symbol = symbolImage(QStringLiteral("arrow.right.to.line"), 14, tone, devicePixelRatioF());
    // The size in logical pixels: a pixmap 28 pixels wide at ratio 2 counts as 14, which puts it
    // at x = (36 - 14) / 2 = 11.
    const QSizeF size = symbol.deviceIndependentSize();
    painter.drawPixmap(QPointF((width() - size.width()) / 2, (height() - size.height()) / 2), symbol);
}

void MoveToPageButton::enterEvent(QEnterEvent* event) {
    QToolButton::enterEvent(event);
    isHovered_ = true;
    update();
}

void MoveToPageButton::leaveEvent(QEvent* event) {
    QToolButton::leaveEvent(event);
    isHovered_ = false;
    update();
}

} // namespace mosaro
