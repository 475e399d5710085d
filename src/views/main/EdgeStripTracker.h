#pragma once

// The two strips at the left and right edges of a page that turn the page
// while an item is dragged over them: one entry turns at most one page, so
// the drag has to leave a strip and come back to turn again.

#include <QPointF>
#include <QSizeF>

namespace mosaro {

class EdgeStripTracker {
public:
    enum class Strip { none, left, right };
    static constexpr double stripWidth = 50;

    // The strip under a drag at position over an area of the given size.
    static Strip stripAt(QPointF position, QSizeF area);
    // Follows the drag; answers the strip it has just entered (none otherwise).
    Strip dragMoved(QPointF position, QSizeF area);
    void dragLeft() { current_ = Strip::none; }
    Strip current() const { return current_; }

private:
    Strip current_ = Strip::none;
};

} // namespace mosaro
