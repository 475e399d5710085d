#pragma once

// One dot of the dot page selector: its look follows from whether its page
// is dragged, current or hovered, and whether any page drag is under way.

#include <QColor>
#include <QRectF>

#include <optional>

class QPainter;

namespace mosaro {

struct PageDotView {
    static constexpr double slotSize = 30; // each dot's place in the row
    static constexpr double dotDiameter = 8;

    qsizetype index = 0;
    qint64 pageId = 0;
    qsizetype currentPage = 0;
    std::optional<qsizetype> hoveredIndex;
    std::optional<qint64> draggingPageId;

    bool isDragged() const { return draggingPageId && *draggingPageId == pageId; }
    bool isCurrent() const { return index == currentPage; }
    bool isHovered() const { return hoveredIndex && *hoveredIndex == index; }
    bool isDragUnderway() const { return draggingPageId.has_value(); }

    QColor fillColor() const;
    QColor ringColor() const;
    double scale() const;
    double shadowOpacity() const;
    // What takes clicks, hovering and drops: the slot, reaching 24 points up
    // and 10 down while a page is dragged.
    QRectF hitRect(const QRectF& slot) const;
    // The dot (and its page number while dragging) in its slot.
    void paint(QPainter& painter, const QRectF& slot) const;
};

} // namespace mosaro
