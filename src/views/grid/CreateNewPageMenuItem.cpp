#include "views/grid/CreateNewPageMenuItem.h"

#include "settings/ReactiveLocalizedText.h"
#include "views/overlays/SymbolImage.h"

#include <QPainter>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>

namespace mosaro {

CreateNewPageMenuItem::CreateNewPageMenuItem(std::function<void()> onTap, QWidget* parent)
    : QAbstractButton(parent), onTap_(std::move(onTap)) {
    setObjectName(QStringLiteral("create_new_page_row"));
    setCursor(Qt::PointingHandCursor);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(16, 12, 16, 12);
    auto* symbol = new QLabel(this);
    symbol->setFixedSize(16, 16);
    symbol->setAlignment(Qt::AlignCenter);
    symbol->setPixmap(
        symbolImage(QStringLiteral("plus.square"), 13, QColor(10, 132, 255), devicePixelRatioF()));
    row->addWidget(symbol, 0, Qt::AlignVCenter);
    auto* text = new ReactiveLocalizedText(QStringLiteral("create_new_page"), {}, this);
    text->setObjectName(QStringLiteral("create_new_page_text"));
    text->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    row->addWidget(text, 1, Qt::AlignVCenter);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    connect(this, &QAbstractButton::clicked, this, [this] {
        if (onTap_) {
            auto tap = onTap_;
            tap();
        }
    });
}

QSize CreateNewPageMenuItem::sizeHint() const {
    return layout() ? layout()->sizeHint() : QAbstractButton::sizeHint();
}

void CreateNewPageMenuItem::paintEvent(QPaintEvent*) {
    if (!isHovered_) {
        return;
    }
    QPainter painter(this);
    QColor tint = palette().color(QPalette::Highlight);
    tint.setAlphaF(0.1f);
    painter.fillRect(rect(), tint);
}

void CreateNewPageMenuItem::enterEvent(QEnterEvent* event) {
    QAbstractButton::enterEvent(event);
    isHovered_ = true;
    update();
}

void CreateNewPageMenuItem::leaveEvent(QEvent* event) {
    QAbstractButton::leaveEvent(event);
    isHovered_ = false;
    update();
}

} // namespace mosaro
