// Screens, screen keys and the saved window-mode frames.

#include "ShellFakes.h"

#include "platform/UserDefaults.h"
#include "shell/ScreenManager.h"

#include <QtWidgets/QWidget>

#include <gtest/gtest.h>

using namespace mosaro;
using namespace mosaro::test;

namespace {

// Works on the one screen that ShellTest sets up, whose number 7 and UUID-A give the keys screen_7
// and display_UUID-A. Tests prepare and check the stored frames directly in the user defaults,
// past the manager.
class ScreenManagerTest : public ShellTest {
protected:
    QVariantMap storedFrames() const {
        const auto stored = UserDefaults::standard().object(QLatin1String(ScreenManager::framesDefaultsKey));
        return stored ? stored->toMap() : QVariantMap();
    }
    void store(const QVariant& value) {
        UserDefaults::standard().setObject(QLatin1String(ScreenManager::framesDefaultsKey), value);
    }
    static QVariantMap entry(double x, double y, double w, double h) {
        return ScreenManager::entryFromFrame(QRectF(x, y, w, h));
    }

    // Built after the base class, so screens already exists. The tests change that same object,
    // and a new list or mouse position counts from the next call.
    ScreenManager manager{screens};
};

// Equal to the fixture screen's visible frame, so the table below can expect one result from both
// fittedFrame and windowModeFrame.
const QRectF visible(0, 25, 1440, 875);

// With nothing saved the frame is the visible one inset by 50 on each side: 1440 - 100 = 1340 wide
// and 875 - 100 = 775 high. A saved frame that lies inside stays as it is, even when it touches
// the edges. Otherwise its size is capped at the visible frame inset by 25, 1390 by 825, and it is
// centred: 800 by 600 lands at x = (1440 - 800) / 2 = 320 and y = 25 + (875 - 600) / 2 = 162.5.
TEST_F(ScreenManagerTest, TheWindowModeFrameTable) {
    struct Case {
        const char* name;
        std::optional<QRectF> saved;
        QRectF expected;
    };
    const Case cases[] = {
        {"nothing saved", std::nullopt, QRectF(50, 75, 1340, 775)},
        {"inside", QRectF(100, 100, 800, 600), QRectF(100, 100, 800, 600)},
        {"touching the edges", QRectF(0, 25, 1440, 875), QRectF(0, 25, 1440, 875)},
        {"sticks out on the right", QRectF(1000, 100, 800, 600), QRectF(320, 162.5, 800, 600)},
        {"too large", QRectF(0, 0, 2000, 1200), QRectF(25, 50, 1390, 825)},
        {"above the visible frame", QRectF(100, 0, 800, 600), QRectF(320, 162.5, 800, 600)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ScreenManager::fittedFrame(visible, c.saved), c.expected);
        if (c.saved) {
            store(QVariantMap{{QStringLiteral("display_UUID-A"), ScreenManager::entryFromFrame(*c.saved)}});
        } else {
            // The rows share one store, so a row without a saved frame clears what an earlier one
            // may have left.
            UserDefaults::standard().remove(QLatin1String(ScreenManager::framesDefaultsKey));
        }
        EXPECT_EQ(manager.windowModeFrame(), c.expected);
    }
}

TEST_F(ScreenManagerTest, WithoutAnyScreenTheFrameIsTheDefaultAndNothingIsSaved) {
    screens->list.clear();
    EXPECT_EQ(manager.windowModeFrame(), QRectF(0, 0, 1024, 768));
    EXPECT_FALSE(manager.loadWindowFrame());
    // With an empty list and no main screen there is no key to file a frame under, so the save
    // writes nothing, not even an empty map.
    manager.saveWindowFrame(std::nullopt, QRectF(1, 2, 3, 4));
    EXPECT_FALSE(UserDefaults::standard().contains(QLatin1String(ScreenManager::framesDefaultsKey)));
}

// The UUID counts only when a number is there too: with a UUID alone both keys fall back to the
// origin. The origin loses its fraction towards zero, so 1440.75 and -300.5 become 1440 and -300,
// where rounding down would give -301.
TEST_F(ScreenManagerTest, ScreenKeysTakeTheDisplayUuidElseTheNumberElseTheOrigin) {
    struct Case {
        std::optional<quint32> number;
        std::optional<QString> uuid;
        QString key;
        QString legacy;
    };
    const Case cases[] = {
        {7, QStringLiteral("AB-CD"), "display_AB-CD", "screen_7"},
        {7, std::nullopt, "screen_7", "screen_7"},
        {std::nullopt, QStringLiteral("AB-CD"), "screen_1440_-300", "screen_1440_-300"},
        {std::nullopt, std::nullopt, "screen_1440_-300", "screen_1440_-300"},
    };
    for (const Case& c : cases) {
        const ScreenInfo s = screen("s", QRectF(1440.75, -300.5, 800, 600), QRectF(), c.number, c.uuid);
        EXPECT_EQ(ScreenManager::screenKey(s), c.key);
        EXPECT_EQ(ScreenManager::legacyScreenKey(s), c.legacy);
    }
}

// Left and top edges belong to a screen, right and bottom ones don't, so x = 1440 lies on the
// right screen alone. At (100, 900) the mouse is just below the left screen and no screen is
// found.
TEST_F(ScreenManagerTest, TheScreenUnderTheMouseIncludesMinimumEdgesOnly) {
    screens->list = {
        screen("left", QRectF(0, 0, 1440, 900), QRectF(0, 25, 1440, 875), 1, QStringLiteral("L")),
        screen("right", QRectF(1440, 0, 1920, 1080), QRectF(1440, 0, 1920, 1050), 2, QStringLiteral("R")),
    };
    struct Case {
        QPointF mouse;
        const char* expected; // nullptr: none
    };
    const Case cases[] = {
        {{10, 10}, "left"},    {{1439.9, 0}, "left"}, {{1440, 0}, "right"}, {{3359.9, 1079.9}, "right"},
        {{3360, 10}, nullptr}, {{100, 900}, nullptr}, {{-1, 10}, nullptr},
    };
    for (const Case& c : cases) {
        screens->mouse = c.mouse;
        const auto found = manager.screenUnderMouse();
        EXPECT_EQ(found ? found->name : QString(), c.expected ? QString(c.expected) : QString())
            << c.mouse.x() << "," << c.mouse.y();
    }
}

// Without a main screen the smallest y wins: high at -600 beats b at 0 and low at 900. a and b tie
// at y = 0, and b wins by its x of 0 whichever comes first in the list. A main screen overrides
// that order.
TEST_F(ScreenManagerTest, TheCurrentScreenIsTheMainOneElseTheTopmostPreferringOriginXZero) {
    const ScreenInfo a = screen("a", QRectF(1440, 0, 800, 600), QRectF(), 1, QStringLiteral("A"));
    const ScreenInfo b = screen("b", QRectF(0, 0, 1440, 900), QRectF(), 2, QStringLiteral("B"));
    const ScreenInfo low = screen("low", QRectF(0, 900, 1440, 900), QRectF(), 3, QStringLiteral("C"));
    const ScreenInfo high = screen("high", QRectF(500, -600, 800, 600), QRectF(), 4, QStringLiteral("D"));
    struct Case {
        std::vector<ScreenInfo> list;
        std::optional<ScreenInfo> main;
        QString expected;
    };
    const Case cases[] = {
        {{a, b}, std::nullopt, "b"},
        {{b, a}, std::nullopt, "b"},
        {{low, high, b}, std::nullopt, "high"},
        {{a, b}, a, "a"},
        {{}, std::nullopt, ""},
    };
    for (const Case& c : cases) {
        screens->list = c.list;
        screens->main = c.main;
        const auto current = manager.currentScreen();
        EXPECT_EQ(current ? current->name : QString(), c.expected);
    }
}

// The load itself rewrites the store, so the second load finds the frame without the legacy key.
// Entries of other screens must survive the move.
TEST_F(ScreenManagerTest, AFrameUnderALegacyKeyMovesToTheDisplayKeyOnFirstLoad) {
    store(QVariantMap{{"screen_7", entry(100, 100, 800, 600)}, {"display_OTHER", entry(1, 2, 3, 4)}});
    EXPECT_EQ(manager.loadWindowFrame(), QRectF(100, 100, 800, 600));
    const QVariantMap after = storedFrames();
    EXPECT_FALSE(after.contains("screen_7"));
    EXPECT_EQ(ScreenManager::frameFromEntry(after.value("display_UUID-A")), QRectF(100, 100, 800, 600));
    EXPECT_TRUE(after.contains("display_OTHER"));
    EXPECT_EQ(manager.loadWindowFrame(), QRectF(100, 100, 800, 600)) << "found directly later";
}

TEST_F(ScreenManagerTest, ASaveUnderTheDisplayKeyDropsTheLegacyEntryOfTheSameScreen) {
    store(QVariantMap{{"screen_7", entry(100, 100, 800, 600)}, {"screen_8", entry(5, 5, 500, 500)}});
    manager.saveWindowFrame(std::nullopt, QRectF(10, 40, 900, 700));
    const QVariantMap after = storedFrames();
    // QVariantMap keeps its keys sorted, so the expected lists are in key order, not in order of
    // saving. screen_8 stays because it belongs to another screen number.
    EXPECT_EQ(after.keys(), (QStringList{"display_UUID-A", "screen_8"}));
    EXPECT_EQ(after.value("display_UUID-A").toMap(),
              (QVariantMap{{"x", 10.0}, {"y", 40.0}, {"width", 900.0}, {"height", 700.0}}));
}

// Without number and UUID both keys are screen_0_0, taken from the frame's origin and not from the
// visible frame's y of 25. Dropping the legacy entry on save must therefore not remove the frame
// just saved.
TEST_F(ScreenManagerTest, AScreenWithOnlyALegacyKeySavesAndFindsItsFrameThere) {
    screens->list = {screen("old", QRectF(0, 0, 1440, 900), visible, std::nullopt, std::nullopt)};
    manager.saveWindowFrame(std::nullopt, QRectF(100, 100, 800, 600));
    EXPECT_EQ(storedFrames().keys(), QStringList{"screen_0_0"});
    EXPECT_EQ(manager.loadWindowFrame(), QRectF(100, 100, 800, 600));
}

TEST_F(ScreenManagerTest, AStoredValueThatIsNoDictionaryCountsAsNoFramesAndIsReplacedOnSave) {
    const QVariant shapes[] = {
        QVariant(QStringLiteral("nonsense")),
        QVariant(QVariantList{entry(1, 2, 3, 4)}),
    };
    for (const QVariant& shape : shapes) {
        store(shape);
        EXPECT_FALSE(manager.loadWindowFrame());
        manager.saveWindowFrame(std::nullopt, QRectF(100, 100, 800, 600));
        EXPECT_EQ(storedFrames().keys(), QStringList{"display_UUID-A"});
    }
}

TEST_F(ScreenManagerTest, UnreadableEntriesCostOnlyThemselvesOnLoadAndSave) {
    const QVariantMap other = entry(1600, 100, 800, 600);
    struct Case {
        const char* name;
        QVariant odd;
    };
    // QVariant would turn the text 2 into 2.0 and true into 1.0, so those rows hold only if the
    // types are checked before any conversion.
    const Case cases[] = {
        {"a text", QStringLiteral("x")},
        {"a text among the numbers",
         QVariantMap{{"x", 1.0}, {"y", QStringLiteral("2")}, {"width", 3.0}, {"height", 4.0}}},
        {"a number missing", QVariantMap{{"x", 1.0}, {"y", 2.0}, {"width", 3.0}}},
        {"a yes or no among the numbers",
         QVariantMap{{"x", 1.0}, {"y", 2.0}, {"width", true}, {"height", 4.0}}},
        {"a list", QVariantList{1.0, 2.0, 3.0, 4.0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The current screen's frame, another screen's and an odd entry.
        store(QVariantMap{
            {"display_UUID-A", entry(100, 100, 800, 600)}, {"display_OTHER", other}, {"bad", c.odd}});
        EXPECT_EQ(manager.loadWindowFrame(), QRectF(100, 100, 800, 600));

        // Saving writes back only the readable entries: bad is gone afterwards, while the other
        // screen's frame keeps its numbers.
        manager.saveWindowFrame(std::nullopt, QRectF(10, 40, 900, 700));
        const QVariantMap after = storedFrames();
        EXPECT_EQ(after.keys(), (QStringList{"display_OTHER", "display_UUID-A"}));
        EXPECT_EQ(ScreenManager::frameFromEntry(after.value("display_OTHER")), QRectF(1600, 100, 800, 600));
        EXPECT_EQ(manager.loadWindowFrame(), QRectF(10, 40, 900, 700));
    }
    // The odd entry under the current screen's own key: no frame there, the
    // other screen's kept.
    store(QVariantMap{{"display_UUID-A", QStringLiteral("x")}, {"display_OTHER", other}});
    EXPECT_FALSE(manager.loadWindowFrame());
    manager.saveWindowFrame(std::nullopt, QRectF(10, 40, 900, 700));
    EXPECT_EQ(storedFrames().keys(), (QStringList{"display_OTHER", "display_UUID-A"}));
}

TEST_F(ScreenManagerTest, AnEntryMissingANumberIsNoFrameAndStaysUntilReplaced) {
    store(QVariantMap{{"display_UUID-A", QVariantMap{{"x", 1.0}, {"y", 2.0}, {"width", 3.0}}}});
    EXPECT_FALSE(manager.loadWindowFrame());
    EXPECT_EQ(manager.windowModeFrame(), QRectF(50, 75, 1340, 775));
    // Loading doesn't clean up: the unreadable entry is still stored after both calls.
    EXPECT_TRUE(storedFrames().contains("display_UUID-A"));
}

// The mouse at x = 2000 is within the right screen, 1440 to 3360, while the left one is the main
// screen. Both have a saved frame, so the result shows which screen was chosen. The right one's
// frame fits its visible frame and comes back unchanged.
TEST_F(ScreenManagerTest, TheMouseScreenWinsOverTheMainScreenForTheSavedFrame) {
    screens->list = {
        screen("left", QRectF(0, 0, 1440, 900), QRectF(0, 25, 1440, 875), 1, QStringLiteral("L")),
        screen("right", QRectF(1440, 0, 1920, 1080), QRectF(1440, 0, 1920, 1050), 2, QStringLiteral("R")),
    };
    screens->main = screens->list.front();
    store(QVariantMap{{"display_R", entry(1600, 100, 800, 600)}, {"display_L", entry(100, 100, 800, 600)}});
    screens->mouse = QPointF(2000, 400);
    EXPECT_EQ(manager.windowModeFrame(), QRectF(1600, 100, 800, 600));
}

// The refit comes 0.3 seconds after the change: at 0.29 the window isn't in its new place yet,
// 0.01 later it is. Its target is the visible frame inset by 25, so 1280 by 775 at (0, 25) gives
// 1230 by 725 at (25, 50).
TEST_F(ScreenManagerTest, AScreenChangeRefitsOnlyAVisibleTargetWindowIntoTheInsetVisibleFrame) {
    QWidget window;
    window.setGeometry(100, 100, 400, 300);
    manager.startObserving(&window);
    screens->list = {screen("one", QRectF(0, 0, 1280, 800), QRectF(0, 25, 1280, 775))};
    screens->changed();
    // Runs well past the delay, so the hidden window is really left alone and not merely still
    // waiting.
    clock.advance(1.0);
    EXPECT_EQ(window.geometry(), QRect(100, 100, 400, 300)) << "hidden: left alone";

    window.show();
    screens->changed();
    clock.advance(0.29);
    EXPECT_NE(window.geometry(), QRect(25, 50, 1230, 725));
    clock.advance(0.01);
    EXPECT_EQ(window.geometry(), QRect(25, 50, 1230, 725));
}

} // namespace
