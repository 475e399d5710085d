/*
 * Turns bounds, an item count and settings into one frame per item, then answers queries from
 * those frames. A preparation first works out icon size, gaps and insets, then lays the frames out
 * row by row; lookups, hit tests and drop targets read that stored result, so they describe the
 * last preparation and not later changes to the public fields. A group layout may take its sizes
 * from the layout in referenceLayout, which therefore has to be prepared or captured first.
 */
#include "views/grid/FixedColumnsFlowLayout.h"

#include "settings/Configuration.h"

#include <algorithm>
#include <cmath>

namespace mosaro {
namespace {

// A stored count below 1 would give a page without room; one row or column it is.
qint64 atLeastOne(qint64 count) {
    return std::max<qint64>(count, 1);
}

} // namespace

FixedColumnsFlowLayout::Settings FixedColumnsFlowLayout::Settings::current() {
    const Configuration& config = Configuration::shared();
    Settings s;
    s.rows = config.MAX_ROWS();
    s.columns = config.MAX_COLS();
    s.compactGroupView = config.compactGroupView();
    s.showAppLabels = config.showAppLabels();
    s.labelHeight = config.labelHeight();
    s.windowMode = config.windowMode();
    s.windowSidePaddingPercent = config.windowSidePaddingPercent();
    s.pageSidePaddingPercent = config.pageSidePaddingPercent();
    s.preferredIconSize = config.preferredIconSize();
    return s;
}

FixedColumnsFlowLayout::FixedColumnsFlowLayout(QObject* parent) : GridLayoutReference(parent) {}

void FixedColumnsFlowLayout::prepare(QSizeF bounds, qsizetype itemCount) {
    prepare(bounds, itemCount, Settings::current());
}

// The order matters: buildAttributes reads the columns_, itemSize, gaps and insets that
// computeGeometry has just written.
void FixedColumnsFlowLayout::prepare(QSizeF bounds, qsizetype itemCount, const Settings& settings) {
    computeGeometry(bounds, itemCount, settings);
    buildAttributes(itemCount);
}

bool FixedColumnsFlowLayout::shouldInvalidateForBoundsChange(QSizeF size) const {
    // True before the first preparation. Comparing the components is exact, where QSizeF's own ==
    // tolerates tiny differences.
    return !preparedBoundsSize || preparedBoundsSize->width() != size.width() ||
           preparedBoundsSize->height() != size.height();
}

std::optional<QRectF> FixedColumnsFlowLayout::frameForItem(qsizetype index) const {
    if (index < 0 || index >= itemCount()) {
        return std::nullopt;
    }
    return frames_[std::size_t(index)];
}

std::vector<qsizetype> FixedColumnsFlowLayout::itemsInRect(const QRectF& rect) const {
    std::vector<qsizetype> hits;
    for (qsizetype i = 0; i < itemCount(); ++i) {
        if (frames_[std::size_t(i)].intersects(rect)) {
            hits.push_back(i);
        }
    }
    return hits;
}

GridGeometry FixedColumnsFlowLayout::currentGeometry() const {
    // The column gap goes before the row gap; reuseReference in a group's layout reads them back
    // as columnGap and rowGap.
    return {calculatedIconSize, itemSize, minimumInteritemSpacing, minimumLineSpacing};
}

void FixedColumnsFlowLayout::computeGeometry(QSizeF bounds, qsizetype itemCount, const Settings& settings) {
    preparedBoundsSize = bounds;
    const double W = bounds.width();
    const double H = bounds.height();
    const double c = double(atLeastOne(settings.columns));
    columns_ = qsizetype(atLeastOne(settings.columns));

    double r = double(atLeastOne(settings.rows));
    if (isGroupView && settings.compactGroupView && !isMultiPageGroup) {
        // A compact group counts only the rows it fills: 10 items in 7 columns give 2 rows, and an
        // empty group still gets 1, which keeps the divisions by r defined.
        r = itemCount == 0 ? 1.0 : std::ceil(double(itemCount) / c);
    }

    const double g = isGroupView ? 0 : 10;
    const double L = settings.showAppLabels ? settings.labelHeight + 4 : 0;
    const double V = isGroupView ? 60 : 3;
    double S = 64;
    if (!isGroupView) {
        const double percent = settings.windowMode == WindowMode::window ? settings.windowSidePaddingPercent
                                                                         : settings.pageSidePaddingPercent;
        S = W * percent / 100;
    }

    double B = 48;
    double P = settings.preferredIconSize;
    if (isGroupView && referenceLayout) {
        // A captured geometry wins over the reference layout's live one.
        const GridGeometry R = referenceLayout->capturedGeometry ? *referenceLayout->capturedGeometry
                                                                 : referenceLayout->currentGeometry();
        if (reuseReference(W, H, c, r, R)) {
            return;
        }
        // When the items don't fit at the root's size, its icon size becomes both the upper limit
        // and the size the side margins give way for, so group icons never grow larger than the
        // root's.
        B = P = R.iconSize;
    }

    // The side margin is at most S, but shrinks to leave room for icons of size B. With 7 columns,
    // a gap of 10 and W = 500, (500 - 336 - 80) / 2 = 42 wins over an S of 64.
    const double s = std::min(std::max((W - B * c - (c + 1) * g) / 2, 0.0), S);
    const double Uw = W - 2 * s;
    const double Uh = H - 2 * V;
    // The tightest of preferred size, row height less label, and column width decides. With W =
    // 1920, H = 1080, 5 rows and the default settings these are 128, about 166 and about 192, so
    // the icon is 128. The floor of 1 keeps it positive in tiny bounds.
    const double icon = std::max(1.0, std::min({P, (Uh - (r + 1) * g) / r - L, (Uw - (c + 1) * g) / c}));
    calculatedIconSize = icon;
    itemSize = QSizeF(icon, icon + L);
    const double spareWidth = Uw - c * icon;
    minimumInteritemSpacing = std::max(g, c - 1 >= 1 ? spareWidth / (c - 1) : spareWidth);
    const double spareHeight = Uh - r * itemSize.height();
    if (!isGroupView) {
        // Spare height is split over r + 1 gaps, because the top inset is one of them: 249 spare
        // points with 5 rows give 41.5 each.
        minimumLineSpacing = std::max(g, spareHeight / (r + 1));
        sectionInset = {minimumLineSpacing, s, 100, s};
    } else {
        // The 60-point insets lie outside the spare height here, so only the r - 1 gaps between
        // rows share it; a single row avoids the division by zero.
        minimumLineSpacing = std::max(0.0, r - 1 >= 1 ? spareHeight / (r - 1) : spareHeight);
        sectionInset = {60, s, 60, s};
    }
}

bool FixedColumnsFlowLayout::reuseReference(double W, double H, double c, double r, const GridGeometry& R) {
    // Refuses before writing any field, so the caller can go on with its own calculation. Gaps
    // don't count: items that fit edge to edge are enough.
    if (W < c * R.itemSize.width() || H < r * R.itemSize.height()) {
        return false;
    }
    calculatedIconSize = R.iconSize;
    itemSize = R.itemSize;
    double fw = W - c * itemSize.width();
    if (c - 1 >= 1) {
        fw /= (c - 1);
    }
    double fh = H - r * itemSize.height();
    if (r - 1 >= 1) {
        fh /= (r - 1);
    }
    // Gaps may shrink below the reference's but never exceed it; what is left over centres the
    // block. Three 128-point columns in W = 600 leave 108 per gap; capped at 30 they use 444, so
    // each side gets 78.
    minimumInteritemSpacing = std::min(std::max(fw, 0.0), R.columnGap);
    minimumLineSpacing = std::min(std::max(fh, 0.0), R.rowGap);
    const double usedWidth = std::max(c - 1, 0.0) * minimumInteritemSpacing + c * itemSize.width();
    const double usedHeight = std::max(r - 1, 0.0) * minimumLineSpacing + r * itemSize.height();
    const double horizontal = std::max((W - usedWidth) / 2, 0.0);
    const double vertical = std::min(std::max((H - usedHeight) / 2, 0.0), 60.0);
    sectionInset = {vertical, horizontal, vertical, horizontal};
    return true;
}

void FixedColumnsFlowLayout::buildAttributes(qsizetype itemCount) {
    frames_.clear();
    for (qsizetype i = 0; i < itemCount; ++i) {
        // Row-major order: with 7 columns, index 9 lands in column 2 of row 1. Items beyond the
        // row count still get frames, further down.
        const qsizetype column = i % columns_;
        const qsizetype row = i / columns_;
        const double x = sectionInset.left + double(column) * (itemSize.width() + minimumInteritemSpacing);
        const double y = sectionInset.top + double(row) * (itemSize.height() + minimumLineSpacing);
        frames_.emplace_back(QPointF(x, y), itemSize);
    }
}

std::optional<FixedColumnsFlowLayout::DropTarget> FixedColumnsFlowLayout::dropTarget(QPointF point) const {
    if (!preparedBoundsSize || !QRectF(QPointF(0, 0), *preparedBoundsSize).contains(point)) {
        return std::nullopt;
    }
    const double rowHeight = std::max(itemSize.height() + minimumLineSpacing, 1.0);
    // Each row's band reaches half a gap above and below its items, so a point between two rows
    // belongs to the nearer one. Points above the first band are clamped to row 0.
    const double rowPosition = (point.y() - sectionInset.top + 0.5 * minimumLineSpacing) / rowHeight;
    const qsizetype row = std::max<qsizetype>(qsizetype(std::floor(rowPosition)), 0);
    const qsizetype count = itemCount();
    // Below the last filled row both limits equal count, so the loop is skipped and the drop goes
    // after the last item.
    const qsizetype first = std::min(count, row * columns_);
    const qsizetype end = std::min(count, first + columns_);

    auto gap = [this](qsizetype index) {
        return DropTarget{DropTarget::Kind::gapBefore, index, gapIndicator(index).value_or(QRectF())};
    };
    for (qsizetype i = first; i < end; ++i) {
        const QRectF frame = frames_[std::size_t(i)];
        // Only the middle 60 percent of an item takes a drop onto it. For an item from x = 200 to
        // 300 that is 220 to 280; 210 means the gap before it, and 290 falls through to the next
        // item.
        const double side = 0.2 * frame.width();
        if (frame.adjusted(side, 0, -side, 0).contains(point)) {
            return DropTarget{DropTarget::Kind::onItem, i, frame};
        }
        if (frame.center().x() > point.x()) {
            return gap(i);
        }
    }
    return gap(end);
}

std::optional<QRectF> FixedColumnsFlowLayout::gapIndicator(qsizetype index) const {
    const qsizetype count = itemCount();
    if (index < 0 || index > count) {
        return std::nullopt;
    }
    QRectF reference;
    double x = 0;
    if (index < count) {
        reference = frames_[std::size_t(index)];
        // The first item of a row has no neighbour on its left, so the bar sits 6 points outside
        // it instead of in the middle of a column gap.
        x = index % columns_ == 0 ? reference.left() - 6 : reference.left() - minimumInteritemSpacing / 2;
    } else if (count > 0) {
        reference = frames_.back();
        x = reference.right() + 6;
    } else {
        // On an empty page the bar stands where the first item would be.
        reference = QRectF(QPointF(sectionInset.left, sectionInset.top), itemSize);
        x = sectionInset.left - 6;
    }
    return QRectF(std::max(x - 2, 0.0), reference.top(), 4, reference.height());
}

} // namespace mosaro
