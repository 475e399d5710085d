#pragma once

// What a collection view asks of its layout: frames for its items within the
// view's bounds. The view prepares the layout before it asks for frames and
// again whenever the layout says a new size needs it.

#include <QRectF>
#include <QSizeF>

#include <optional>
#include <vector>

namespace mosaro {

class CollectionViewLayout {
public:
    virtual ~CollectionViewLayout() = default;

    // Recomputes every frame for the bounds and the number of items.
    virtual void prepare(QSizeF bounds, qsizetype itemCount) = 0;
    // Whether a new bounds size needs a new preparation.
    virtual bool shouldInvalidateForBoundsChange(QSizeF size) const = 0;
    virtual std::optional<QRectF> frameForItem(qsizetype index) const = 0;
    // Indices whose frames meet rect, in item order.
    virtual std::vector<qsizetype> itemsInRect(const QRectF& rect) const = 0;
};

} // namespace mosaro
