#include "views/main/TextFit.h"

#include <QAbstractItemModel>
#include <QGlyphRun>
#include <QTextDocument>
#include <QTextLayout>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QAbstractItemDelegate>
#include <QtWidgets/QAbstractItemView>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QStyle>
#include <QtWidgets/QStyleOptionViewItem>
#include <QtWidgets/QToolButton>

#include <algorithm>
#include <cmath>

namespace mosaro {
namespace {

constexpr int unbounded = 1 << 20;

// The widget's own name, else its class and the nearest named ancestor.
QString nameOf(const QWidget& widget) {
    if (!widget.objectName().isEmpty()) {
        return widget.objectName();
    }
    QString name = QString::fromLatin1(widget.metaObject()->className());
    for (const QWidget* w = widget.parentWidget(); w; w = w->parentWidget()) {
        if (!w->objectName().isEmpty()) {
            return name + QLatin1Char('@') + w->objectName();
        }
    }
    return name;
}

// The glyphs of text in font that no font had, fallback fonts included: the
// shaper gives them glyph 0, the empty box.
int missingGlyphs(const QFont& font, QString text) {
    text.replace(QLatin1Char('\n'), QChar::LineSeparator);
    QTextLayout layout(text, font);
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(unbounded);
    }
    layout.endLayout();
    int missing = 0;
    for (const QGlyphRun& run : layout.glyphRuns()) {
        for (const quint32 glyph : run.glyphIndexes()) {
            missing += glyph == 0 ? 1 : 0;
        }
    }
    return missing;
}

// The width of place (in widget's coordinates) that its ancestors leave
// shown, up to the window or to the viewport of a scroll area, whose content
// scrolls.
int shownWidth(const QWidget& widget, QRect place) {
    for (const QWidget* w = &widget; !w->isWindow() && w->parentWidget(); w = w->parentWidget()) {
        const QWidget* parent = w->parentWidget();
        const auto* area = qobject_cast<const QAbstractScrollArea*>(parent->parentWidget());
        if (area && area->viewport() == parent) {
            break;
        }
        place.translate(w->pos());
        place.setLeft(std::max(place.left(), 0));
        place.setRight(std::min(place.right(), parent->width() - 1));
        if (place.width() <= 0) {
            return 0;
        }
    }
    return std::max(0, place.width());
}

// Where a label draws its text, as QLabel::paintEvent works it out.
QRect labelTextRect(const QLabel& label) {
    const int margin = label.margin();
    QRect rect = label.contentsRect().adjusted(margin, margin, -margin, -margin);
    int indent = label.indent();
    if (indent < 0 && label.frameWidth() > 0) {
        indent = label.fontMetrics().horizontalAdvance(QLatin1Char('x')) / 2 - margin;
    }
    if (indent > 0) {
        const Qt::Alignment align = QStyle::visualAlignment(label.layoutDirection(), label.alignment());
        if (align & Qt::AlignLeft) {
            rect.setLeft(rect.left() + indent);
        }
        if (align & Qt::AlignRight) {
            rect.setRight(rect.right() - indent);
        }
        if (align & Qt::AlignTop) {
            rect.setTop(rect.top() + indent);
        }
        if (align & Qt::AlignBottom) {
            rect.setBottom(rect.bottom() - indent);
        }
    }
    return rect;
}

bool isRichText(const QLabel& label) {
    switch (label.textFormat()) {
    case Qt::RichText:
    case Qt::MarkdownText:
        return true;
    case Qt::AutoText:
        return Qt::mightBeRichText(label.text());
    default:
        return false;
    }
}

// The characters a label shows: its text, or what its markup reads as.
QString shownText(const QLabel& label) {
    if (!isRichText(label)) {
        return label.text();
    }
    QTextDocument document;
    if (label.textFormat() == Qt::MarkdownText) {
        document.setMarkdown(label.text());
    } else {
        document.setHtml(label.text());
    }
    return document.toPlainText();
}

// The size the label's text takes laid out as the label lays it out: on
// one line each (or in width when it wraps; a word longer than that sticks
// out).
QSize labelTextSize(const QLabel& label, int width) {
    if (isRichText(label)) {
        QTextDocument document;
        document.setDefaultFont(label.font());
        document.setDocumentMargin(0);
        if (label.textFormat() == Qt::MarkdownText) {
            document.setMarkdown(label.text());
        } else {
            document.setHtml(label.text());
        }
        document.setTextWidth(label.wordWrap() ? width : -1);
        return QSize(int(std::ceil(document.idealWidth())), int(std::ceil(document.size().height())));
    }
    // Laid out from the top left: centring at a fraction of a pixel would
    // round the box a pixel wider or taller than the text.
    int flags = Qt::AlignLeft | Qt::AlignTop | Qt::TextExpandTabs;
    if (label.wordWrap()) {
        flags |= Qt::TextWordWrap;
    }
    return label.fontMetrics()
        .boundingRect(QRect(0, 0, label.wordWrap() ? width : unbounded, unbounded), flags, label.text())
        .size();
}

std::vector<TextFit> labelFit(const QLabel& label) {
    if (label.text().isEmpty()) {
        return {};
    }
    const QRect rect = labelTextRect(label);
    return {{nameOf(label), -1, label.text(), labelTextSize(label, rect.width()),
             QSize(shownWidth(label, rect), rect.height()), missingGlyphs(label.font(), shownText(label))}};
}

// A button or picker needs what its style asks for its text.
TextFit wholeWidgetFit(const QWidget& widget, const QString& text) {
    return {nameOf(widget),
            -1,
            text,
            widget.sizeHint(),
            QSize(shownWidth(widget, widget.rect()), widget.height()),
            missingGlyphs(widget.font(), text)};
}

std::vector<TextFit> buttonFit(const QAbstractButton& button) {
    if (button.text().isEmpty()) {
        return {};
    }
    // An icon-only tool button does not draw its text.
    if (const auto* tool = qobject_cast<const QToolButton*>(&button);
        tool && tool->toolButtonStyle() == Qt::ToolButtonIconOnly && !tool->icon().isNull()) {
        return {};
    }
    return {wholeWidgetFit(button, button.text())};
}

// The rows of an item view drawn in its viewport, each with the size the
// delegate asks for (icon, text and margins) and its place there.
std::vector<TextFit> itemViewFits(const QAbstractItemView& view) {
    std::vector<TextFit> fits;
    const QAbstractItemModel* model = view.model();
    const QWidget& viewport = *view.viewport();
    if (!model) {
        return fits;
    }
    QStyleOptionViewItem option;
    option.initFrom(&view);
    option.font = view.font();
    option.fontMetrics = view.fontMetrics();
    const int small = view.style()->pixelMetric(QStyle::PM_SmallIconSize, nullptr, &view);
    option.decorationSize = view.iconSize().isValid() ? view.iconSize() : QSize(small, small);
    option.decorationPosition = QStyleOptionViewItem::Left;
    option.decorationAlignment = Qt::AlignCenter;
    option.displayAlignment = Qt::AlignLeading | Qt::AlignVCenter;
    option.textElideMode = view.textElideMode();
    const QModelIndex root = view.rootIndex();
    for (int row = 0; row < model->rowCount(root); ++row) {
        const QModelIndex index = model->index(row, 0, root);
        const QRect place = view.visualRect(index);
        const QString text = index.data(Qt::DisplayRole).toString();
        if (text.isEmpty() || !place.intersects(viewport.rect())) {
            continue;
        }
        option.rect = place;
        QAbstractItemDelegate* delegate = view.itemDelegateForIndex(index);
        const QSize needed = delegate ? delegate->sizeHint(option, index) : QSize();
        const QVariant font = index.data(Qt::FontRole);
        fits.push_back({nameOf(view), row, text, needed,
                        QSize(shownWidth(viewport, place.intersected(viewport.rect())), place.height()),
                        missingGlyphs(font.isValid() ? font.value<QFont>() : option.font, text)});
    }
    return fits;
}

} // namespace

std::vector<TextFit> TextFit::measure(const QWidget& widget) {
    if (const auto* label = qobject_cast<const QLabel*>(&widget)) {
        return labelFit(*label);
    }
    if (const auto* button = qobject_cast<const QAbstractButton*>(&widget)) {
        return buttonFit(*button);
    }
    if (const auto* picker = qobject_cast<const QComboBox*>(&widget)) {
        return picker->currentText().isEmpty()
                   ? std::vector<TextFit>{}
                   : std::vector<TextFit>{wholeWidgetFit(*picker, picker->currentText())};
    }
    if (const auto* view = qobject_cast<const QAbstractItemView*>(widget.parentWidget());
        view && view->viewport() == &widget) {
        return itemViewFits(*view);
    }
    return {};
}

} // namespace mosaro
