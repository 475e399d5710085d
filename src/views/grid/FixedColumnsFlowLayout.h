#pragma once

// The layout of one grid page: a fixed grid of MAX_COLS columns and MAX_ROWS
// rows that fills the page without scrolling. Icon size, item size, gaps and
// margins follow from the bounds and the settings at every preparation. A
// group page reuses the root grid's geometry whenever its items fit at that
// size. Also answers where a drop at a point would go.

#include "model/GridGeometry.h"
#include "settings/SettingsEnums.h"
#include "views/grid/CollectionViewLayout.h"

#include <QPointer>

namespace mosaro {

class FixedColumnsFlowLayout : public GridLayoutReference, public CollectionViewLayout {
    Q_OBJECT
public:
    // What a preparation reads of the settings.
    struct Settings {
        qint64 rows = 5;
        qint64 columns = 7;
        bool compactGroupView = true;
        bool showAppLabels = true;
        double labelHeight = 33;
        WindowMode windowMode = WindowMode::fullScreen;
        double windowSidePaddingPercent = 4;
        double pageSidePaddingPercent = 12.842592592592592;
        double preferredIconSize = 128;
        // The values of Configuration::shared() now.
        static Settings current();
    };

    struct Insets {
        double top = 0;
        double left = 0;
        double bottom = 0;
        double right = 0;
        friend bool operator==(const Insets&, const Insets&) = default;
    };

    // Where a drop at a point goes: onto an item, or into the gap before an index.
    struct DropTarget {
        enum class Kind { onItem, gapBefore };
        Kind kind = Kind::onItem;
        qsizetype index = 0;
        QRectF frame; // the item's frame, or the gap indicator's bar
    };

    explicit FixedColumnsFlowLayout(QObject* parent = nullptr);

    void prepare(QSizeF bounds, qsizetype itemCount) override;
    void prepare(QSizeF bounds, qsizetype itemCount, const Settings& settings);
    bool shouldInvalidateForBoundsChange(QSizeF size) const override;
    std::optional<QRectF> frameForItem(qsizetype index) const override;
    std::vector<qsizetype> itemsInRect(const QRectF& rect) const override;

    // The page never scrolls: its content is its bounds.
    QSizeF contentSize() const { return preparedBoundsSize.value_or(QSizeF()); }
    qsizetype itemCount() const { return qsizetype(frames_.size()); }

    std::optional<DropTarget> dropTarget(QPointF point) const;
    // A bar 4 points wide and one item tall where an insertion before index would go.
    std::optional<QRectF> gapIndicator(qsizetype index) const;

    GridGeometry currentGeometry() const override;

    QSizeF itemSize{0, 0};
    double minimumInteritemSpacing = 0; // column gap
    double minimumLineSpacing = 0;      // row gap
    Insets sectionInset;
    std::optional<QSizeF> preparedBoundsSize;
    bool isGroupView = false;
    bool isMultiPageGroup = false;
    QPointer<FixedColumnsFlowLayout> referenceLayout; // a group's view of the root grid's layout
    double calculatedIconSize = 80;

private:
    void computeGeometry(QSizeF bounds, qsizetype itemCount, const Settings& settings);
    bool reuseReference(double width, double height, double columns, double rows,
                        const GridGeometry& reference);
    void buildAttributes(qsizetype itemCount);

    std::vector<QRectF> frames_;
    qsizetype columns_ = 1; // of the last preparation, at least 1
};

} // namespace mosaro
