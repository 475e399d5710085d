/*
 * Builds a menu row from a symbol in a fixed 16 by 16 box and a localized text that takes the
 * remaining width. The constructor does the whole setup and hands the tap callback to the base
 * button through callOnClick.
 */
#include "views/grid/CreateNewPageMenuItem.h"

#include "settings/ReactiveLocalizedText.h"
#include "views/overlays/SymbolImage.h"

#include <QPainter>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>

namespace mosaro {

CreateNewPageMenuItem::CreateNewPageMenuItem(std::function<void()> onTap, QWidget* parent)
    : HoverHighlightButton(parent) {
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
    callOnClick(std::move(onTap));
}

// Child widgets paint after their parent, so the highlight drawn here lies behind the symbol and
// the text.
void CreateNewPageMenuItem::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    paintHighlight(painter);
}

} // namespace mosaro
