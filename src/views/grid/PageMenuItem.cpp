/*
 * Builds one clickable row from a page, its index and two verdicts reached by the caller, whether
 * the items fit and whether this is the current page. The constructor lays out symbol, title,
 * optional status and count, taking their contents from the small text methods below. Those values
 * are not changed afterwards; a row for a new situation is a new object. Whether the page can take
 * the items decides the tone, the symbol, the enabled state, the opacity and the hover tint
 * together.
 */
#include "views/grid/PageMenuItem.h"

#include "model/MosaroPageNode.h"
#include "settings/LanguageManager.h"
#include "settings/ReactiveLocalizedText.h"
#include "settings/TypeScale.h"
#include "views/overlays/SymbolImage.h"
#include "views/overlays/TextColor.h"

#include <QPainter>
#include <QtWidgets/QGraphicsOpacityEffect>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QVBoxLayout>

namespace mosaro {
namespace {

QFont captionFont(const QWidget* widget) {
    return TypeScale::font(TypeScale::Style::subheadline, QFont::Normal, widget->font());
}

} // namespace

// The text methods called in the body read these members, so they have to be set in the
// initializer list.
PageMenuItem::PageMenuItem(qsizetype pageIndex, PagePtr page, bool canFit, bool isCurrent,
                           std::function<void()> onTap, QWidget* parent)
    : HoverHighlightButton(parent), pageIndex_(pageIndex), page_(std::move(page)), canFit_(canFit),
      isCurrent_(isCurrent) {
    // The index counts from 0, so the first page's row is named page_row_0.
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
    // Page titles are shown literally, even if they contain something that looks like rich text.
    title_->setTextFormat(Qt::PlainText);
    setWindowTextColor(title_, tone);
    texts->addWidget(title_);
    // A page that fits and is not the current one has no status line, and status_ stays null for
    // it.
    if (const QString key = statusKey(); !key.isEmpty()) {
        status_ = new ReactiveLocalizedText(key, {}, this);
        status_->setObjectName(QStringLiteral("page_status"));
        status_->setFont(captionFont(this));
        setWindowTextColor(status_, secondary);
        texts->addWidget(status_);
    }
    row->addLayout(texts, 1);
    row->addStretch();

    count_ = new QLabel(countText(), this);
    count_->setObjectName(QStringLiteral("page_count"));
    count_->setTextFormat(Qt::PlainText);
    count_->setFont(captionFont(this));
    setWindowTextColor(count_, secondary);
    row->addWidget(count_, 0, Qt::AlignVCenter);

    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // A disabled button gives no clicks, so onTap does not run for a page that cannot take the
    // items.
    setEnabled(canFit_);
    auto* effect = new QGraphicsOpacityEffect(this);
    effect->setOpacity(canFit_ ? 1.0 : 0.6);
    setGraphicsEffect(effect);
    callOnClick(std::move(onTap));
}

double PageMenuItem::opacity() const {
    auto* effect = qobject_cast<QGraphicsOpacityEffect*>(graphicsEffect());
    return effect ? effect->opacity() : 1.0;
}

QString PageMenuItem::titleText() const {
    return page_ ? page_->displayTitle(pageIndex_) : QString();
}

// The current page is tested first: PageSelectionData marks it as not fitting too, and in the
// other order it would be labelled page_full.
QString PageMenuItem::statusKey() const {
    if (isCurrent_) {
        return QStringLiteral("current_page");
    }
    return canFit_ ? QString() : QStringLiteral("page_full");
}

// Without a page the count is 0 and titleText() is empty, so the row can still be built.
QString PageMenuItem::countText() const {
    const qint64 count = page_ ? qint64(page_->items.size()) : 0;
    return localizedFormat("page_item_count", count, MosaroPageNode::capacity());
}

QString PageMenuItem::symbolName() const {
    return canFit_ ? QStringLiteral("doc.plaintext") : QStringLiteral("doc.plaintext.fill");
}

// Draws only the highlight under the labels, which are child widgets and paint themselves. A row
// that cannot take the items gets none.
void PageMenuItem::paintEvent(QPaintEvent*) {
    if (!canFit_) {
        return;
    }
    QPainter painter(this);
    paintHighlight(painter);
}

} // namespace mosaro
