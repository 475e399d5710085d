// The page layout: geometry from bounds and settings, group pages against the
// root grid's geometry, item frames and the drop-target rule.

#include "views/grid/FixedColumnsFlowLayout.h"
#include "views/GridTestSupport.h"

#include <gtest/gtest.h>

using namespace mosaro;

namespace {

using Settings = FixedColumnsFlowLayout::Settings;
using Kind = FixedColumnsFlowLayout::DropTarget::Kind;

// 7 x 5, labels on at 12 pt (label height 33), icons up to 128, full screen.
Settings standard() {
    // An item is 37 points higher than its icon, 4 more than labelHeight: an icon of 128 gives
    // 165. The expected numbers below use this 37.
    Settings s;
    s.rows = 5;
    s.columns = 7;
    s.showAppLabels = true;
    s.labelHeight = 33;
    s.preferredIconSize = 128;
    s.windowMode = WindowMode::fullScreen;
    s.pageSidePaddingPercent = 12.842592592592592;
    s.windowSidePaddingPercent = 4;
    s.compactGroupView = false;
    return s;
}

} // namespace

TEST(FixedColumnsFlowLayout, AFullScreenPageOf1440By900GetsTheLargestIconThatFits) {
    FixedColumnsFlowLayout layout;
    layout.prepare(QSizeF(1440, 900), 35, standard());
    const double side = 1440 * 12.842592592592592 / 100; // the padding limit, about 184.933
    EXPECT_DOUBLE_EQ(layout.calculatedIconSize, 128);
    EXPECT_EQ(layout.itemSize, QSizeF(128, 165));
    EXPECT_NEAR(layout.minimumInteritemSpacing, 29.022, 0.001);
    EXPECT_DOUBLE_EQ(layout.minimumLineSpacing, 11.5);
    EXPECT_DOUBLE_EQ(layout.sectionInset.top, 11.5);
    EXPECT_NEAR(layout.sectionInset.left, 184.933, 0.001);
    EXPECT_DOUBLE_EQ(layout.sectionInset.left, side);
    EXPECT_DOUBLE_EQ(layout.sectionInset.bottom, 100);
    EXPECT_DOUBLE_EQ(layout.sectionInset.right, side);
    // Row 0 is the top row; the last item of a full page sits bottom right.
    EXPECT_EQ(*layout.frameForItem(0), QRectF(side, 11.5, 128, 165));
    // Items fill the page row by row: 34 = 4 x 7 + 6 is row 4, column 6.
    const QRectF last = *layout.frameForItem(34);
    EXPECT_NEAR(last.left(), side + 6 * (128 + layout.minimumInteritemSpacing), 1e-9);
    EXPECT_DOUBLE_EQ(last.top(), 11.5 + 4 * (165 + 11.5));
    EXPECT_NEAR(last.right() + side, 1440, 1e-9); // the grid is centred
    EXPECT_EQ(layout.contentSize(), QSizeF(1440, 900));
}

// Margins of 60 above and below leave 480 for five rows of 96, and 96 less 37 is the icon of 59.
// The rows use up the whole height, hence the line gap of 0, while the width leaves (800 - 2 x 64
// - 7 x 59) / 6 = 43.167 between columns.
TEST(FixedColumnsFlowLayout, AGroupPageWithoutReferenceMeasuresItself) {
    FixedColumnsFlowLayout layout;
    layout.isGroupView = true;
    layout.prepare(QSizeF(800, 600), 12, standard()); // compact view off
    EXPECT_DOUBLE_EQ(layout.calculatedIconSize, 59);  // 480 / 5 - 37: limited by the height
    EXPECT_EQ(layout.itemSize, QSizeF(59, 96));
    EXPECT_NEAR(layout.minimumInteritemSpacing, 43.167, 0.001);
    EXPECT_DOUBLE_EQ(layout.minimumLineSpacing, 0);
    EXPECT_EQ(layout.sectionInset, (FixedColumnsFlowLayout::Insets{60, 64, 60, 64}));

    // A group of several pages never compacts, whatever the setting.
    Settings compact = standard();
    // Three items need one row, and then the height would allow 480 - 37 = 443 and no longer hold
    // the icon at 59. The unchanged 59 shows that all five rows still count.
    compact.compactGroupView = true;
    layout.isMultiPageGroup = true;
    layout.prepare(QSizeF(800, 600), 3, compact);
    EXPECT_DOUBLE_EQ(layout.calculatedIconSize, 59);
}

// The rows are the items divided by seven columns, rounded up, and at least one. Eight items give
// 280 / 2 - 37 = 103, fifteen give 56.33 and a full page gives 19. For 0 and 7 items one row would
// allow 243, so the preferred 128 caps the icon.
TEST(FixedColumnsFlowLayout, ACompactSinglePageGroupHasOnlyTheRowsItNeeds) {
    Settings s = standard();
    s.compactGroupView = true;
    struct Case {
        qsizetype items;
        double rows;
    };
    // A wide, low page, so that the number of rows decides the icon size:
    // 280 points of usable height shared by r rows.
    for (const Case& c : {Case{8, 2}, Case{0, 1}, Case{7, 1}, Case{15, 3}, Case{35, 5}}) {
        SCOPED_TRACE(c.items);
        FixedColumnsFlowLayout layout;
        layout.isGroupView = true;
        layout.prepare(QSizeF(1600, 400), c.items, s);
        EXPECT_DOUBLE_EQ(layout.calculatedIconSize, std::max(1.0, std::min(128.0, 280 / c.rows - 37)));
    }
    // With several pages the group keeps every row.
    FixedColumnsFlowLayout paged;
    paged.isGroupView = true;
    paged.isMultiPageGroup = true;
    paged.prepare(QSizeF(1600, 400), 8, s);
    EXPECT_DOUBLE_EQ(paged.calculatedIconSize, 280 / 5.0 - 37);
}

// The root's sizes are taken over when both directions can hold them: 7 x 128 = 896 of 1000 and 5
// x 165 = 825 of 900. The column gaps then share the 104 left, which leaves nothing for a side
// inset.
TEST(FixedColumnsFlowLayout, AGroupReusesTheRootGeometryWhenItFitsAndCentresItsItems) {
    FixedColumnsFlowLayout root;
    root.prepare(QSizeF(1440, 900), 35, standard());
    FixedColumnsFlowLayout group;
    group.isGroupView = true;
    group.referenceLayout = &root;

    // 7 x 165 wide and 5 x 165 tall fit into 1000 x 900: the root's icons, gaps at most the root's.
    group.prepare(QSizeF(1000, 900), 10, standard());
    EXPECT_DOUBLE_EQ(group.calculatedIconSize, 128);
    EXPECT_EQ(group.itemSize, QSizeF(128, 165));
    EXPECT_DOUBLE_EQ(group.minimumInteritemSpacing, (1000 - 7 * 128) / 6.0); // 17.33, below the root's 29
    EXPECT_DOUBLE_EQ(group.minimumLineSpacing, 11.5);
    // Five rows and four gaps use 871 of 900, so half of the rest, 14.5, goes on top; the cap of
    // 60 is not reached.
    const double usedHeight = 4 * 11.5 + 5 * 165;
    EXPECT_DOUBLE_EQ(group.sectionInset.top, std::min((900 - usedHeight) / 2, 60.0));
    EXPECT_DOUBLE_EQ(group.sectionInset.left, 0);

    // While a group is open the captured geometry counts, not the root's present one.
    root.capturedGeometry = GridGeometry{100, QSizeF(100, 137), 20, 8};
    // Preparing the root at another size changes its own values, so 100, 20 and 8 below can only
    // come from the capture. The group has 300 to spare, 50 per gap, so the smaller captured gap
    // of 20 wins; the grid is 820 wide and gets 90 at each side.
    root.prepare(QSizeF(700, 500), 35, standard());
    group.prepare(QSizeF(1000, 900), 10, standard());
    EXPECT_DOUBLE_EQ(group.calculatedIconSize, 100);
    EXPECT_DOUBLE_EQ(group.minimumInteritemSpacing, 20);
    EXPECT_DOUBLE_EQ(group.minimumLineSpacing, 8);
    EXPECT_DOUBLE_EQ(group.sectionInset.left, (1000 - (6 * 20 + 7 * 100)) / 2.0);
}

// The root's icons would need 896 of 800, so the height decides as on a page without a reference:
// 480 / 5 - 37 = 59. The side inset differs, though: 0 here, 64 there.
TEST(FixedColumnsFlowLayout, AGroupThatCannotHoldTheRootSizeMeasuresItselfFromTheRootIcon) {
    FixedColumnsFlowLayout root;
    root.prepare(QSizeF(1440, 900), 35, standard());
    FixedColumnsFlowLayout group;
    group.isGroupView = true;
    group.referenceLayout = &root;
    group.prepare(QSizeF(800, 600), 35, standard()); // 7 x 128 > 800
    // Base and preferred size are the root's 128: margins 60 and at most 64.
    EXPECT_DOUBLE_EQ(group.calculatedIconSize, 59);
    EXPECT_DOUBLE_EQ(group.sectionInset.top, 60);
    EXPECT_DOUBLE_EQ(group.sectionInset.left, 0); // (800 - 7 * 128) / 2 is negative
}

// Root gaps keep a floor of 10 even where they cannot fit: six of them need 60 on a page 40 wide.
// Group gaps may shrink to 0. The icon stays between 1 and the preferred 128 in both kinds.
TEST(FixedColumnsFlowLayout, SizesStayWithinTheirLimits) {
    Settings s = standard();
    struct Case {
        const char* name;
        QSizeF bounds;
        bool group;
    };
    for (const Case& c : {Case{"huge root", {5000, 3000}, false}, Case{"huge group", {5000, 3000}, true},
                          Case{"tiny root", {40, 30}, false}, Case{"tiny group", {40, 30}, true}}) {
        SCOPED_TRACE(c.name);
        FixedColumnsFlowLayout layout;
        layout.isGroupView = c.group;
        layout.prepare(c.bounds, 35, s);
        EXPECT_LE(layout.calculatedIconSize, 128);
        EXPECT_GE(layout.calculatedIconSize, 1);
        EXPECT_GE(layout.minimumInteritemSpacing, c.group ? 0 : 10);
        EXPECT_GE(layout.minimumLineSpacing, c.group ? 0 : 10);
        EXPECT_LE(layout.sectionInset.left, c.group ? 64 : c.bounds.width() * s.pageSidePaddingPercent / 100);
    }
    FixedColumnsFlowLayout huge;
    huge.prepare(QSizeF(5000, 3000), 35, s);
    EXPECT_DOUBLE_EQ(huge.calculatedIconSize, 128);
    EXPECT_DOUBLE_EQ(huge.sectionInset.left, 5000 * s.pageSidePaddingPercent / 100);

    // Window mode takes its own padding.
    s.windowMode = WindowMode::window;
    huge.prepare(QSizeF(5000, 3000), 35, s);
    EXPECT_DOUBLE_EQ(huge.sectionInset.left, 5000 * 0.04);
}

// The column gap is the spare width divided by the columns less one, which is 0 for a single
// column. The finite check guards that case against a division by zero.
TEST(FixedColumnsFlowLayout, StoredCountsBelowOneStillGiveOneRowAndOneColumn) {
    Settings s = standard();
    s.rows = 0;
    s.columns = -3;
    FixedColumnsFlowLayout layout;
    layout.prepare(QSizeF(400, 400), 3, s);
    ASSERT_EQ(layout.itemCount(), 3);
    // One column: the items go down one under the other.
    EXPECT_DOUBLE_EQ(layout.frameForItem(0)->left(), layout.frameForItem(2)->left());
    EXPECT_LT(layout.frameForItem(0)->top(), layout.frameForItem(1)->top());
    EXPECT_GE(layout.calculatedIconSize, 1);
    EXPECT_TRUE(std::isfinite(layout.minimumInteritemSpacing));
}

// All 37 extra points go with the labels, not just the label height, so the item becomes a square.
TEST(FixedColumnsFlowLayout, LabelsOffLeaveNoLabelBand) {
    Settings s = standard();
    s.showAppLabels = false;
    s.labelHeight = 0;
    FixedColumnsFlowLayout layout;
    layout.prepare(QSizeF(1440, 900), 35, s);
    EXPECT_EQ(layout.itemSize.width(), layout.itemSize.height());
}

// The new size is compared with the one last prepared, and a single point in either direction is
// enough. Before the first preparation there is nothing to compare with, so the answer is true.
TEST(FixedColumnsFlowLayout, OnlyASizeChangeAsksForANewPreparation) {
    FixedColumnsFlowLayout layout;
    EXPECT_TRUE(layout.shouldInvalidateForBoundsChange(QSizeF(10, 10))); // never prepared
    layout.prepare(QSizeF(1440, 900), 3, standard());
    EXPECT_FALSE(layout.shouldInvalidateForBoundsChange(QSizeF(1440, 900)));
    EXPECT_TRUE(layout.shouldInvalidateForBoundsChange(QSizeF(1441, 900)));
    EXPECT_TRUE(layout.shouldInvalidateForBoundsChange(QSizeF(1440, 899)));
}

TEST(FixedColumnsFlowLayout, ItemsInARectAreThoseWhoseFramesMeetIt) {
    FixedColumnsFlowLayout layout;
    layout.prepare(QSizeF(1440, 900), 10, standard());
    EXPECT_EQ(layout.itemsInRect(QRectF(0, 0, 1440, 900)).size(), 10u);
    const QRectF second = *layout.frameForItem(8); // row 1, column 1
    EXPECT_EQ(layout.itemsInRect(second.adjusted(10, 10, -10, -10)), std::vector<qsizetype>{8});
    EXPECT_TRUE(layout.itemsInRect(QRectF(0, 0, 5, 5)).empty());
    // Ten items have the indexes 0 to 9; any other index gives no frame at all.
    EXPECT_FALSE(layout.frameForItem(10));
    EXPECT_FALSE(layout.frameForItem(-1));
}

// The index names an item for onItem, but an insertion position from 0 to the item count for
// gapBefore. Items are 128 wide, so the middle runs from 25.6 to 102.4. The right fifth of item 1
// and the gap after it both insert at 2. To the right of row 0 the position is 7, the same as at
// the start of row 1; past the last item it is 10, which appends.
TEST(FixedColumnsFlowLayout, TheMiddleSixtyPercentOfAnItemIsOnItTheOuterPartsAreBeforeOrAfter) {
    FixedColumnsFlowLayout layout;
    layout.prepare(QSizeF(1440, 900), 10, standard()); // rows of 7: 0-6, then 7-9
    const QRectF a = *layout.frameForItem(1);
    const double y = a.center().y();
    struct Case {
        const char* name;
        QPointF point;
        Kind kind;
        qsizetype index;
    };
    const double w = a.width();
    const Case cases[] = {
        {"middle of item 1", {a.center().x(), y}, Kind::onItem, 1},
        {"just inside the middle, left", {a.left() + 0.2 * w + 0.5, y}, Kind::onItem, 1},
        {"just inside the middle, right", {a.right() - 0.2 * w - 0.5, y}, Kind::onItem, 1},
        {"left fifth of item 1: before it", {a.left() + 0.1 * w, y}, Kind::gapBefore, 1},
        {"right fifth of item 1: after it", {a.right() - 0.1 * w, y}, Kind::gapBefore, 2},
        {"gap between 1 and 2", {a.right() + 5, y}, Kind::gapBefore, 2},
        {"left margin of row 0", {10, y}, Kind::gapBefore, 0},
        {"right of row 0's last item", {1430, y}, Kind::gapBefore, 7},
        {"right of the short row 1", {1430, layout.frameForItem(7)->center().y()}, Kind::gapBefore, 10},
        {"middle of item 8", layout.frameForItem(8)->center(), Kind::onItem, 8},
        {"below every item", {layout.frameForItem(3)->center().x(), 880}, Kind::gapBefore, 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto target = layout.dropTarget(c.point);
        ASSERT_TRUE(target);
        EXPECT_EQ(target->kind, c.kind);
        EXPECT_EQ(target->index, c.index);
    }
    EXPECT_FALSE(layout.dropTarget(QPointF(-1, y)));    // outside the page
    EXPECT_FALSE(layout.dropTarget(QPointF(100, 901))); // outside the page
}

// Half of the line gap is 5.75 and item 7 starts at 188, so the border between the rows lies at
// 182.25. The points sit one point to either side of it: 183.25 counts for row 1 and 181.25 for
// row 0.
TEST(FixedColumnsFlowLayout, TheHalfRowGapAboveARowBelongsToThatRow) {
    FixedColumnsFlowLayout layout;
    layout.prepare(QSizeF(1440, 900), 14, standard()); // two full rows
    const QRectF item7 = *layout.frameForItem(7);      // row 1, column 0
    const double gap = layout.minimumLineSpacing;
    const double x = item7.center().x() - 10;
    const auto upper = layout.dropTarget(QPointF(x, item7.top() - gap / 2 + 1));
    ASSERT_TRUE(upper);
    EXPECT_EQ(upper->kind, Kind::gapBefore);
    EXPECT_EQ(upper->index, 7); // row 1
    const auto lower = layout.dropTarget(QPointF(x, item7.top() - gap / 2 - 1));
    ASSERT_TRUE(lower);
    EXPECT_EQ(lower->kind, Kind::gapBefore);
    EXPECT_EQ(lower->index, 0); // row 0
}

// The bar has three places: 8 points left of the first item, centred in the gap between two
// neighbours, and 4 points past the last item when the index equals the count. Its top and height
// come from the item beside it.
TEST(FixedColumnsFlowLayout, TheGapIndicatorIsAFourPointBarAtTheInsertionPoint) {
    FixedColumnsFlowLayout layout;
    layout.prepare(QSizeF(1440, 900), 10, standard());
    const double gap = layout.minimumInteritemSpacing;
    const QRectF first = *layout.frameForItem(0);
    const QRectF second = *layout.frameForItem(1);
    const QRectF last = *layout.frameForItem(9);
    EXPECT_EQ(*layout.gapIndicator(0), QRectF(first.left() - 8, first.top(), 4, first.height()));
    EXPECT_EQ(*layout.gapIndicator(1), QRectF(second.left() - gap / 2 - 2, second.top(), 4, second.height()));
    EXPECT_EQ(*layout.gapIndicator(10), QRectF(last.right() + 4, last.top(), 4, last.height()));
    EXPECT_FALSE(layout.gapIndicator(11));
    EXPECT_FALSE(layout.gapIndicator(-1));

    // An empty page: at the top-left inset, clamped at 0.
    FixedColumnsFlowLayout empty;
    // Index 0 is valid even without items; the bar then stands where it would for a first item.
    empty.prepare(QSizeF(1440, 900), 0, standard());
    EXPECT_EQ(empty.itemCount(), 0);
    EXPECT_EQ(*empty.gapIndicator(0),
              QRectF(empty.sectionInset.left - 8, empty.sectionInset.top, 4, empty.itemSize.height()));
    FixedColumnsFlowLayout narrow;
    narrow.isGroupView = true;
    // Eight points left of the inset would be negative here, so the bar is held at the page's
    // edge.
    narrow.prepare(QSizeF(336, 600), 0, standard()); // no side margin left
    EXPECT_DOUBLE_EQ(narrow.gapIndicator(0)->left(), 0);
}

// Without a settings argument, prepare() reads the store itself on each call, so the new icon size
// and column count show after the second call.
TEST(FixedColumnsFlowLayout, SettingsComeFromTheSettingsStoreAtEachPreparation) {
    test::GridSettingsScope scope;
    Configuration& config = Configuration::shared();
    FixedColumnsFlowLayout layout;
    layout.prepare(QSizeF(1440, 900), 35);
    EXPECT_DOUBLE_EQ(layout.calculatedIconSize, 128);
    config.setPreferredIconSize(96);
    config.setMAX_COLS(9);
    layout.prepare(QSizeF(1440, 900), 35);
    EXPECT_DOUBLE_EQ(layout.calculatedIconSize, 96);
    EXPECT_DOUBLE_EQ(layout.frameForItem(9)->top(),
                     layout.frameForItem(0)->bottom() + layout.minimumLineSpacing);
    EXPECT_DOUBLE_EQ(layout.currentGeometry().iconSize, 96);
    EXPECT_EQ(layout.currentGeometry().itemSize, layout.itemSize);
}
