// Keyboard moves of a page's selection: one row or one column, no wrapping.

#include "views/grid/PageViewKeyboardHandler.h"
#include "views/GridTestSupport.h"
#include "views/grid/FakeCoordinator.h"

#include <gtest/gtest.h>

using namespace mosaro;
using Move = PageViewKeyboardHandler::Move;

TEST(PageViewKeyboardHandler, MovesByOneColumnOrOneRowAndNeverWraps) {
    struct Case {
        Move move;
        std::optional<qsizetype> from;
        qsizetype to;
    };
    // 10 items in rows of 7.
    const Case cases[] = {
        {Move::down, 5, 9},  // nothing 7 further: the last item, not the same column
        {Move::up, 5, 0},    // from the first row: the first item
        {Move::left, 0, 0},  // no wrap at the start
        {Move::right, 9, 9}, // nor at the end
        {Move::right, 5, 6},
        {Move::left, 5, 4},
        {Move::down, 2, 9},
        {Move::down, 1, 8},
        {Move::up, 8, 1},
        {Move::up, std::nullopt, 0}, // nothing selected: the first item, whatever the move
        {Move::down, std::nullopt, 0},
        {Move::right, std::nullopt, 0},
        {Move::left, 12, 0}, // a position that no longer exists: the first item
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.move) << " from " << (c.from ? *c.from : -1));
        EXPECT_EQ(PageViewKeyboardHandler::newPosition(c.move, c.from, 10, 7), c.to);
    }
    EXPECT_EQ(PageViewKeyboardHandler::newPosition(Move::down, 0, 10, 0), 1); // a column count below 1 is 1
}

TEST(PageViewKeyboardHandler, SelectsByIdAndReloadsThePage) {
    test::GridSettingsScope settings;
    test::FakeCoordinator page;
    for (int i = 0; i < 10; ++i) {
        auto app = test::sampleApp(QString::number(i));
        app->id = 100 + i;
        page.items.push_back(app);
    }
    page.keyboardHandler().moveRight(); // nothing selected yet
    EXPECT_EQ(page.selection, 100);
    EXPECT_EQ(page.reloads, 1);

    page.selection = 105;
    page.keyboardHandler().moveDown();
    EXPECT_EQ(page.selection, 109);
    page.keyboardHandler().moveUp();
    EXPECT_EQ(page.selection, 102);

    // The columns are read at each move.
    Configuration::shared().setMAX_COLS(3);
    page.keyboardHandler().moveDown();
    EXPECT_EQ(page.selection, 105);

    // An id that left the page: the first item again.
    page.selection = 999;
    page.keyboardHandler().moveLeft();
    EXPECT_EQ(page.selection, 100);
    EXPECT_EQ(page.reloads, 5);
}

TEST(PageViewKeyboardHandler, AnEmptyPageNeitherSelectsNorReloads) {
    test::FakeCoordinator page;
    page.keyboardHandler().moveDown();
    EXPECT_FALSE(page.selection);
    EXPECT_EQ(page.reloads, 0);
}
