/*
 * Checks the settings store: how values are read from the user defaults, what an assignment writes
 * and announces, and what is computed from the settings. Reading applies the rules for type, range
 * and fallback, while an assignment stores the value as given, so an out-of-range number is only
 * corrected at the next load. Tests that need a restart build a second Configuration on the same
 * defaults. The appearance overrides, the notification centre, the main queue and the window size
 * hook are shared by the whole process, so a test that touches them has to put them back or drain
 * them before it ends.
 */
#include "settings/Configuration.h"
#include "platform/Appearance.h"
#include "platform/NotificationCenter.h"
#include "platform/UserDefaults.h"
#include "settings/ColorCoding.h"
#include "shell/WindowSizeHook.h"
#include "support/TestEnvironment.h"

#include <QPainter>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace mosaro;

namespace {

class ConfigurationTest : public ::testing::Test {
protected:
    // The directory is declared before the defaults, which take their file path from it, and so it
    // is also removed after they are gone.
    QTemporaryDir dir;
    UserDefaults defaults{dir.filePath("defaults.plist")};

    // Each call reads the defaults afresh, so a second call shows what a restarted program would
    // see of the values written through the first object.
    std::unique_ptr<Configuration> load() { return std::make_unique<Configuration>(defaults); }
};

// Records the notifications the store posts.
struct PostedNames {
    QStringList names;
    std::vector<NotificationCenter::Token> tokens;
    // The observers capture this object's address, so it must stay where it was built. The
    // destructor takes them out again, which keeps a later post from reaching a dead object.
    PostedNames() {
        for (const char* n : {"ItemSizingChanged", "LabelSettingsChanged", "GroupBackgroundStyleChanged",
                              "ConfigurationChanged"}) {
            tokens.push_back(NotificationCenter::defaultCenter().addObserver(
                n, nullptr, [this](const Notification& note) { names << note.name; }));
        }
    }
    ~PostedNames() {
        for (auto t : tokens) {
            NotificationCenter::defaultCenter().removeObserver(t);
        }
    }
};

} // namespace

TEST_F(ConfigurationTest, EmptyDefaultsGiveEveryDefaultAndWriteNothing) {
    Appearance::overrideDark(true);
    // The override spans only the load, so the default group colour has to be picked at this
    // point: black under a dark appearance and, as the end of the test shows, white under a light
    // one.
    auto c = load();
    Appearance::overrideDark(std::nullopt);
    EXPECT_EQ(c->MAX_ROWS(), 5);
    EXPECT_EQ(c->MAX_COLS(), 7);
    EXPECT_EQ(c->optimizationMode(), OptimizationMode::speed);
    EXPECT_EQ(c->backgroundMode(), BackgroundMode::liquidGlass);
    EXPECT_EQ(c->liquidGlassBackgroundColor(), QColor(Qt::black));
    EXPECT_DOUBLE_EQ(c->liquidGlassBackgroundOpacity(), 0.3);
    EXPECT_DOUBLE_EQ(c->solidBackgroundOpacity(), 1.0);
    EXPECT_EQ(c->windowMode(), WindowMode::fullScreen);
    EXPECT_FALSE(c->customBackgroundImageName());
    EXPECT_TRUE(c->blurCustomBackground());
    EXPECT_TRUE(c->compactGroupView());
    EXPECT_EQ(c->liquidGlassGroupColor(), QColor(Qt::black)); // dark appearance
    EXPECT_DOUBLE_EQ(c->liquidGlassGroupOpacity(), 0.5);
    EXPECT_EQ(c->solidGroupColor(), QColor::fromRgbF(0.6f, 0.6f, 0.6f, 1.0f));
    EXPECT_DOUBLE_EQ(c->solidGroupOpacity(), 0.7);
    EXPECT_FALSE(c->autoHideTopControls());
    EXPECT_EQ(c->pageSelectorStyle(), PageSelectorStyle::circle);
    EXPECT_EQ(c->menuBarIconStyle(), MenuBarIconStyle::monochrome);
    EXPECT_DOUBLE_EQ(c->windowSidePaddingPercent(), 4.0);
    // Compared exactly on purpose. The two literals differ by 1e-15, less than the spacing of
    // doubles between 8 and 16, and EXPECT_DOUBLE_EQ tolerates four such steps, so it would accept
    // either.
    EXPECT_EQ(c->pageSidePaddingPercent(), 12.842592592592592);
    EXPECT_NE(c->pageSidePaddingPercent(), 12.842592592592593);
    EXPECT_DOUBLE_EQ(c->preferredIconSize(), 128.0);
    EXPECT_DOUBLE_EQ(c->appLabelFontSize(), 12.0);
    EXPECT_TRUE(c->showAppLabels());
    EXPECT_TRUE(c->useLocalizedAppNames());
    EXPECT_FALSE(c->useCustomLabelColor());
    EXPECT_EQ(c->appLabelColor(), QColor(Qt::white));
    EXPECT_EQ(c->categorySelectorWidth(), 0);
    // Falling back to a default must not store it: an untouched setting leaves no key behind.
    EXPECT_TRUE(defaults.keys().isEmpty());

    Appearance::overrideDark(false);
    EXPECT_EQ(load()->liquidGlassGroupColor(), QColor(Qt::white));
    Appearance::overrideDark(std::nullopt);
}

TEST_F(ConfigurationTest, NumbersLoadByTheirRules) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        const char* key;
        QVariant stored;
        double expected;
    };
    // An icon size of 500 is pulled down to 192 and 20 up to 48, but infinity gives the default
    // 128 and not the upper bound. The text "100" is not taken for a number. For the grid counts
    // 9.0 is accepted because it converts to 9 exactly, while 9.5 would lose its fraction and
    // gives the default 7. Neither 40 columns nor an opacity of 7 meets an upper bound.
    const Case cases[] = {
        // bounded numbers: clamp, defaults for non-numbers and non-finite values
        {"PreferredIconSize", 500.0, 192},
        {"PreferredIconSize", 20.0, 48},
        {"PreferredIconSize", nan, 128},
        {"PreferredIconSize", inf, 128},
        {"PreferredIconSize", qint64(100), 100},
        {"PreferredIconSize", QStringLiteral("100"), 128},
        {"WindowSidePaddingPercent", -3.0, 0},
        {"WindowSidePaddingPercent", 25.0, 25},
        {"WindowSidePaddingPercent", 30.0, 25},
        {"AppLabelFontSize", 7.5, 8},
        {"AppLabelFontSize", 24.0, 24},
        {"PageSidePaddingPercent", 10.5, 10.5},
        // plain numbers: taken as stored
        {"LiquidGlassGroupOpacity", 7.0, 7},
        {"SolidGroupOpacity", -1.0, -1},
        {"LiquidGlassBackgroundOpacity", QStringLiteral("0.9"), 0.3},
        // grid counts: integers without loss; below 1 reads as the default
        {"MAX_COLS", QStringLiteral("9"), 7},
        {"MAX_COLS", 9.0, 9},
        {"MAX_COLS", 9.5, 7},
        {"MAX_COLS", qint64(40), 40},
        {"MAX_COLS", qint64(0), 7},
        {"MAX_COLS", qint64(-2), 7},
        {"MAX_ROWS", qint64(0), 5},
        {"MAX_ROWS", qint64(8), 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.key) + " = " + c.stored.toString().toStdString());
        // Each case gets its own file, so a key stored by one case cannot influence the load of
        // another.
        QTemporaryDir fresh;
        UserDefaults d(fresh.filePath("d.plist"));
        d.setObject(c.key, c.stored);
        Configuration config(d);
        const QString key = c.key;
        // The last arm stands for MAX_ROWS without testing the key, so a case with a new key needs
        // an arm of its own or it would be compared with the row count. The counts are cast to
        // double so that one expected column serves every case.
        const double loaded = key == "PreferredIconSize"              ? config.preferredIconSize()
                              : key == "WindowSidePaddingPercent"     ? config.windowSidePaddingPercent()
                              : key == "PageSidePaddingPercent"       ? config.pageSidePaddingPercent()
                              : key == "AppLabelFontSize"             ? config.appLabelFontSize()
                              : key == "LiquidGlassGroupOpacity"      ? config.liquidGlassGroupOpacity()
                              : key == "SolidGroupOpacity"            ? config.solidGroupOpacity()
                              : key == "LiquidGlassBackgroundOpacity" ? config.liquidGlassBackgroundOpacity()
                              : key == "MAX_COLS"                     ? double(config.MAX_COLS())
                                                                      : double(config.MAX_ROWS());
        EXPECT_EQ(loaded, c.expected);
        // Loading leaves the stored value as it was.
        auto after = d.object(c.key);
        ASSERT_TRUE(after);
        // NaN is unequal even to itself, so an ordinary comparison would fail although the stored
        // value is untouched.
        if (c.stored.metaType().id() == QMetaType::Double && std::isnan(c.stored.toDouble())) {
            EXPECT_TRUE(std::isnan(after->toDouble()));
        } else {
            EXPECT_EQ(*after, c.stored);
        }
    }
}

TEST_F(ConfigurationTest, BooleansEnumerationsAndTextLoadByTheirRules) {
    defaults.setBool("ShowAppLabels", false);
    // Booleans are read more loosely than numbers: the text "YES" counts as true, whereas the text
    // "100" is refused as an icon size.
    defaults.setObject("UseCustomLabelColor", QStringLiteral("YES"));
    defaults.setObject("WindowMode", QStringLiteral("full_screen_behind"));
    defaults.setObject("BackgroundMode", QStringLiteral("Solid_Color"));
    defaults.setObject("GroupBackgroundStyle", QStringLiteral("solid_color"));
    defaults.setObject("PageSelectorStyle", QStringLiteral("category"));
    defaults.setObject("CustomBackgroundImageName", QStringLiteral("custom_background_1.0.png"));
    auto c = load();
    EXPECT_FALSE(c->showAppLabels());
    EXPECT_TRUE(c->useCustomLabelColor());
    EXPECT_EQ(c->windowMode(), WindowMode::fullScreen);
    EXPECT_EQ(defaults.string("WindowMode"), QStringLiteral("full_screen_behind")); // not rewritten
    EXPECT_EQ(c->backgroundMode(), BackgroundMode::liquidGlass);                    // case matters
    EXPECT_EQ(c->groupBackgroundStyle(), GroupBackgroundStyle::solidColor);
    EXPECT_EQ(c->pageSelectorStyle(), PageSelectorStyle::category);
    EXPECT_EQ(c->customBackgroundImageName(), QStringLiteral("custom_background_1.0.png"));

    // Raw values have to match exactly: "Window" with a capital falls back to full screen and only
    // "window" selects the window mode. Full screen is also the default, so it is the result for
    // an unknown text as well.
    const std::pair<QString, WindowMode> windowModes[] = {{"Window", WindowMode::fullScreen},
                                                          {"window", WindowMode::window},
                                                          {"full_screen", WindowMode::fullScreen}};
    for (const auto& [raw, mode] : windowModes) {
        defaults.setObject("WindowMode", raw);
        EXPECT_EQ(load()->windowMode(), mode) << raw.toStdString();
    }
}

TEST_F(ConfigurationTest, ColoursRoundTripAndUndecodableDataGivesTheDefault) {
    auto c = load();
    const QColor custom = QColor::fromRgbF(0.25f, 0.5f, 0.75f, 0.4f);
    c->setAppLabelColor(custom);
    // Channels outside 0 to 1 have to survive storage instead of being clamped. Qt keeps such
    // colours as 16-bit floats in its extended format, which is why the red channel is compared
    // with a tolerance below.
    c->setSolidBackgroundColor(QColor::fromRgbF(1.5f, -0.2f, 0.5f, 1.0f)); // extended range
    auto again = load();
    EXPECT_EQ(again->appLabelColor().rgba64(), custom.rgba64());
    EXPECT_EQ(again->solidBackgroundColor().spec(), QColor::ExtendedRgb);
    EXPECT_NEAR(again->solidBackgroundColor().redF(), 1.5, 1e-3);

    // Four ways to fail: data that is not JSON, two components instead of four, a colour space
    // that is not accepted, and an alpha of 7. Each gives the default colour as a whole, with no
    // part of the damaged one kept.
    const QByteArray broken[] = {"not a colour", "{\"space\":\"srgb\",\"rgba\":[1,2]}",
                                 "{\"space\":\"cmyk\",\"rgba\":[0,0,0,1]}",
                                 "{\"space\":\"srgb\",\"rgba\":[0,0,0,7]}"};
    for (const QByteArray& data : broken) {
        defaults.setObject("SolidGroupColor", data);
        EXPECT_EQ(load()->solidGroupColor(), Configuration::defaultSolidGroupColor()) << data.toStdString();
    }
    // An invalid colour cannot be stored: the key goes, the next load uses the default.
    c->setAppLabelColor(QColor());
    EXPECT_FALSE(defaults.contains("AppLabelColor"));
}

TEST_F(ConfigurationTest, TheOldCustomIconSizeSwitchIsMigratedOnce) {
    struct Case {
        QVariant legacy;
        QVariant storedSize;
        double loaded;
        bool keyRemains;
    };
    // False or 0 means the stored size was switched off, so 64 is replaced by the default 128.
    // True or 1 keeps the 64. In both cases the old key is removed, so the next load has nothing
    // left to migrate. The text "NO" and the number 2 are not taken as a switch here: the size and
    // the old key both stay.
    const Case cases[] = {
        {false, 64.0, 128, false},    {qint64(0), 64.0, 128, false},          {true, 64.0, 64, false},
        {qint64(1), 64.0, 64, false}, {QStringLiteral("NO"), 64.0, 64, true}, {qint64(2), 64.0, 64, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.legacy.toString().toStdString());
        QTemporaryDir fresh;
        UserDefaults d(fresh.filePath("d.plist"));
        d.setObject("UseCustomIconSize", c.legacy);
        d.setObject("PreferredIconSize", c.storedSize);
        Configuration config(d);
        EXPECT_EQ(config.preferredIconSize(), c.loaded);
        EXPECT_EQ(d.contains("UseCustomIconSize"), c.keyRemains);
        // The migrated size has to reach the defaults and not just the object. Otherwise the next
        // load, with the old key gone, would bring back the 64.
        EXPECT_EQ(d.object("PreferredIconSize")->toDouble(), c.loaded);
    }
}

TEST_F(ConfigurationTest, EveryAssignmentAnnouncesStoresWritesThenPostsItsNotifications) {
    auto c = load();
    PostedNames posted;
    QStringList trace;
    QObject::connect(c.get(), &Configuration::objectWillChange, [&] {
        // The first digit is the value the getter gives at that moment, the second tells whether
        // the key has been written. "will:1:0" thus means that listeners are called while the old
        // true still stands and nothing is stored yet.
        trace << QStringLiteral("will:%1:%2").arg(c->showAppLabels()).arg(defaults.contains("ShowAppLabels"));
    });
    QObject::connect(c.get(), &Configuration::showAppLabelsChanged, [&] {
        // By now the getter gives the new value, so "changed:0:0" has false in the object and
        // false when the key is read.
        trace
            << QStringLiteral("changed:%1:%2").arg(c->showAppLabels()).arg(defaults.boolean("ShowAppLabels"));
    });
    c->setShowAppLabels(false);
    EXPECT_EQ(trace, (QStringList{"will:1:0", "changed:0:0"}));
    EXPECT_EQ(posted.names, (QStringList{"ItemSizingChanged", "LabelSettingsChanged"}));
    EXPECT_TRUE(defaults.contains("ShowAppLabels"));
    EXPECT_FALSE(defaults.boolean("ShowAppLabels"));
}

TEST_F(ConfigurationTest, EachSettingWritesItsKeyAndPostsItsOwnNotificationsEvenWhenUnchanged) {
    auto c = load();
    struct Case {
        const char* key;
        std::function<void()> assign;
        QStringList notifications;
        // Left invalid for colours. They are stored as encoded bytes, so the check decodes them
        // and compares the result with red.
        QVariant stored;
    };
    const QColor red(Qt::red);
    // Some cases assign the value already in force, such as 5 rows or an opacity of 0.5, so even
    // their first round changes nothing. Padding of 40 and an icon size of 300 lie beyond the
    // ranges used when loading and are still expected back as given.
    const std::vector<Case> cases = {
        {"MAX_ROWS", [&] { c->setMAX_ROWS(5); }, {}, qint64(5)},
        {"MAX_COLS", [&] { c->setMAX_COLS(9); }, {}, qint64(9)},
        {"OptimizationMode", [&] { c->setOptimizationMode(OptimizationMode::memory); }, {}, "memory"},
        {"BackgroundMode", [&] { c->setBackgroundMode(BackgroundMode::customImage); }, {}, "custom_image"},
        {"LiquidGlassBackgroundOpacity", [&] { c->setLiquidGlassBackgroundOpacity(0.2); }, {}, 0.2},
        {"SolidBackgroundOpacity", [&] { c->setSolidBackgroundOpacity(0.9); }, {}, 0.9},
        {"WindowMode",
         [&] { c->setWindowMode(WindowMode::fullScreen); },
         {"ItemSizingChanged"},
         "full_screen"},
        {"BlurCustomBackground", [&] { c->setBlurCustomBackground(false); }, {}, false},
        {"CompactGroupView", [&] { c->setCompactGroupView(true); }, {}, true},
        {"GroupBackgroundStyle",
         [&] { c->setGroupBackgroundStyle(GroupBackgroundStyle::solidColor); },
         {"GroupBackgroundStyleChanged"},
         "solid_color"},
        {"LiquidGlassGroupColor",
         [&] { c->setLiquidGlassGroupColor(red); },
         {"GroupBackgroundStyleChanged"},
         {}},
        {"LiquidGlassGroupOpacity",
         [&] { c->setLiquidGlassGroupOpacity(0.5); },
         {"GroupBackgroundStyleChanged"},
         0.5},
        {"SolidGroupColor", [&] { c->setSolidGroupColor(red); }, {"GroupBackgroundStyleChanged"}, {}},
        {"SolidGroupOpacity", [&] { c->setSolidGroupOpacity(0.1); }, {"GroupBackgroundStyleChanged"}, 0.1},
        {"AutoHideTopControls", [&] { c->setAutoHideTopControls(true); }, {}, true},
        {"MenuBarIconStyle", [&] { c->setMenuBarIconStyle(MenuBarIconStyle::colored); }, {}, "colored"},
        {"WindowSidePaddingPercent",
         [&] { c->setWindowSidePaddingPercent(40); },
         {"ItemSizingChanged"},
         40.0},
        {"PageSidePaddingPercent", [&] { c->setPageSidePaddingPercent(3); }, {"ItemSizingChanged"}, 3.0},
        {"PreferredIconSize", [&] { c->setPreferredIconSize(300); }, {"ItemSizingChanged"}, 300.0},
        {"AppLabelFontSize", [&] { c->setAppLabelFontSize(14); }, {"ItemSizingChanged"}, 14.0},
        {"ShowAppLabels",
         [&] { c->setShowAppLabels(true); },
         {"ItemSizingChanged", "LabelSettingsChanged"},
         true},
        {"UseLocalizedAppNames", [&] { c->setUseLocalizedAppNames(false); }, {}, false},
        {"UseCustomLabelColor", [&] { c->setUseCustomLabelColor(true); }, {"LabelSettingsChanged"}, true},
        {"AppLabelColor", [&] { c->setAppLabelColor(red); }, {"LabelSettingsChanged"}, {}},
        {"SolidBackgroundColor", [&] { c->setSolidBackgroundColor(red); }, {}, {}},
        {"LiquidGlassBackgroundColor", [&] { c->setLiquidGlassBackgroundColor(red); }, {}, {}},
    };
    for (const Case& tc : cases) {
        SCOPED_TRACE(tc.key);
        for (int round = 0; round < 2; ++round) { // the second assignment repeats the value
            // With the key removed first, finding it afterwards proves that this very assignment
            // wrote it. That matters most in the second round, where the value held by the object
            // does not change.
            defaults.remove(tc.key);
            // A new recorder and a new spy per round count one assignment alone. Being local, the
            // recorder also unregisters its observers before the next round.
            PostedNames posted;
            QSignalSpy will(c.get(), &Configuration::objectWillChange);
            tc.assign();
            EXPECT_EQ(will.count(), 1);
            EXPECT_EQ(posted.names, tc.notifications);
            ASSERT_TRUE(defaults.contains(tc.key));
            if (tc.stored.isValid()) {
                EXPECT_EQ(*defaults.object(tc.key), tc.stored);
                // QVariant compares numbers across types, so an integer 5 would equal 5.0. The
                // type is checked separately to catch a count stored as a double.
                EXPECT_EQ(defaults.object(tc.key)->metaType(), tc.stored.metaType());
            } else {
                EXPECT_EQ(ColorCoding::decode(*defaults.data(tc.key)), red);
            }
        }
    }
    // Assignments are stored as given: the range applies at the next load only.
    EXPECT_EQ(c->preferredIconSize(), 300);
    EXPECT_EQ(load()->preferredIconSize(), 192);
}

TEST_F(ConfigurationTest, BackgroundNameNoneRemovesTheKey) {
    auto c = load();
    c->setCustomBackgroundImageName(QStringLiteral("custom_background_5.0.png"));
    EXPECT_EQ(defaults.string("CustomBackgroundImageName"), QStringLiteral("custom_background_5.0.png"));
    // No name is stored as no key, so a later load finds nothing to read.
    c->setCustomBackgroundImageName(std::nullopt);
    EXPECT_FALSE(defaults.contains("CustomBackgroundImageName"));
}

TEST_F(ConfigurationTest, PageSelectorStyleQueuesOneMinimumSizeUpdatePerAssignment) {
    auto c = load();
    int updates = 0;
    WindowSizeHook::setUpdater([&] { ++updates; });
    PostedNames posted;
    c->setPageSelectorStyle(PageSelectorStyle::category);
    c->setPageSelectorStyle(PageSelectorStyle::category);
    EXPECT_EQ(updates, 0); // queued, not called in the assignment
    MainQueue::drain();
    // Two assignments give two updates: they are not merged in the queue, and repeating the same
    // style does not skip one.
    EXPECT_EQ(updates, 2);
    EXPECT_TRUE(posted.names.isEmpty());
    EXPECT_EQ(defaults.string("PageSelectorStyle"), QStringLiteral("category"));
    // The hook outlives this test and its function refers to a local counter, so it has to be
    // taken out before the counter goes.
    WindowSizeHook::setUpdater(nullptr);
}

TEST_F(ConfigurationTest, LabelHeightFollowsFontSizeAndVisibility) {
    auto c = load();
    // The heights fit 2.5 times the font size plus 3 as a whole number: 12 gives 33, and 13 gives
    // 35.5 and so 36.
    const std::pair<double, double> heights[] = {{12, 33}, {13, 36}, {8, 23}, {24, 63}};
    for (const auto& [font, height] : heights) {
        c->setAppLabelFontSize(font);
        EXPECT_EQ(c->labelHeight(), height) << font;
    }
    // The font size is still 24 from the last round, so it is the hidden labels alone that bring
    // the height from 63 to 0.
    c->setShowAppLabels(false);
    EXPECT_EQ(c->labelHeight(), 0);
}

TEST_F(ConfigurationTest, MinimumWindowSizeTable) {
    auto c = load();
    struct Case {
        qint64 cols;
        qint64 rows;
        PageSelectorStyle style;
        double selectorWidth;
        std::optional<double> screenWidth;
        QSizeF expected;
    };
    // 900 by 600 is the floor: 11 columns still fit in it and 12 need 920. The selector width
    // counts in the category style only, so 1000.4 gives 1061 there, a whole number, but 900 when
    // the selector is hidden. A screen 800 wide takes the width below the floor. The largest
    // counts have to end at the largest integer instead of overflowing.
    const Case cases[] = {
        {7, 5, PageSelectorStyle::circle, 0, std::nullopt, {900, 600}},
        {11, 5, PageSelectorStyle::circle, 0, std::nullopt, {900, 600}},
        {12, 5, PageSelectorStyle::circle, 0, std::nullopt, {920, 600}},
        {7, 5, PageSelectorStyle::category, 1000.4, std::nullopt, {1061, 600}},
        {7, 5, PageSelectorStyle::hidden, 1000.4, std::nullopt, {900, 600}},
        {7, 5, PageSelectorStyle::category, 0, std::nullopt, {900, 600}},
        {7, 5, PageSelectorStyle::circle, 0, 800.0, {800, 600}},
        {7, 20, PageSelectorStyle::circle, 0, 800.0, {800, 1875}}, // height is never capped
        {std::numeric_limits<qint64>::max(),
         std::numeric_limits<qint64>::max(),
         PageSelectorStyle::circle,
         0,
         std::nullopt,
         {double(std::numeric_limits<qint64>::max()), double(std::numeric_limits<qint64>::max())}},
    };
    for (const Case& tc : cases) {
        // One configuration serves all cases, so every input is set each time and nothing carries
        // over from the case before.
        c->setMAX_COLS(tc.cols);
        c->setMAX_ROWS(tc.rows);
        c->setPageSelectorStyle(tc.style);
        c->setCategorySelectorWidth(tc.selectorWidth);
        EXPECT_EQ(c->minimumWindowSize(tc.screenWidth), tc.expected) << tc.cols << "x" << tc.rows;
    }
    // Each style assignment queued a window size update. They are run here so that they do not
    // turn up in a later test.
    MainQueue::drain();
}

TEST_F(ConfigurationTest, EffectiveColoursFollowStyleAndReducedTransparency) {
    auto c = load();
    c->setLiquidGlassGroupColor(Qt::blue);
    c->setSolidGroupColor(Qt::green);
    c->setLiquidGlassGroupOpacity(0.5);
    c->setSolidGroupOpacity(7); // not clamped
    EXPECT_EQ(c->effectiveGroupColor(), QColor(Qt::blue));
    EXPECT_EQ(c->effectiveGroupOpacity(), 0.5);
    c->setGroupBackgroundStyle(GroupBackgroundStyle::solidColor);
    EXPECT_EQ(c->effectiveGroupColor(), QColor(Qt::green));
    EXPECT_EQ(c->effectiveGroupOpacity(), 7);
    // Reduced transparency overrules the stored opacity in both styles: 7 and 0.5 both become 1.0.
    // The stored values themselves are not assigned again.
    Appearance::overrideReduceTransparency(true);
    EXPECT_EQ(c->effectiveGroupOpacity(), 1.0);
    c->setGroupBackgroundStyle(GroupBackgroundStyle::liquidGlass);
    EXPECT_EQ(c->effectiveGroupOpacity(), 1.0);
    Appearance::overrideReduceTransparency(std::nullopt);

    c->setAppLabelColor(Qt::red);
    // A custom colour has been stored, but it has no effect until its switch is turned on.
    EXPECT_EQ(c->effectiveLabelColor(), Appearance::labelColor());
    c->setUseCustomLabelColor(true);
    EXPECT_EQ(c->effectiveLabelColor(), QColor(Qt::red));
}

TEST_F(ConfigurationTest, TheWindowTakesTheAppearanceOfItsOwnBackground) {
    struct Case {
        const char* name;
        bool systemDark;
        BackgroundMode mode;
        QColor solid;
        double solidOpacity;
        // Without a value there is no picture on show, and the window then follows the system even
        // in picture mode.
        std::optional<double> pictureLuminance;
        bool dark;
    };
    const QColor black(Qt::black);
    // The glass follows the system whatever the picture. A plain colour is judged as it appears
    // over the system's background: black at 10 % leaves a light backdrop mostly light, so the
    // window counts as light. A picture goes by its own luminance, so 0.8 is light under a dark
    // system and 0.02 is dark under a light one.
    const Case cases[] = {
        {"glass, light system", false, BackgroundMode::liquidGlass, black, 1, std::nullopt, false},
        {"glass, dark system", true, BackgroundMode::liquidGlass, black, 1, std::nullopt, true},
        {"glass ignores a picture", false, BackgroundMode::liquidGlass, black, 1, 0.01, false},
        {"plain black", false, BackgroundMode::solidColor, black, 1, std::nullopt, true},
        {"plain navy", false, BackgroundMode::solidColor, QColor(0, 0, 128), 1, std::nullopt, true},
        {"plain white, dark system", true, BackgroundMode::solidColor, Qt::white, 1, std::nullopt, false},
        {"black at 10 % over a light system", false, BackgroundMode::solidColor, black, 0.1, std::nullopt,
         false},
        {"picture not shown yet", false, BackgroundMode::customImage, black, 1, std::nullopt, false},
        {"dark picture", false, BackgroundMode::customImage, black, 1, 0.02, true},
        {"light picture, dark system", true, BackgroundMode::customImage, black, 1, 0.8, false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        Appearance::overrideDark(k.systemDark);
        auto c = load();
        c->setBackgroundMode(k.mode);
        c->setSolidBackgroundColor(k.solid);
        c->setSolidBackgroundOpacity(k.solidOpacity);
        c->setBackgroundPictureLuminance(k.pictureLuminance);
        c->setUseCustomLabelColor(false);
        EXPECT_EQ(c->windowIsDark(), k.dark);
        EXPECT_EQ(c->windowLabelColor(), Appearance::labelColor(k.dark));
        EXPECT_EQ(c->effectiveLabelColor(), Appearance::labelColor(k.dark));
        // The custom colour replaces only the effective label colour. The window's own label
        // colour goes on following the background, so text that uses it stays matched to what lies
        // behind.
        c->setAppLabelColor(Qt::red);
        c->setUseCustomLabelColor(true);
        EXPECT_EQ(c->effectiveLabelColor(), QColor(Qt::red)) << "the user's colour as given";
        EXPECT_EQ(c->windowLabelColor(), Appearance::labelColor(k.dark));
    }
    Appearance::overrideDark(std::nullopt);
}

TEST_F(ConfigurationTest, TheWindowAnnouncesOnlyATurnOfItsAppearance) {
    // Fixes the starting point as light. Each count below is then a number of turns: black makes
    // it dark, navy keeps it dark, 10 % opacity makes it light, the empty picture mode keeps it
    // light, a luminance of 0.01 makes it dark, and removing the picture makes it light again.
    Appearance::overrideDark(false);
    auto c = load();
    QSignalSpy turns(c.get(), &Configuration::windowAppearanceChanged);
    c->setBackgroundMode(BackgroundMode::solidColor); // black by default
    EXPECT_EQ(turns.count(), 1);
    c->setSolidBackgroundColor(QColor(0, 0, 128));
    EXPECT_EQ(turns.count(), 1) << "still dark";
    c->setSolidBackgroundOpacity(0.1);
    EXPECT_EQ(turns.count(), 2);
    c->setBackgroundMode(BackgroundMode::customImage);
    EXPECT_EQ(turns.count(), 2) << "no picture on show: the system's light appearance";
    c->setBackgroundPictureLuminance(0.01);
    EXPECT_EQ(turns.count(), 3);
    c->setBackgroundPictureLuminance(std::nullopt);
    EXPECT_EQ(turns.count(), 4);
    Appearance::overrideDark(std::nullopt);
}

// A picture light above and dark below is light on the whole; the labels
// over its lower half are judged by that half.
TEST_F(ConfigurationTest, APictureIsJudgedByThePartBeneathTheLabels) {
    Appearance::overrideDark(false);
    auto c = load();
    QImage dusk(400, 300, QImage::Format_RGB32);
    dusk.fill(QColor(24, 28, 40));
    // The painter is a temporary that ends with this statement, so the upper half is finished
    // before the image is measured.
    QPainter(&dusk).fillRect(0, 0, 400, 150, Qt::white);
    c->setBackgroundMode(BackgroundMode::customImage);
    c->setBackgroundPictureLightness(Luminance::Map::of(dusk));
    // The rectangles are fractions, not pixels. In a picture 300 high, 0.9 to 0.95 covers rows 270
    // to 285 in the dark half, and 0.05 to 0.1 covers rows 15 to 30 in the white half.
    const QRectF bottomRow(0.1, 0.9, 0.8, 0.05);
    const QRectF topRow(0.1, 0.05, 0.8, 0.05);
    EXPECT_FALSE(c->windowIsDark()) << "light on the whole";
    EXPECT_FALSE(c->windowIsDark(topRow));
    EXPECT_TRUE(c->windowIsDark(bottomRow));
    EXPECT_EQ(c->windowLabelColor(bottomRow), Appearance::labelColor(true));
    EXPECT_EQ(c->windowLabelColor(topRow), Appearance::labelColor(false));
    c->setUseCustomLabelColor(false);
    EXPECT_EQ(c->effectiveLabelColor(), Appearance::labelColor(false));
    // The glass pane and a plain colour are the same everywhere.
    c->setBackgroundMode(BackgroundMode::liquidGlass);
    // The same rectangle was dark over the picture. Under the glass the area no longer matters and
    // the light system decides.
    EXPECT_FALSE(c->windowIsDark(bottomRow));
    c->setBackgroundMode(BackgroundMode::solidColor);
    c->setSolidBackgroundColor(Qt::white);
    c->setSolidBackgroundOpacity(1);
    EXPECT_FALSE(c->windowIsDark(bottomRow));
    Appearance::overrideDark(std::nullopt);
}

// Another picture may change what lies beneath the labels without turning
// the window as a whole: the labels are told all the same.
TEST_F(ConfigurationTest, AnotherPictureIsAnnouncedEvenWhenTheWholeStaysAlike) {
    Appearance::overrideDark(false);
    auto c = load();
    c->setBackgroundMode(BackgroundMode::customImage);
    QImage dusk(40, 30, QImage::Format_RGB32);
    dusk.fill(Qt::black);
    QPainter(&dusk).fillRect(0, 0, 40, 15, Qt::white);
    // Flipped top to bottom, the picture has as much white as before, so the judgement of the
    // whole cannot tell the two apart and only their halves differ.
    const QImage dawn = dusk.mirrored(false, true);
    // The spy is attached after the switch to picture mode, so that switch is not in the counts.
    QSignalSpy told(c.get(), &Configuration::windowAppearanceChanged);
    c->setBackgroundPictureLightness(Luminance::Map::of(dusk));
    EXPECT_EQ(told.count(), 1) << "light on the whole, like the system";
    // The map is computed anew from the same image, so it has to be recognised by its content for
    // the count to stay at 1.
    c->setBackgroundPictureLightness(Luminance::Map::of(dusk));
    EXPECT_EQ(told.count(), 1) << "the same picture again";
    c->setBackgroundPictureLightness(Luminance::Map::of(dawn));
    EXPECT_EQ(told.count(), 2) << "dark above now";
    // The glass is light here too, so the whole does not turn. The announcement is needed because
    // the labels over the dark half now have a light background.
    c->setBackgroundMode(BackgroundMode::liquidGlass);
    EXPECT_EQ(told.count(), 3) << "the picture leaves the screen";
    c->setBackgroundMode(BackgroundMode::customImage);
    EXPECT_EQ(told.count(), 4) << "and comes back";
    // The override holds for the whole process, so leaving it set would give later tests a light
    // system they did not ask for.
    Appearance::overrideDark(std::nullopt);
}
