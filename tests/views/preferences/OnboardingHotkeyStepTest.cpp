// The onboarding's hot-key step: it starts from the stored hot key, stores
// and registers a recorded combination at once, leaves everything alone on
// a cancel, and follows a language switch.

#include "views/preferences/OnboardingHotkeyStep.h"
#include "platform/NotificationCenter.h"
#include "platform/UserDefaults.h"
#include "settings/LanguageManager.h"
#include "settings/ReactiveLocalizedText.h"
#include "shell/HotkeyManager.h"
#include "shell/HotkeyRecorder.h"
#include "shell/HotkeyRecorderView.h"
#include "shell/ShellFakes.h"
#include "shell/StatusBarManager.h"
#include "support/RecordingShellBridge.h"

#include <QTemporaryDir>
#include <QTest>
#include <QtWidgets/QMenu>

#include <gtest/gtest.h>

#include <limits>

using namespace mosaro;
using namespace mosaro::test;

namespace {

// Runs the step against a real HotkeyManager on top of fake system hot keys, so that a recording
// can be followed into the user defaults, the registrations and the displayed text. The manager
// registers once while the fixture is built, and tests look at what comes after that. Values a
// step should start from are written before the step is made. A recording is then a click on the
// recorder's view followed by a key press, and its effects are compared straight away, without
// waiting.
const QString stringKey = QLatin1String(HotkeyManager::stringDefaultsKey);
const QString keyCodeKey = QLatin1String(HotkeyManager::keyCodeDefaultsKey);
const QString modifiersKey = QLatin1String(HotkeyManager::modifiersDefaultsKey);

class OnboardingHotkeyStepTest : public EnvironmentTest {
protected:
    // The start-up registration happens before a test can write to the defaults, so combinations
    // stored by a test never show up in it. The observer counts update posts; the tests that read
    // the counter expect it to stay at 0.
    OnboardingHotkeyStepTest() {
        manager.registerHotkey(); // as at start-up
        NotificationCenter::defaultCenter().addObserver(QLatin1String(HotkeyManager::updateNotification),
                                                        &context,
                                                        [this](const Notification&) { ++updatePosts; });
    }

    UserDefaults& defaults() { return UserDefaults::standard(); }

    std::unique_ptr<OnboardingHotkeyStep> makeStep() {
        auto step = std::make_unique<OnboardingHotkeyStep>(manager, languages);
        step->resize(520, 400);
        step->show();
        step->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(step.get()));
        return step;
    }
    // The click starts the recording. The key then goes to the window and not to the view, so it
    // takes the usual route to whatever has the focus; this is why makeStep waits for an active
    // window. On the Mac Qt::ControlModifier means the Command key, so Control with Alt and K is
    // recorded as ⌥⌘K.
    void record(OnboardingHotkeyStep& step, Qt::Key key, Qt::KeyboardModifiers modifiers) {
        QTest::mouseClick(step.recorder()->view(), Qt::LeftButton);
        QTest::keyClick(step.windowHandle(), key, modifiers);
    }
    // What the user defaults hold, or "-" for a missing key.
    QString stored() {
        // The dash keeps a missing number apart from a stored 0, which is a real key code: "⇧⌘A 0
        // 768" is the A key, "- - -" is nothing stored.
        const auto text = [this](const QString& key) {
            const auto value = defaults().object(key);
            return value ? value->toString() : QStringLiteral("-");
        };
        return text(stringKey) + ' ' + text(keyCodeKey) + ' ' + text(modifiersKey);
    }
    // Registrations made after the start-up one.
    std::vector<FakeHotKeys::Registration> laterRegistrations() const {
        // Skipping the first entry needs a history that is not empty, which the registration in
        // the constructor ensures.
        return {hotKeys->history.begin() + 1, hotKeys->history.end()};
    }

    // Members are built in this order and destroyed in reverse. hotKeys has to come before
    // manager, and languageDir before languageDefaults before languages, as each is handed to the
    // next.
    ManualClockScope clock;
    QObject context;
    int updatePosts = 0;
    std::shared_ptr<FakeHotKeys> hotKeys = std::make_shared<FakeHotKeys>();
    HotkeyManager manager{hotKeys};
    QTemporaryDir languageDir;
    UserDefaults languageDefaults{languageDir.filePath("languages.plist")};
    LanguageManager languages{languageDefaults, QStringLiteral(MOSARO_SOURCE_DIR "/src/resources")};
};

TEST_F(OnboardingHotkeyStepTest, AFirstRunShowsTheDefaultTextAndWritesNothing) {
    auto step = makeStep();
    EXPECT_EQ(step->recorder()->view()->displayedText(), QString("⌘⇧2"));
    EXPECT_EQ(step->hotkeyString(), QString("⌘⇧2"));
    // The default shows only as text. The numbers stay 0, and since 0 is also the A key, a key
    // code of 0 alone does not say that something was stored.
    EXPECT_EQ(step->hotkeyKeyCode(), 0u) << "no default of its own";
    EXPECT_EQ(step->hotkeyModifiers(), 0u);
    EXPECT_EQ(step->recorder()->height(), 36);
    EXPECT_EQ(stored(), QString("- - -"));
    EXPECT_TRUE(laterRegistrations().empty());
}

TEST_F(OnboardingHotkeyStepTest, StartsFromWhatIsStoredAndTreatsNonsenseNumbersAsMissing) {
    defaults().setObject(stringKey, QString("⌥⌘K"));
    defaults().setInteger(keyCodeKey, 40);
    // The modifiers add up: ⌘ is 256 and ⌥ is 2048, together 2304. With ⇧, which is 512, ⌘ gives
    // the 768 used further down.
    defaults().setInteger(modifiersKey, 2304);
    auto step = makeStep();
    EXPECT_EQ(step->recorder()->view()->displayedText(), QString("⌥⌘K"));
    EXPECT_EQ(step->hotkeyKeyCode(), 40u);
    EXPECT_EQ(step->hotkeyModifiers(), 2304u);

    // Numbers without a text: the combination the manager registers, written out.
    defaults().remove(stringKey);
    // 40 and 2304 are still stored from above, so the text must be worked out from them.
    auto untitled = makeStep();
    EXPECT_EQ(untitled->recorder()->view()->displayedText(), QString("⌥⌘K"));
    defaults().setObject(stringKey, QString("⌘A"));
    defaults().setInteger(keyCodeKey, 0); // the A key
    defaults().setInteger(modifiersKey, 256);
    auto aKey = makeStep();
    EXPECT_EQ(aKey->recorder()->view()->displayedText(), QString("⌘A"));
    EXPECT_EQ(aKey->hotkeyKeyCode(), 0u);

    // The sum is made in 64 bits, where it is 4294967296 and does not wrap. Neither this nor -1
    // fits an unsigned 32-bit number, and both read as 0, just like a missing value.
    defaults().setInteger(keyCodeKey, qint64(std::numeric_limits<quint32>::max()) + 1);
    defaults().setInteger(modifiersKey, -1);
    auto other = makeStep();
    EXPECT_EQ(other->hotkeyKeyCode(), 0u);
    EXPECT_EQ(other->hotkeyModifiers(), 0u);
}

TEST_F(OnboardingHotkeyStepTest, RecordingStoresTheCombinationAndTheNewHotKeyWorksAtOnce) {
    RecordingShellBridge::Scope bridge;
    auto step = makeStep();
    record(*step, Qt::Key_K, Qt::ControlModifier | Qt::AltModifier);

    EXPECT_EQ(stored(), QString("⌥⌘K 40 2304"));
    EXPECT_EQ(step->hotkeyString(), QString("⌥⌘K"));
    // The history keeps the registration from start-up as well, while active holds only what is
    // registered now. One later entry and one active entry together mean that the hot key was
    // replaced, not added.
    ASSERT_EQ(laterRegistrations().size(), 1u);
    ASSERT_EQ(hotKeys->active.size(), 1u) << "the old combination is gone";
    EXPECT_EQ(hotKeys->active.front().keyCode, 40u);
    EXPECT_EQ(hotKeys->active.front().modifiers, 2304u);
    EXPECT_EQ(updatePosts, 0) << "the step registers directly";

    hotKeys->press(HotkeyManager::hotKeyID);
    // Runs what the press has queued for the main thread, before the recorded calls are read.
    MainQueue::drain();
    EXPECT_EQ(bridge.bridge->calls, QStringList{"show 1 hotkey"});
}

TEST_F(OnboardingHotkeyStepTest, CommandShiftTwoOnAFirstRunIsStoredInTheRecordersNotation) {
    auto step = makeStep();
    // The step shows ⌘⇧2 at first, but the recorder spells the same keys ⇧⌘2. The texts differ, so
    // this counts as a change and is stored, although the user pressed the default combination.
    record(*step, Qt::Key_2, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(stored(), QString("⇧⌘2 19 768"));
    ASSERT_EQ(laterRegistrations().size(), 1u);
    EXPECT_EQ(laterRegistrations().front().keyCode, 19u);
    EXPECT_EQ(laterRegistrations().front().modifiers, 768u);
}

TEST_F(OnboardingHotkeyStepTest, TheAKeyIsStoredAsKeyCodeZeroAndRegisteredAsA) {
    auto step = makeStep();
    // Key code 0 must not be taken for "no key" on the way to the registration.
    record(*step, Qt::Key_A, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(stored(), QString("⇧⌘A 0 768"));
    ASSERT_EQ(hotKeys->active.size(), 1u);
    EXPECT_EQ(hotKeys->active.front().keyCode, 0u);
}

TEST_F(OnboardingHotkeyStepTest, TheSameTextOrACancelWritesAndRegistersNothing) {
    defaults().setObject(stringKey, QString("⌥⌘K"));
    defaults().setInteger(keyCodeKey, 40);
    defaults().setInteger(modifiersKey, 2304);
    auto step = makeStep();

    // Gives exactly the stored text, and that comparison decides: an equal text ends the matter
    // before anything is written or registered.
    record(*step, Qt::Key_K, Qt::ControlModifier | Qt::AltModifier);
    EXPECT_EQ(stored(), QString("⌥⌘K 40 2304")) << "the text did not change";
    EXPECT_TRUE(laterRegistrations().empty());

    // The click starts a new recording and Escape leaves it, after which the old text has to be
    // back.
    QTest::mouseClick(step->recorder()->view(), Qt::LeftButton);
    QTest::keyClick(step->windowHandle(), Qt::Key_Escape);
    EXPECT_FALSE(step->recorder()->view()->isRecording());
    EXPECT_EQ(stored(), QString("⌥⌘K 40 2304"));
    EXPECT_TRUE(laterRegistrations().empty());
    EXPECT_EQ(step->recorder()->view()->displayedText(), QString("⌥⌘K"));
}

TEST_F(OnboardingHotkeyStepTest, ComingBackShowsWhatWasRecordedBefore) {
    {
        // The inner block destroys the first step, so the second cannot take anything over from
        // it.
        auto first = makeStep();
        record(*first, Qt::Key_F5, Qt::NoModifier);
    }
    auto again = makeStep();
    EXPECT_EQ(again->recorder()->view()->displayedText(), QString("F5"));
    EXPECT_EQ(again->hotkeyKeyCode(), 96u);
    EXPECT_EQ(again->hotkeyModifiers(), 0u);
    ASSERT_EQ(hotKeys->active.size(), 1u);
    EXPECT_EQ(hotKeys->active.front().modifiers, 0u) << "a function key alone";
}

// The tray's Show item names the hot key the step recorded, without a
// restart and without the preferences being opened.
TEST_F(OnboardingHotkeyStepTest, TheTrayMenuShowsTheRecordedHotKeyAtOnce) {
    StatusBarManager::Services services;
    services.isSystemTrayAvailable = [] { return true; };
    StatusBarManager tray(services, defaults(), languages);
    tray.updateStatusBarVisibility();
    ASSERT_NE(tray.menu(), nullptr);
    // The same action is kept throughout the test, so its shortcut has to be updated in place; a
    // rebuilt menu would leave this pointer behind.
    QAction* show = tray.menu()->actions()[0];
    EXPECT_EQ(show->shortcut(), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_2));

    auto step = makeStep();
    const struct {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        QKeySequence shown;
    } recordings[] = {
        {Qt::Key_K, Qt::ControlModifier | Qt::AltModifier, QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_K)},
        {Qt::Key_F5, Qt::NoModifier, QKeySequence(Qt::Key_F5)},
    };
    // One step records both combinations in turn. The second has no modifiers, so those of the
    // first must not linger in the shortcut.
    for (const auto& r : recordings) {
        SCOPED_TRACE(r.shown.toString().toStdString());
        record(*step, r.key, r.modifiers);
        EXPECT_EQ(show->shortcut(), r.shown);
    }
    // No update notification was posted, so the tray must not depend on it to learn of a
    // recording.
    EXPECT_EQ(updatePosts, 0);
}

TEST_F(OnboardingHotkeyStepTest, ALanguageSwitchReTranslatesTheTextsAtOnce) {
    languages.setCurrentLanguage("en");
    auto step = makeStep();
    const char* keys[] = {"onboarding_hotkey_title", "onboarding_hotkey_subtitle",
                          "onboarding_hotkey_current"};
    // Labels are found by object name, which equals their string key. The placeholder turns a
    // missing label into a failed comparison instead of a null access.
    const auto shown = [&step](const char* key) {
        const auto* label = step->findChild<ReactiveLocalizedText*>(QLatin1String(key));
        return label ? label->text() : QStringLiteral("<missing>");
    };
    QStringList english;
    for (const char* key : keys) {
        english << shown(key);
        EXPECT_EQ(shown(key), languages.localizedString(QLatin1String(key)));
        // A lookup that merely handed the key back would satisfy the line above; this one catches
        // it.
        EXPECT_NE(shown(key), QLatin1String(key)) << "translated";
    }

    languages.setCurrentLanguage("de");
    // The bound is the length of keys, so a key added there needs a change here. Its German text
    // must also differ from the English one for the check below to hold.
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(shown(keys[i]), languages.localizedString(QLatin1String(keys[i])));
        EXPECT_NE(shown(keys[i]), english[i]);
    }
    languages.setCurrentLanguage("en");
    EXPECT_EQ(shown(keys[0]), english[0]);
}

} // namespace
