#pragma once

// The dot page selector: one dot per page on a soft dark capsule. A click on
// a dot turns to its page; the dot under the pointer grows and casts a
// shadow; while a page is dragged every dot shows its page number. The
// current page, the transition direction and the page being dragged belong
// to the pages container and reach the selector through these bindings.

#include "model/MosaroNode.h"
#include "views/main/PageDotView.h"
#include "views/main/PageReorderDragModifier.h"
#include "views/main/PageTransitionDirection.h"
#include "views/main/SelectorFrameLogger.h"

#include <QImage>
#include <QtWidgets/QWidget>

#include <functional>
#include <optional>
#include <vector>

namespace mosaro {

class CirclePageSelector : public QWidget {
    Q_OBJECT
public:
    static constexpr double horizontalPadding = 20;
    static constexpr double verticalPadding = 10;

    explicit CirclePageSelector(QWidget* parent = nullptr);

    // Bindings and callbacks given by the container.
    std::function<void(PageTransitionDirection)> setTransitionDirection;
    std::function<void(qsizetype)> setCurrentPageAnimated;
    // Dragging a dot onto another reorders the pages; the container sets
    // its callbacks.
    PageReorderDragModifier* reorderDrag() const { return reorderDrag_; }

    // The container's pages and state; clickable is false while a search text
    // hides the selector (it then draws nothing and takes no clicks).
    void setState(const std::vector<PagePtr>& pages, qsizetype currentPage,
                  std::optional<qint64> draggingPageId, bool clickable);

    const std::vector<PagePtr>& pages() const { return pages_; }
    qsizetype currentPage() const { return currentPage_; }
    std::optional<qint64> draggingPageId() const { return draggingPageId_; }
    std::optional<qsizetype> hoveredIndex() const { return hoveredIndex_; }
    bool isClickable() const { return clickable_; }

    // The dot of index as it is drawn now.
    PageDotView dot(qsizetype index) const;
    QRectF dotSlot(qsizetype index) const;
    std::optional<qsizetype> dotAt(QPointF point) const;
    // What a click on the dot of index does.
    void selectDot(qsizetype index);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    void setHoveredIndex(std::optional<qsizetype> index);
    const QImage& capsule();

    std::vector<PagePtr> pages_;
    qsizetype currentPage_ = 0;
    std::optional<qint64> draggingPageId_;
    std::optional<qsizetype> hoveredIndex_;
    std::optional<qsizetype> pressedIndex_;
    bool clickable_ = true;
    QImage capsule_;
    PageReorderDragModifier* reorderDrag_ = nullptr;
    SelectorFrameLogger frameLogger_{"circle"};
};

} // namespace mosaro
