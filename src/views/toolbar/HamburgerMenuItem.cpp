#include "views/toolbar/HamburgerMenuItem.h"

#include "settings/ReactiveLocalizedText.h"
#include "views/overlays/TextColor.h"
#include "views/toolbar/ToolbarSymbols.h"

#include <QFontDatabase>
#include <QPainter>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>

namespace mosaro {

HamburgerMenuItem::HamburgerMenuItem(const QString& titleKey, std::optional<QString> icon,
                                     std::optional<QString> shortcut, bool indented, QWidget* parent)
    : HoverHighlightButton(parent), titleKey_(titleKey), icon_(std::move(icon)),
      shortcut_(std::move(shortcut)), indented_(indented) {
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
        iconLabel->setPixmap(toolbarSymbol(*icon_, 14, secondaryTextColor(this), devicePixelRatioF()));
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
        setWindowTextColor(shortcutLabel_, secondaryTextColor(this));
        row->addWidget(shortcutLabel_);
    }
    chevronLabel_ = new QLabel(this);
    chevronLabel_->hide();
    row->addWidget(chevronLabel_);
    // The row itself takes every click, also over its labels.
    for (QWidget* child : findChildren<QWidget*>()) {
        child->setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    setHoverFade(qRound(hoverDuration * 1000), QEasingCurve::InOutQuad);
}

void HamburgerMenuItem::setChevron(std::optional<QString> chevron) {
    chevron_ = std::move(chevron);
    chevronLabel_->setVisible(chevron_.has_value());
    if (chevron_) {
        chevronLabel_->setPixmap(toolbarSymbol(*chevron_, 10, secondaryTextColor(this), devicePixelRatioF()));
    }
}

void HamburgerMenuItem::paintEvent(QPaintEvent*) {
    QPainter p(this);
    if (!isEnabled()) {
        p.setOpacity(0.5);
    }
    if (isEnabled()) {
        paintHighlight(p);
    }
}

} // namespace mosaro
