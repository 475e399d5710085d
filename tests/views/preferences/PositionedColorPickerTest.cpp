// The colour well: it edits its owner's colour through the shared panel,
// and moves that panel next to the pointer each time the panel opens.

#include "views/preferences/PositionedColorPicker.h"
#include "views/preferences/PreferencesFixture.h"

#include <QTest>
#include <QtWidgets/QColorDialog>
#include <QtWidgets/QPushButton>

#include <functional>

using namespace mosaro;
using namespace mosaro::test;

namespace {

// The origin is worked out from plain numbers, so no window or real screen is needed.
TEST(ColorPanelPlacement, BesideThePointerAndPulledBackFromTheEdges) {
    const QRect visible(0, 25, 1440, 800); // below a menu bar, above a Dock
    const QSize panel(200, 300);
    struct Case {
        const char* name;
        QPoint pointer;
        // Empty when no screen is found for the pointer, in which case nothing is pulled back.
        std::optional<QRect> frame;
        QPoint expected;
    };
    // The panel goes 20 right and 20 below the pointer. At x 1400 it would end at 1620, past 1440,
    // so it flips to 1400 - 20 - 200 = 1180. At y 700 it would end at 1020, past 825, so it rises
    // to 825 - 300 = 525. In the 200-high frame the bottom edge wins: 225 - 300 = -75, above the
    // top.
    const std::vector<Case> cases{
        {"below right of the pointer", {500, 200}, visible, {520, 220}},
        {"flipped left near the right edge", {1400, 200}, visible, {1180, 220}},
        {"on the bottom edge near the bottom", {500, 700}, visible, {520, 525}},
        {"on the top edge above the frame", {500, -100}, visible, {520, 25}},
        {"taller than the frame sits on its bottom", {500, 100}, QRect(0, 25, 1440, 200), {520, -75}},
        {"unchanged without a screen", {1400, 700}, std::nullopt, {1420, 720}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(PositionedColorPicker::placedOrigin(panel, c.pointer, c.frame), c.expected) << c.name;
    }
}

class PositionedColorPickerTest : public PreferencesTest {
protected:
    // All wells share one panel that outlives the test, so it is hidden here and the next test
    // does not find it open.
    ~PositionedColorPickerTest() override { PositionedColorPicker::sharedColorPanel().hide(); }
    QColor owned = Qt::green;
};

TEST_F(PositionedColorPickerTest, ThePanelEditsTheWellThatOpenedIt) {
    QWidget host;
    auto* first =
        new PositionedColorPicker([this] { return owned; }, [this](const QColor& c) { owned = c; }, &host);
    QColor other = Qt::blue;
    auto* second = new PositionedColorPicker([&other] { return other; },
                                             [&other](const QColor& c) { other = c; }, &host);
    // Placed beside the first well; at the same spot one would cover the other and take its
    // clicks.
    second->move(60, 0);
    show(host, {200, 60});
    QColorDialog& panel = PositionedColorPicker::sharedColorPanel();
    EXPECT_TRUE(panel.testOption(QColorDialog::ShowAlphaChannel));

    QTest::mouseClick(first, Qt::LeftButton);
    EXPECT_TRUE(panel.isVisible());
    EXPECT_EQ(panel.currentColor(), QColor(Qt::green));
    // The half-transparent value checks that the alpha reaches the owner along with the colour.
    panel.setCurrentColor(QColor(10, 20, 30, 128));
    EXPECT_EQ(owned, QColor(10, 20, 30, 128));
    EXPECT_EQ(other, QColor(Qt::blue));

    // The panel is still open from the first well. Clicking the second makes it the one being
    // edited, and the first keeps its last colour.
    QTest::mouseClick(second, Qt::LeftButton);
    panel.setCurrentColor(Qt::yellow);
    EXPECT_EQ(other, QColor(Qt::yellow));
    EXPECT_EQ(owned, QColor(10, 20, 30, 128));
}

TEST_F(PositionedColorPickerTest, ThePanelClosesByItsButtonByTheKeysAndWithTheWindowOfItsWell) {
    QColorDialog& panel = PositionedColorPicker::sharedColorPanel();
    // Sends the key to the part of the panel that has the keyboard, as a real key press would go,
    // or to the panel itself if none has.
    const auto key = [&panel](Qt::Key k) {
        QTest::keyClick(panel.focusWidget() ? panel.focusWidget() : &panel, k);
    };
    struct Case {
        const char* name;
        std::function<void(QWidget& window)> close;
        bool keyboardBack = true; // the well's window has the keyboard again
    };
    const std::vector<Case> cases{
        {"escape", [&](QWidget&) { key(Qt::Key_Escape); }},
        {"return", [&](QWidget&) { key(Qt::Key_Return); }},
        {"its own button",
         [&](QWidget&) {
             auto* done = panel.findChild<QPushButton*>(QStringLiteral("color_panel_done"));
             // Leaves only this lambda; the wait for the panel to close then fails as well.
             ASSERT_TRUE(done);
             EXPECT_TRUE(done->isVisible());
             EXPECT_FALSE(done->text().isEmpty());
             QTest::mouseClick(done, Qt::LeftButton);
         }},
        {"the well's window hides", [](QWidget& window) { window.hide(); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QWidget window;
        auto* well = new PositionedColorPicker([this] { return owned; },
                                               [this](const QColor& color) { owned = color; }, &window);
        show(window, {100, 60});
        QTest::mouseClick(well, Qt::LeftButton);
        ASSERT_TRUE(panel.isVisible());
        ASSERT_TRUE(QTest::qWaitForWindowActive(&panel)) << "opened to take the keys";
        c.close(window);
        // Closing may need a turn of the event loop, so the test waits instead of looking at once.
        EXPECT_TRUE(QTest::qWaitFor([&] { return !panel.isVisible(); }));
        // A window that has just been hidden cannot become active, so that row skips the check.
        if (c.keyboardBack) {
            EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
        }
        // Hides the panel even if a row failed to, so that the next one starts with it closed.
        panel.hide();
    }
}

TEST_F(PositionedColorPickerTest, ThePanelMovesOnlyWhenItOpensAndOnlyWhileTheWellIsShown) {
    QWidget host;
    auto* well =
        new PositionedColorPicker([this] { return owned; }, [this](const QColor& c) { owned = c; }, &host);
    QColorDialog& panel = PositionedColorPicker::sharedColorPanel();
    panel.hide();
    EXPECT_FALSE(well->isWatching());
    show(host, {100, 60});
    // The well watches the panel only while it is shown itself; hiding the host ends it at the
    // close of the test.
    EXPECT_TRUE(well->isWatching());

    // Already open when the well appears: moved at the first tick.
    panel.show();
    panel.move(3, 3);
    // The check is called by hand in place of waiting for its timer. It moves the panel when it
    // finds it visible and the last look had found it hidden.
    well->checkPanelVisibility();
    EXPECT_TRUE(well->lastPanelVisibility());
    const QPoint placed = panel.pos();
    EXPECT_NE(placed, QPoint(3, 3));
    // Dragged while open: left where the user put it.
    panel.move(7, 7);
    well->checkPanelVisibility();
    EXPECT_EQ(panel.pos(), QPoint(7, 7));
    // Closed and opened again: moved again.
    panel.hide();
    well->checkPanelVisibility();
    EXPECT_FALSE(well->lastPanelVisibility());
    panel.show();
    well->checkPanelVisibility();
    // The pointer has not been moved in between, so reopening must give the very same place as the
    // first time.
    EXPECT_EQ(panel.pos(), placed);

    host.hide();
    EXPECT_FALSE(well->isWatching());
}

} // namespace
