/*
 * Paints one checklist line by hand in a single pass: highlight, tick, optional category dot and
 * title from left to right, then the item count at the right edge. The row keeps no copy of title,
 * colour or count; they are read from the page and the shared managers at each paint. That is why
 * the selection setter and the connected signals only need to request a repaint.
 */
#include "views/toolbar/PageChecklistRow.h"

#include "discovery/CategoryManager.h"
#include "model/MosaroPageNode.h"
#include "settings/Configuration.h"
#include "settings/LanguageManager.h"
#include "settings/TypeScale.h"
#include "views/overlays/TextColor.h"
#include "views/toolbar/ToolbarSymbols.h"

#include <QPainter>

namespace mosaro {

PageChecklistRow::PageChecklistRow(PagePtr page, qsizetype index, QWidget* parent)
    : HoverHighlightButton(parent), page_(std::move(page)), index_(index) {
    // The name carries the index given here, so index 2 gives page_row_2.
    setObjectName(QStringLiteral("page_row_%1").arg(index));
    setAttribute(Qt::WA_Hover);
    setFocusPolicy(Qt::NoFocus);
    // Passing the row as context drops these connections when it is destroyed, so the shared
    // managers cannot call into a deleted row.
    auto redraw = [this] { update(); };
    connect(&CategoryManager::shared(), &CategoryManager::customCategoryNamesChanged, this, redraw);
    connect(&CategoryManager::shared(), &CategoryManager::customCategoryColorsChanged, this, redraw);
    connect(&LanguageManager::shared(), &LanguageManager::currentLanguageChanged, this, redraw);
    connect(&Configuration::shared(), &Configuration::pageSelectorStyleChanged, this, redraw);
}

void PageChecklistRow::setSelected(bool selected) {
    isSelected_ = selected;
    update();
}

std::optional<QColor> PageChecklistRow::categoryColor(const MosaroPageNode& page) {
    if (!page.categoryId) {
        return std::nullopt;
    }
    const int id = int(*page.categoryId);
    if (auto custom = CategoryManager::shared().customColor(id)) {
        return custom;
    }
    const auto& defaults = CategoryManager::defaultCategoryColors();
    if (defaults.contains(id)) {
        return defaults.value(id);
    }
    // A category id with neither a custom nor a default colour ends here, and its row is drawn
    // without a dot.
    return std::nullopt;
}

bool PageChecklistRow::showsCategoryDot() const {
    return Configuration::shared().pageSelectorStyle() == PageSelectorStyle::category &&
           categoryColor(*page_).has_value();
}

QString PageChecklistRow::titleText() const {
    return page_->displayTitle(index_);
}

QString PageChecklistRow::countText() const {
    return QString::number(page_->items.size());
}

QSize PageChecklistRow::sizeHint() const {
    return {240, fontMetrics().height() + 10};
}

void PageChecklistRow::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor accent = palette().color(QPalette::Highlight);
    const QColor secondary = secondaryTextColor(this);
    paintHighlight(p, 4);
    qreal x = 8;
    const QPixmap tick =
        toolbarSymbol(isSelected_ ? QStringLiteral("checkmark.circle.fill") : QStringLiteral("circle"), 14,
                      isSelected_ ? accent : secondary, devicePixelRatioF());
    // Layout runs in logical units, while the pixmap may hold more pixels on a high-density
    // screen.
    const QSizeF ts = tick.deviceIndependentSize();
    p.drawPixmap(QPointF(x, (height() - ts.height()) / 2), tick);
    x += ts.width() + 8;
    if (showsCategoryDot()) {
        p.setPen(Qt::NoPen);
        // The optional holds a value here because showsCategoryDot() has just checked the same
        // lookup.
        p.setBrush(*categoryColor(*page_));
        p.drawEllipse(QRectF(x, height() / 2.0 - 4, 8, 8));
        x += 16;
    }
    const QFont caption = TypeScale::font(TypeScale::Style::subheadline, QFont::Normal, font());
    const int countWidth = QFontMetrics(caption).horizontalAdvance(countText()) + 8;
    p.setPen(palette().color(QPalette::WindowText));
    // Title and count share the edge at width - countWidth - 8. With width 240, x 30 and
    // countWidth 20 the title gets 182 and ends at 212, where the count's box starts; the 8
    // included in countWidth keeps the right-aligned digits off the title.
    const QRectF titleRect(x, 0, width() - x - countWidth - 8, height());
    p.drawText(titleRect, Qt::AlignVCenter | Qt::AlignLeft,
               fontMetrics().elidedText(titleText(), Qt::ElideRight, int(titleRect.width())));
    // Switched only after the title is drawn, since its eliding was measured with the widget's own
    // font.
    p.setFont(caption);
    p.setPen(secondary);
    p.drawText(QRectF(width() - countWidth - 8, 0, countWidth, height()), Qt::AlignVCenter | Qt::AlignRight,
               countText());
}

} // namespace mosaro
