// The activation tab: the hot key with its conflict banner, the hot corner
// and the pinch count, applied at once but never while the tab loads.

#include "views/preferences/KeyboardShortcutsSection.h"
#include "platform/NotificationCenter.h"
#include "shell/HotkeyManager.h"
#include "shell/HotkeyRecorder.h"
#include "shell/HotkeyRecorderView.h"
#include "views/preferences/PreferencesFixture.h"
#include "views/preferences/PreferencesWidgets.h"

#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>

using namespace mosaro;
using namespace mosaro::test;

namespace {

// Opens the activation section over the shared hot corner and pinch monitors and checks three
// things together: what the section shows, what the defaults store and how often the hot key
// update is posted. The section ignores changes until it has loaded, so tests call settle after
// makeSection before they act; one leaves it out to test that very rule. Hot keys are recorded
// through record, and the pickers are driven by choose.
class KeyboardShortcutsSectionTest : public PreferencesTest {
protected:
    // Counts the update posts from before any section exists, so a post made while one opens is
    // counted too.
    KeyboardShortcutsSectionTest() {
        token = NotificationCenter::defaultCenter().addObserver(
            QLatin1String(HotkeyManager::updateNotification), nullptr,
            [this](const Notification&) { ++updatePosts; });
    }
    // The observer captures this fixture, so it must be removed before the fixture goes; a later
    // post would otherwise call into a destroyed object.
    ~KeyboardShortcutsSectionTest() override { NotificationCenter::defaultCenter().removeObserver(token); }

    std::unique_ptr<KeyboardShortcutsSection> makeSection() {
        auto section = std::make_unique<KeyboardShortcutsSection>(nullptr, HotCornerMonitor::shared(),
                                                                  PinchGestureMonitor::shared(), *languages);
        section->resize(700, 700);
        section->show();
        section->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(section.get()));
        return section;
    }
    // The click starts the recorder. The key then goes to the window rather than to the view, so
    // it takes the usual way through the window. On macOS Qt's ControlModifier stands for Command.
    void record(KeyboardShortcutsSection& section, Qt::Key key, Qt::KeyboardModifiers modifiers) {
        QTest::mouseClick(section.recorder()->view(), Qt::LeftButton);
        QTest::keyClick(section.windowHandle(), key, modifiers);
    }
    // Gives "-" for a missing key, which keeps "never stored" apart from a stored 0 or an empty
    // text.
    QString stored(const char* key) {
        const auto value = defaults().object(QLatin1String(key));
        return value ? value->toString() : QStringLiteral("-");
    }
    // Text, key code and modifiers in that order, so "- - -" means that none of the three is
    // stored.
    QString storedHotkey() {
        return stored(HotkeyManager::stringDefaultsKey) + ' ' + stored(HotkeyManager::keyCodeDefaultsKey) +
               ' ' + stored(HotkeyManager::modifiersDefaultsKey);
    }

    NotificationCenter::Token token;
    int updatePosts = 0;
};

TEST_F(KeyboardShortcutsSectionTest, FirstOpeningShowsTheDefaultAndWritesNothing) {
    auto section = makeSection();
    settle();
    // The default is only shown, not stored. 768 is Command, 256, plus Shift, 512.
    EXPECT_EQ(section->recorder()->hotkey(), QStringLiteral("⌘⇧2"));
    EXPECT_EQ(section->hotkeyKeyCode(), 19u);
    EXPECT_EQ(section->hotkeyModifiers(), 768u);
    EXPECT_TRUE(section->conflictBanner()->isHidden());
    EXPECT_EQ(storedHotkey(), QStringLiteral("- - -"));
    EXPECT_EQ(stored(KeyboardShortcutsSection::pinchDefaultsKey), QStringLiteral("-"));
    EXPECT_EQ(updatePosts, 0);
}

TEST_F(KeyboardShortcutsSectionTest, ShowsAndChecksTheHotKeyTheManagerRegisters) {
    // An absent optional means that the key is missing from the defaults, which is not the same as
    // a stored 0.
    struct Case {
        const char* name;
        std::optional<QString> text;
        std::optional<qint64> keyCode;
        std::optional<qint64> modifiers;
        QString shown;
        HotkeyManager::Combination combination;
        std::optional<QString> conflict; // the function it clashes with
    };
    // Key code 0 is a real key, A, so it must not be taken for a missing value. With numbers but
    // no text the section builds the text from them: 2304 is Command, 256, plus Option, 2048. With
    // nothing stored it falls back to the default.
    const std::vector<Case> cases{
        {"the A key is code 0", "⌘A", 0, 256, "⌘A", {0, 256}, "Select all"},
        {"numbers without a text", std::nullopt, 40, 2304, "⌥⌘K", {40, 2304}, std::nullopt},
        {"nothing stored", std::nullopt, std::nullopt, std::nullopt, "⌘⇧2", {19, 768}, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Removes the key when the case has no value; otherwise the entry from the case before
        // would remain and be read.
        const auto put = [this](const char* key, const auto& value) {
            if (value) {
                defaults().setObject(QLatin1String(key), QVariant(*value));
            } else {
                defaults().remove(QLatin1String(key));
            }
        };
        put(HotkeyManager::stringDefaultsKey, c.text);
        put(HotkeyManager::keyCodeDefaultsKey, c.keyCode);
        put(HotkeyManager::modifiersDefaultsKey, c.modifiers);
        // First confirms what the manager reads from the defaults, so the checks below compare the
        // section with the combination really used.
        ASSERT_EQ(HotkeyManager::storedCombination(defaults()), c.combination) << "what is registered";

        auto section = makeSection();
        settle();
        EXPECT_EQ(section->recorder()->hotkey(), c.shown);
        EXPECT_EQ(section->hotkeyKeyCode(), c.combination.keyCode);
        EXPECT_EQ(section->hotkeyModifiers(), c.combination.modifiers);
        EXPECT_EQ(section->conflictInfo() ? std::optional(section->conflictInfo()->function) : std::nullopt,
                  c.conflict);
        EXPECT_EQ(updatePosts, 0) << "opening writes nothing";
    }
}

TEST_F(KeyboardShortcutsSectionTest, RecordingStoresAnnouncesAndWarnsByTheSeverityOfTheConflict) {
    struct Case {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        QString symbol; // empty: no banner
        QColor color;
    };
    // One case for each banner colour, then one without a conflict. It comes last, so the banner
    // of the case before must disappear again.
    const std::vector<Case> cases{
        {Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier, "exclamationmark.triangle.fill",
         PreferencesWidgets::orange()},
        {Qt::Key_K, Qt::ControlModifier | Qt::ShiftModifier, "info.circle", PreferencesWidgets::blue()},
        {Qt::Key_Q, Qt::ControlModifier, "xmark.octagon.fill", PreferencesWidgets::red()},
        {Qt::Key_J, Qt::ControlModifier | Qt::AltModifier, {}, {}},
    };
    // One section serves all cases, so each recording has to replace the state the previous one
    // left.
    auto section = makeSection();
    settle();
    int posts = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(QKeySequence(c.key | c.modifiers).toString().toStdString());
        record(*section, c.key, c.modifiers);
        // Exactly one more post for each recording, even though text, key code and modifiers are
        // stored as three values.
        EXPECT_EQ(updatePosts, ++posts);
        EXPECT_EQ(stored(HotkeyManager::stringDefaultsKey), section->recorder()->hotkey());
        EXPECT_EQ(stored(HotkeyManager::keyCodeDefaultsKey).toUInt(), section->hotkeyKeyCode());
        EXPECT_EQ(stored(HotkeyManager::modifiersDefaultsKey).toUInt(), section->hotkeyModifiers());
        if (c.symbol.isEmpty()) {
            EXPECT_TRUE(section->conflictBanner()->isHidden());
            EXPECT_FALSE(section->conflictInfo());
        } else {
            // Leaves the test if no banner is shown, before the conflict's details are read.
            ASSERT_FALSE(section->conflictBanner()->isHidden());
            EXPECT_EQ(section->conflictSymbol()->property("symbol").toString(), c.symbol);
            EXPECT_EQ(section->conflictBanner()->tint(), c.color);
            EXPECT_TRUE(section->conflictDetail()->text().contains(section->conflictInfo()->function));
        }
    }
}

TEST_F(KeyboardShortcutsSectionTest, CommandShiftTwoOnAFirstOpeningIsStoredWithItsOwnSymbolOrder) {
    auto section = makeSection();
    settle();
    // Key code and modifiers equal the default already shown; only the order of the symbols
    // differs. The recording must still be stored and posted, not dropped as no change.
    record(*section, Qt::Key_2, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(storedHotkey(), QStringLiteral("⇧⌘2 19 768"));
    EXPECT_EQ(updatePosts, 1);
}

TEST_F(KeyboardShortcutsSectionTest, ChangesDuringTheFirstTenthOfASecondAreIgnored) {
    auto section = makeSection();
    // No settle comes before this, so the section is still loading and must ignore both the
    // recording and the picker.
    record(*section, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    choose(section->pinchPicker(), 1);
    EXPECT_EQ(storedHotkey(), QStringLiteral("- - -"));
    EXPECT_EQ(updatePosts, 0);
    EXPECT_EQ(PinchGestureMonitor::shared().fingerCount(), PinchFingerCount::disabled);
    EXPECT_EQ(stored(KeyboardShortcutsSection::pinchDefaultsKey), QStringLiteral("-"));
}

TEST_F(KeyboardShortcutsSectionTest, PickersApplyToTheMonitorsAndStoreTheirValues) {
    auto section = makeSection();
    settle();
    // Disabled comes last, so choosing it is a real change from another corner, and the shared
    // monitor ends switched off.
    const std::vector<std::pair<int, QString>> corners{
        {1, "Top Left"}, {2, "Top Right"}, {3, "Bottom Left"}, {4, "Bottom Right"}, {0, "Disabled"}};
    for (const auto& [index, raw] : corners) {
        choose(section->hotCornerPicker(), index);
        EXPECT_EQ(stored(HotCornerMonitor::defaultsKey), raw);
        EXPECT_EQ(rawValue(HotCornerMonitor::shared().activeCorner()), raw);
    }
    const std::vector<std::pair<int, PinchFingerCount>> counts{
        {1, PinchFingerCount::three}, {2, PinchFingerCount::four}, {0, PinchFingerCount::disabled}};
    for (const auto& [index, count] : counts) {
        choose(section->pinchPicker(), index);
        EXPECT_EQ(defaults().integer(QLatin1String(KeyboardShortcutsSection::pinchDefaultsKey)),
                  rawValue(count));
        EXPECT_EQ(PinchGestureMonitor::shared().fingerCount(), count);
    }
    // The last choice was disabled, so the pinch monitor must not be left running.
    EXPECT_FALSE(PinchGestureMonitor::shared().isMonitoring());
}

TEST_F(KeyboardShortcutsSectionTest, OpeningWithStoredChoicesShowsThemWithoutWritingThemAgain) {
    HotCornerMonitor::shared().setCorner(HotCorner::bottomLeft);
    PinchGestureMonitor::shared().setFingerCount(PinchFingerCount::four);
    // Clears the stored corner while the monitor keeps its choice. The picker can then show it
    // only from the monitor, and a write made while opening would put the key back.
    defaults().remove(QLatin1String(HotCornerMonitor::defaultsKey));
    auto section = makeSection();
    settle();
    EXPECT_EQ(section->hotCornerPicker()->currentIndex(), 3);
    EXPECT_EQ(section->pinchPicker()->currentIndex(), 2);
    EXPECT_EQ(stored(HotCornerMonitor::defaultsKey), QStringLiteral("-"));
    EXPECT_EQ(stored(KeyboardShortcutsSection::pinchDefaultsKey), QStringLiteral("-"));
}

TEST_F(KeyboardShortcutsSectionTest, NoticesFollowThePermissionAndTheChoice) {
    // Permission is denied from the start, yet no notice shows while both pickers are at disabled.
    AccessibilityPermission::setTrustedOverride(false);
    auto section = makeSection();
    settle();
    EXPECT_TRUE(section->hotCornerNotice()->isHidden());
    EXPECT_TRUE(section->pinchNotice()->isHidden());

    choose(section->hotCornerPicker(), 2);
    choose(section->pinchPicker(), 1);
    ASSERT_FALSE(section->hotCornerNotice()->isHidden());
    ASSERT_FALSE(section->pinchNotice()->isHidden());
    // Stored and handed over anyway.
    EXPECT_EQ(stored(HotCornerMonitor::defaultsKey), QStringLiteral("Top Right"));
    EXPECT_EQ(PinchGestureMonitor::shared().fingerCount(), PinchFingerCount::three);

    click(section->hotCornerNoticeButton());
    click(section->pinchNoticeButton());
    EXPECT_EQ(permissionRequests, 2);

    // Granted elsewhere: the notices go as soon as the monitors know.
    AccessibilityPermission::setTrustedOverride(true);
    // Changing the override alone doesn't reach the section; a notice changes when its own monitor
    // checks again. That is why the pinch notice stays until the second check.
    HotCornerMonitor::shared().checkAccessibilityPermission();
    EXPECT_TRUE(section->hotCornerNotice()->isHidden());
    EXPECT_FALSE(section->pinchNotice()->isHidden());
    PinchGestureMonitor::shared().checkAccessibilityPermission();
    EXPECT_TRUE(section->pinchNotice()->isHidden());

    AccessibilityPermission::setTrustedOverride(false);
    // The corner is still chosen, so losing the permission brings its notice back.
    HotCornerMonitor::shared().checkAccessibilityPermission();
    EXPECT_FALSE(section->hotCornerNotice()->isHidden());
    // With nothing chosen no permission is needed, so the notice goes although permission is still
    // denied.
    choose(section->hotCornerPicker(), 0);
    EXPECT_TRUE(section->hotCornerNotice()->isHidden());
}

} // namespace
