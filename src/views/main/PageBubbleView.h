#pragma once

// One bubble of the category page selector: a dot in the page's category
// colour and the page's short title, 90 to 150 points wide plus padding. Its
// look follows from whether it is the current page, whether a title edit is
// open on it, whether it is hovered, whether Command is held and whether any
// page is being dragged.

#include <QColor>
#include <QFont>
#include <QRectF>
#include <QString>

#include <optional>

class QPainter;

namespace mosaro {

struct PageBubbleView {
    static constexpr double minContentWidth = 90;
    static constexpr double maxContentWidth = 150;
    static constexpr double minContentHeight = 20;
    static constexpr double horizontalPadding = 10;
    static constexpr double verticalPadding = 6;
    static constexpr double dotDiameter = 8;
    static constexpr double contentSpacing = 6;
    static constexpr double dragBand = 10; // the drop area reaches this far above and below
    // What a frameless line edit keeps beside its text: its margins and the caret.
    static constexpr double editorTextMargins = 8;
    static constexpr int lastBadgeIndex = 8;

    qsizetype index = 0;
    qint64 pageId = 0;
    QString title; // the page's short title
    std::optional<qint64> categoryId;
    qsizetype currentPage = 0;
    bool isEditingPageTitle = false;
    bool isCmdPressed = false;
    std::optional<qsizetype> hoveredIndex;
    std::optional<qint64> draggingPageId;

    static QFont titleFont();
    static QFont editorFont();

    bool isCurrent() const { return index == currentPage; }
    // The title editor is shown in this bubble.
    bool isEditing() const { return isCurrent() && isEditingPageTitle; }
    bool isHovered() const { return hoveredIndex && *hoveredIndex == index; }
    bool isDragUnderway() const { return draggingPageId.has_value(); }

    // The user's colour for the category, else its default one; none without
    // a category or for an id without a colour.
    std::optional<QColor> categoryColor() const;
    bool showsCommandBadge() const { return isCmdPressed && index <= lastBadgeIndex && !isEditing(); }
    bool canDrag() const { return !isEditing(); }
    double shadowOpacity() const { return isHovered() ? 0.35 : 0.0; }
    // Behind the editor only.
    QColor editingBackground(bool dark) const;
    // The cursor over the bubble: the open hand, or the arrow on the open editor.
    bool showsOpenHand() const { return !isEditing(); }

    // The title's width as drawn, or as the editor needs it while editing.
    double titleWidth() const;
    double contentWidth() const;
    // The whole bubble with its padding.
    QSizeF size() const;
    // Clicks and hovering take the bubble; a page drag 10 points more above and below.
    QRectF hitRect(const QRectF& frame) const;
    // Where the title or the editor goes.
    QRectF titleRect(const QRectF& frame) const;
    QRectF badgeRect(const QRectF& frame) const;

    void paint(QPainter& painter, const QRectF& frame, bool dark, const QColor& label) const;
};

} // namespace mosaro
