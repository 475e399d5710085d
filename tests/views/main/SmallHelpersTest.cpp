// The edge-strip rule.

#include "views/GridTestSupport.h"
#include "views/main/EdgeStripTracker.h"

#include <gtest/gtest.h>

using namespace mosaro;

TEST(EdgeStripTracker, EachEntryIntoAStripCountsOnce) {
    using Strip = EdgeStripTracker::Strip;
    const QSizeF area(1000, 600);
    EXPECT_EQ(EdgeStripTracker::stripAt({49.9, 10}, area), Strip::left);
    EXPECT_EQ(EdgeStripTracker::stripAt({50, 10}, area), Strip::none);
    EXPECT_EQ(EdgeStripTracker::stripAt({950, 10}, area), Strip::right);
    EXPECT_EQ(EdgeStripTracker::stripAt({949.9, 10}, area), Strip::none);
    EXPECT_EQ(EdgeStripTracker::stripAt({980, 601}, area), Strip::none); // below the page

    EdgeStripTracker tracker;
    const std::pair<QPointF, Strip> moves[] = {
        {{500, 300}, Strip::none}, {{990, 300}, Strip::right}, {{995, 200}, Strip::none},
        {{500, 300}, Strip::none}, {{960, 300}, Strip::right}, {{10, 300}, Strip::left},
    };
    for (const auto& [at, entered] : moves) {
        EXPECT_EQ(tracker.dragMoved(at, area), entered) << at.x();
    }
    // Without this call the next move would still be inside the left strip entered last and would
    // report none.
    tracker.dragLeft();
    EXPECT_EQ(tracker.dragMoved({10, 300}, area), Strip::left); // leaving and coming back counts again
}
