#include "views/grid/PageMenuItem.h"

#include "model/MosaroPageNode.h"
#include "settings/LanguageManager.h"
#include "settings/ReactiveLocalizedText.h"
#include "views/overlays/SymbolImage.h"

#include <QPainter>
#include <QtWidgets/QGraphicsOpacityEffect>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QVBoxLayout>

namespace mosaro {
namespace {

void setTextColor(QLabel* label, const QColor& color) {
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color);
    label->setPalette(palette);
}

QFont captionFont(const QWidget* widget) {
    QFont font = widget->font();
    font.setPointSizeF(font.pointSizeF() * 0.85);
    return font;
}

} // namespace

PageMenuItem::PageMenuItem(qsizetype pageIndex, PagePtr page, bool canFit, bool isCurrent,
                           std::function<void()> onTap, QWidget* parent)
    : QAbstractButton(parent), pageIndex_(pageIndex), page_(std::move(page)), canFit_(canFit),
      isCurrent_(isCurrent), onTap_(std::move(onTap)) {
    setObjectName(QStringLiteral("page_row_%1").arg(pageIndex_));
    setCursor(Qt::PointingHandCursor);
    const QColor primary = palette().color(QPalette::WindowText);
    const QColor secondary = palette().color(QPalette::PlaceholderText);
    const QColor tone = canFit_ ? primary : secondary;

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(16, 12, 16, 12);
    auto* symbol = new QLabel(this);
    symbol->setFixedSize(16, 16);
    symbol->setAlignment(Qt::AlignCenter);
    symbol->setPixmap(symbolImage(symbolName(), 13, tone, devicePixelRatioF()));
    row->addWidget(symbol, 0, Qt::AlignVCenter);

    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    title_ = new QLabel(titleText(), this);
    title_->setObjectName(QStringLiteral("page_title"));
    title_->setTextFormat(Qt::PlainText);
    setTextColor(title_, tone);
    texts->addWidget(title_);
    if (const QString key = statusKey(); !key.isEmpty()) {
        status_ = new ReactiveLocalizedText(key, {}, this);
        status_->setObjectName(QStringLiteral("page_status"));
        status_->setFont(captionFont(this));
        setTextColor(status_, secondary);
        texts->addWidget(status_);
    }
    row->addLayout(texts, 1);
    row->addStretch();

    count_ = new QLabel(countText(), this);
    count_->setObjectName(QStringLiteral("page_count"));
    count_->setTextFormat(Qt::PlainText);
    count_->setFont(captionFont(this));
    setTextColor(count_, secondary);
    row->addWidget(count_, 0, Qt::AlignVCenter);

    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setEnabled(canFit_);
    auto* effect = new QGraphicsOpacityEffect(this);
    effect->setOpacity(canFit_ ? 1.0 : 0.6);
    setGraphicsEffect(effect);
    connect(this, &QAbstractButton::clicked, this, [this] {
        if (onTap_) {
            auto tap = onTap_;
            tap();
        }
    });
}

double PageMenuItem::opacity() const {
    auto* effect = qobject_cast<QGraphicsOpacityEffect*>(graphicsEffect());
    return effect ? effect->opacity() : 1.0;
}

QString PageMenuItem::titleText() const {
    return page_ ? page_->displayTitle(pageIndex_) : QString();
}

QString PageMenuItem::statusKey() const {
    if (isCurrent_) {
        return QStringLiteral("current_page");
    }
    return canFit_ ? QString() : QStringLiteral("page_full");
}

QString PageMenuItem::countText() const {
    const qint64 count = page_ ? qint64(page_->items.size()) : 0;
    return localizedFormat("page_item_count", count, MosaroPageNode::capacity());
}

QString PageMenuItem::symbolName() const {
    return canFit_ ? QStringLiteral("doc.plaintext") : QStringLiteral("doc.plaintext.fill");
}

QSize PageMenuItem::sizeHint() const {
    return layout() ? layout()->sizeHint() : QAbstractButton::sizeHint();
}

void PageMenuItem::paintEvent(QPaintEvent*) {
    if (!isHovered_ || !canFit_) {
        return;
    }
    QPainter painter(this);
    QColor tint = palette().color(QPalette::Highlight);
    tint.setAlphaF(0.1f);
    painter.fillRect(rect(), tint);
}

void PageMenuItem::enterEvent(QEnterEvent* event) {
    QAbstractButton::enterEvent(event);
    isHovered_ = true;
    update();
}

void PageMenuItem::leaveEvent(QEvent* event) {
    QAbstractButton::leaveEvent(event);
    isHovered_ = false;
    update();
}

} // namespace mosaro
