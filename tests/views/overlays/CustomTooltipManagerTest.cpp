// The launcher's own tooltips: where the bubble goes, its states on the
// manual clock, what hides it, and a picture of one.

#include "views/overlays/CustomTooltipManager.h"
#include "platform/Appearance.h"
#include "settings/LanguageManager.h"
#include "support/BuiltStringTables.h"
#include "support/TestEnvironment.h"
#include "views/GridTestSupport.h"
#include "views/main/BackgroundView.h"

#include <QtWidgets/QApplication>
#include <QtWidgets/QPushButton>

#include <QPainter>
#include <QTest>

#include <gtest/gtest.h>

using namespace mosaro;
using State = CustomTooltipManager::State;

// The bubble is centred under the anchor with a gap of 8: for "middle", x is 720 - 50 = 670 and y
// is 400 + 30 + 8 = 438. With the anchor at y 840 it would end at 878 + 24 = 902, past 900, so it
// goes above, to 840 - 8 - 24 = 808. Each side keeps a margin of 8 from the screen.
TEST(CustomTooltipPlacement, BelowTheAnchorAboveNearTheBottomAndInsideTheScreen) {
    // A screen of 1440 × 900 with a 25-point bar at the top; y grows downward.
    const QRectF screen(0, 25, 1440, 875);
    const QSizeF bubble(100, 24);
    struct Case {
        const char* name;
        QRectF anchor;
        QSizeF bubble;
        QRectF visible;
        QPointF origin;
    };
    // The right limit is applied after the left one. For the 2000-wide bubble the left limit gives
    // 8, then the right one gives 1440 - 2000 - 8 = -568. An empty screen runs through the same
    // limits: x becomes 0 - 100 - 8 = -108 and y becomes 0 - 24 - 8 = -32.
    const Case cases[] = {
        {"middle", {700, 400, 40, 30}, bubble, screen, {670, 438}},
        {"just fits below", {700, 830, 40, 30}, bubble, screen, {670, 868}},
        {"near the bottom: above", {700, 840, 40, 30}, bubble, screen, {670, 808}},
        {"at the very bottom", {700, 880, 40, 20}, bubble, screen, {670, 848}},
        {"left edge", {0, 400, 20, 20}, bubble, screen, {8, 428}},
        {"right edge", {1420, 400, 20, 20}, bubble, screen, {1332, 428}},
        {"top left corner", {0, 25, 10, 10}, bubble, screen, {8, 43}},
        {"bottom right corner", {1430, 890, 10, 10}, bubble, screen, {1332, 858}},
        {"wider than the screen: the far edge wins", {700, 400, 40, 30}, {2000, 24}, screen, {-568, 438}},
        {"second screen to the right", {1450, 300, 30, 30}, bubble, {1440, 0, 1920, 1080}, {1448, 338}},
        {"screen above the main one", {100, -500, 30, 30}, bubble, {0, -1080, 1920, 1080}, {65, -462}},
        {"no screen at all", {100, 100, 30, 30}, bubble, {}, {-108, -32}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CustomTooltipManager::placement(c.anchor, c.bubble, c.visible), c.origin) << c.name;
    }
}

namespace {

class CustomTooltipTest : public test::EnvironmentTest {
protected:
    // The manager is registered last, once the language and both buttons exist. The registration
    // is static and outlives the test, so TearDown has to clear it before the manager is
    // destroyed.
    void SetUp() override {
        languages = std::make_unique<LanguageManager>(UserDefaults::standard(), test::bundleResources());
        languages->setCurrentLanguage(QStringLiteral("en"));
        window.resize(400, 200);
        anchor = new QPushButton(QStringLiteral("Edit"), &window);
        anchor->setGeometry(150, 80, 100, 30);
        other = new QPushButton(QStringLiteral("Other"), &window);
        other->setGeometry(10, 10, 60, 30);
        window.show();
        ReactiveTooltip::setHoverTooltips(&manager);
    }
    void TearDown() override {
        ReactiveTooltip::setHoverTooltips(nullptr);
        Appearance::overrideDark(std::nullopt);
    }
    // The event is delivered straight to the widget and handled before this returns, so the tests
    // depend neither on the real pointer nor on the event loop.
    static void enter(QWidget* widget) {
        QEnterEvent event(QPointF(2, 2), widget->mapToGlobal(QPointF(2, 2)),
                          widget->mapToGlobal(QPointF(2, 2)));
        QApplication::sendEvent(widget, &event);
    }
    static void leave(QWidget* widget) {
        QEvent event(QEvent::Leave);
        QApplication::sendEvent(widget, &event);
    }
    // The bubble is read only in the showing state; in the others the result is a null string, so
    // text left from an earlier showing cannot pass for a visible one.
    QString shownText() const {
        return manager.state() == State::showing ? manager.bubble()->text() : QString();
    }

    // Members are destroyed in reverse order: the window and its buttons go first, while the
    // manager, the languages and the clock still exist. The buttons are children of the window and
    // are deleted with it.
    test::ManualClockScope time;
    std::unique_ptr<LanguageManager> languages;
    CustomTooltipManager manager;
    QWidget window;
    QPushButton* anchor = nullptr;
    QPushButton* other = nullptr;
};

} // namespace

TEST_F(CustomTooltipTest, ShownAfterTheHoverDelayAndHiddenOnLeaving) {
    ReactiveTooltip::attach(anchor, QStringLiteral("show_mosaro_menu"), true, {}, *languages);
    EXPECT_EQ(manager.state(), State::idle);
    enter(anchor);
    EXPECT_EQ(manager.state(), State::pending);
    EXPECT_EQ(manager.activeAnchor(), anchor);
    // The delay is 0.4 seconds. The clock stops just short of it at 0.39, and the last 0.01 brings
    // the bubble up.
    time.advance(0.39);
    EXPECT_EQ(manager.state(), State::pending);
    time.advance(0.01);
    EXPECT_EQ(manager.state(), State::showing);
    EXPECT_EQ(shownText(), QStringLiteral("Show Mosaro"));
    // 8 points below the anchor, centred on it.
    const QRect anchorOnScreen(anchor->mapToGlobal(QPoint(0, 0)), anchor->size());
    // QRect::bottom() is the last row inside the rectangle, so 1 is added to reach the edge before
    // the gap of 8.
    EXPECT_EQ(manager.panel()->y(), anchorOnScreen.bottom() + 1 + 8);
    // Centres of integer rectangles are rounded, so they may differ by one pixel.
    EXPECT_NEAR(manager.panel()->geometry().center().x(), anchorOnScreen.center().x(), 1);

    leave(anchor);
    EXPECT_EQ(manager.state(), State::idle);
    EXPECT_EQ(manager.activeAnchor(), nullptr);

    // Out again within the delay: nothing shows.
    enter(anchor);
    time.advance(0.3);
    leave(anchor);
    // This goes well past the moment the bubble was due, so a timer that had survived the leave
    // would show up here.
    time.advance(1);
    EXPECT_EQ(manager.state(), State::idle);
    EXPECT_FALSE(manager.panel()->isVisible());

    // Leaving another control does not hide this one's bubble.
    enter(anchor);
    time.advance(0.4);
    leave(other);
    EXPECT_EQ(manager.state(), State::showing);
}

TEST_F(CustomTooltipTest, APressAnywhereHidesItAndTheClickStillArrives) {
    ReactiveTooltip::attach(anchor, QStringLiteral("show_mosaro_menu"), true, {}, *languages);
    int clicks = 0;
    QObject::connect(other, &QPushButton::clicked, [&] { ++clicks; });
    // The waits fall on either side of the 0.4 second delay, so the press is tried against both
    // states.
    for (Seconds wait : {0.1, 0.5}) { // pending, then showing
        enter(anchor);
        time.advance(wait);
        EXPECT_NE(manager.state(), State::idle);
        // The press lands on the other button, not on the anchor. The manager must notice it
        // without consuming it, which the click count confirms after both rounds.
        QTest::mouseClick(other, Qt::LeftButton);
        EXPECT_EQ(manager.state(), State::idle) << wait;
        time.advance(1);
        EXPECT_EQ(manager.state(), State::idle) << wait; // the pending one was cancelled
    }
    EXPECT_EQ(clicks, 2);
    // Right and middle presses too.
    for (Qt::MouseButton button : {Qt::RightButton, Qt::MiddleButton}) {
        enter(anchor);
        time.advance(0.5);
        QTest::mousePress(other, button);
        QTest::mouseRelease(other, button);
        EXPECT_EQ(manager.state(), State::idle);
    }
}

TEST_F(CustomTooltipTest, EmptyOrDisabledShowsNothingAndDisablingHides) {
    ReactiveTooltip* empty = ReactiveTooltip::attach(other, QString(), true, {}, *languages);
    enter(other);
    time.advance(1);
    // The check rules out just the showing state, so a manager that is still pending for an empty
    // text also passes.
    EXPECT_NE(manager.state(), State::showing);
    (void)empty;

    ReactiveTooltip* tip =
        ReactiveTooltip::attach(anchor, QStringLiteral("show_mosaro_menu"), false, {}, *languages);
    enter(anchor);
    time.advance(1);
    EXPECT_EQ(manager.state(), State::idle);
    leave(anchor);

    // The pointer has already left, so the enabled tooltip starts from a new enter and waits the
    // full delay again.
    tip->setEnabled(true);
    enter(anchor);
    time.advance(0.4);
    EXPECT_EQ(manager.state(), State::showing);
    // The clock does not move between this call and the check: disabling hides the bubble at once.
    tip->setEnabled(false);
    EXPECT_EQ(manager.state(), State::idle);
}

TEST_F(CustomTooltipTest, AShownBubbleFollowsANewTextInPlace) {
    ReactiveTooltip* tip =
        ReactiveTooltip::attach(anchor, QStringLiteral("show_mosaro_menu"), true, {}, *languages);
    enter(anchor);
    time.advance(0.4);
    QWidget* panel = manager.panel();
    ASSERT_EQ(shownText(), QStringLiteral("Show Mosaro"));
    // The text behind the key is looked up again in the new language while the bubble is up, with
    // no new hover and no clock step. Changing the key below works the same way.
    languages->setCurrentLanguage(QStringLiteral("de"));
    EXPECT_EQ(shownText(), QStringLiteral("Mosaro anzeigen"));
    tip->setKey(QStringLiteral("quit_mosaro_menu"));
    EXPECT_EQ(shownText(), QStringLiteral("Mosaro beenden"));
    EXPECT_EQ(manager.panel(), panel);

    // A hidden anchor takes its bubble with it.
    anchor->hide();
    EXPECT_EQ(manager.state(), State::idle);
}

TEST_F(CustomTooltipTest, ThePanelNeverTakesFocusOrClicksAndKeepsLinesAsWritten) {
    // The panel is presented directly, without a hover or a delay, so these checks concern the
    // panel alone.
    manager.presentPanel(QStringLiteral("One line"), anchor);
    QWidget* panel = manager.panel();
    ASSERT_NE(panel, nullptr);
    EXPECT_TRUE(panel->windowFlags().testFlag(Qt::WindowDoesNotAcceptFocus));
    // Mouse events pass through to whatever lies below, so a bubble that covers a control does not
    // block it.
    EXPECT_TRUE(panel->windowFlags().testFlag(Qt::WindowTransparentForInput));
    EXPECT_TRUE(panel->testAttribute(Qt::WA_ShowWithoutActivating));
    EXPECT_NE(QApplication::activeWindow(), panel);
    EXPECT_EQ(panel->focusPolicy(), Qt::NoFocus);
    const QSize one = panel->size();

    // Long text stays on one line; a line break makes a second.
    manager.presentPanel(QStringLiteral("One line that is quite a lot longer than the first"), anchor);
    EXPECT_EQ(panel->height(), one.height());
    EXPECT_GT(panel->width(), one.width());
    manager.presentPanel(QStringLiteral("One line\nand another"), anchor);
    // The extra 8 pixels make sure the growth comes from a second line and not from a small change
    // in rounding.
    EXPECT_GT(panel->height(), one.height() + 8);
    EXPECT_EQ(manager.panel(), panel); // one panel, reused

    // Nothing for an empty text or an anchor in no window.
    manager.hide();
    // The panel is hidden beforehand, so if it were visible below, the refused call would have
    // shown it.
    manager.presentPanel(QString(), anchor);
    EXPECT_FALSE(panel->isVisible());
    QPushButton loose(QStringLiteral("x"));
    manager.presentPanel(QStringLiteral("text"), &loose);
    EXPECT_FALSE(panel->isVisible());
}

TEST_F(CustomTooltipTest, PictureOfATooltip) {
    for (bool dark : {false, true}) {
        // The appearance is set before the widgets of this pass are built, so they are created
        // under it. TearDown removes the override.
        Appearance::overrideDark(dark);
        test::GridSettingsScope settings;
        QWidget screen;
        screen.resize(360, 160);
        auto* background = new BackgroundView(&screen);
        background->setGeometry(screen.rect());
        auto* button = new QPushButton(QStringLiteral("⋯"), &screen);
        button->setGeometry(160, 30, 40, 36);
        screen.show();
        manager.presentPanel(QStringLiteral("Show Mosaro"), button);
        QWidget* panel = manager.panel();
        ASSERT_TRUE(panel->isVisible());
        // The macro keeps the event loop running while it waits, up to 10 seconds, for the panel
        // to reach full opacity.
        QTRY_COMPARE_WITH_TIMEOUT(panel->windowOpacity(), 1.0, 10000);
        // The screen as it looks: the window, then the panel over it.
        QImage shot = screen.grab().toImage();
        QPainter painter(&shot);
        // The panel is a window of its own, so grabbing the screen widget does not include it. Its
        // position is global, and subtracting the global origin of the screen widget gives the
        // place inside the picture.
        painter.drawPixmap(panel->pos() - screen.mapToGlobal(QPoint(0, 0)), panel->grab());
        painter.end();
        ASSERT_TRUE(shot.save(
            test::screenshotPath(dark ? QStringLiteral("tooltip-dark") : QStringLiteral("tooltip-light"))));
        EXPECT_EQ(panel->y(), button->mapToGlobal(QPoint(0, button->height())).y() + 8); // 8 below
        // The button dies at the end of this pass, so its bubble is taken down first and the next
        // pass starts without one.
        manager.hide();
    }
}
