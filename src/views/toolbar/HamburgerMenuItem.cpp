#include "views/toolbar/HamburgerMenuItem.h"

#include "settings/ReactiveLocalizedText.h"
#include "views/toolbar/ToolbarSymbols.h"

#include <QFontDatabase>
#include <QPainter>
#include <QVariantAnimation>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>

namespace mosaro {
namespace {

QColor secondaryColor(const QWidget* w) {
    QColor c = w->palette().color(QPalette::WindowText);
    c.setAlphaF(0.55);
    return c;
}

} // namespace

HamburgerMenuItem::HamburgerMenuItem(const QString& titleKey, std::optional<QString> icon,
                                     std::optional<QString> shortcut, bool indented, QWidget* parent)
    : QAbstractButton(parent), titleKey_(titleKey), icon_(std::move(icon)), shortcut_(std::move(shortcut)),
      indented_(indented), animation_(new QVariantAnimation(this)) {
    setObjectName(QStringLiteral("menu_row_") + titleKey);
    setAttribute(Qt::WA_Hover);
    setFocusPolicy(Qt::NoFocus);
    auto* row = new QHBoxLayout(this);
    row->setSpacing(12);
    row->setContentsMargins(indented ? 32 : 16, indented ? 8 : 12, 16, indented ? 8 : 12);
    if (icon_) {
        auto* iconLabel = new QLabel(this);
        iconLabel->setFixedWidth(16);
        iconLabel->setAlignment(Qt::AlignCenter);
        iconLabel->setPixmap(toolbarSymbol(*icon_, 14, secondaryColor(this), devicePixelRatioF()));
        row->addWidget(iconLabel);
    }
    title_ = new ReactiveLocalizedText(titleKey, {}, this);
    row->addWidget(title_, 1);
    if (shortcut_) {
        shortcutLabel_ = new QLabel(*shortcut_, this);
        shortcutLabel_->setTextFormat(Qt::PlainText);
        QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
        mono.setPointSizeF(12);
        shortcutLabel_->setFont(mono);
        QPalette pal = shortcutLabel_->palette();
        pal.setColor(QPalette::WindowText, secondaryColor(this));
        shortcutLabel_->setPalette(pal);
        row->addWidget(shortcutLabel_);
    }
    chevronLabel_ = new QLabel(this);
    chevronLabel_->hide();
    row->addWidget(chevronLabel_);
    // The row itself takes every click, also over its labels.
    for (QWidget* child : findChildren<QWidget*>()) {
        child->setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    animation_->setDuration(qRound(hoverDuration * 1000));
    animation_->setEasingCurve(QEasingCurve::InOutQuad);
    connect(animation_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        highlight_ = v.toReal();
        update();
    });
}

void HamburgerMenuItem::setChevron(std::optional<QString> chevron) {
    chevron_ = std::move(chevron);
    chevronLabel_->setVisible(chevron_.has_value());
    if (chevron_) {
        chevronLabel_->setPixmap(toolbarSymbol(*chevron_, 10, secondaryColor(this), devicePixelRatioF()));
    }
}

QSize HamburgerMenuItem::sizeHint() const {
    return layout() ? layout()->sizeHint() : QAbstractButton::sizeHint();
}

void HamburgerMenuItem::setHovered(bool hovered) {
    if (hovered == isHovered_) {
        return;
    }
    isHovered_ = hovered;
    animation_->stop();
    animation_->setStartValue(highlight_);
    animation_->setEndValue(hovered ? 1.0 : 0.0);
    animation_->start();
}

void HamburgerMenuItem::enterEvent(QEnterEvent* event) {
    QAbstractButton::enterEvent(event);
    setHovered(true);
}

void HamburgerMenuItem::leaveEvent(QEvent* event) {
    QAbstractButton::leaveEvent(event);
    setHovered(false);
}

void HamburgerMenuItem::paintEvent(QPaintEvent*) {
    QPainter p(this);
    if (!isEnabled()) {
        p.setOpacity(0.5);
    }
    if (highlight_ > 0 && isEnabled()) {
        QColor fill = palette().color(QPalette::Highlight);
        fill.setAlphaF(0.1 * highlight_);
        p.fillRect(rect(), fill);
    }
}

} // namespace mosaro
