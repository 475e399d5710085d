// The onboarding flow: how many steps there are as the gesture choices
// change and where next, back, skip and Return land; the events it sends;
// the completion that applies the choices (also after the flow is gone and
// again for a second choice); the Accessibility step's one-second re-check;
// and a language switch that re-translates every text on the card at once.

#include "views/preferences/OnboardingView.h"

#include "settings/Configuration.h"
#include "settings/Language.h"
#include "settings/ReactiveLocalizedText.h"
#include "shell/HotkeyRecorderView.h"
#include "views/main/TextFit.h"
#include "views/preferences/OnboardingAccessibilityStep.h"
#include "views/preferences/OnboardingFixture.h"

#include <QAbstractAnimation>
#include <QtWidgets/QAbstractItemView>
#include <QtWidgets/QApplication>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QPushButton>

using namespace mosaro;
using namespace mosaro::test;

namespace {

// Drives the flow as a user would, with mouse clicks and key presses, on a view built from the
// inherited state and languages. Widgets are looked up by object name, so a name changed in the
// view must be changed here too.
class OnboardingViewTest : public OnboardingTest {
protected:
    // The selections are set after the constructor, which takes its own from the monitors, and
    // before the view is shown. A test therefore starts from the gestures it names, whatever the
    // monitors hold.
    std::unique_ptr<OnboardingView> makeView(HotCorner corner = HotCorner::disabled,
                                             PinchFingerCount pinch = PinchFingerCount::disabled) {
        auto view = std::make_unique<OnboardingView>(state.get(), *languages);
        view->setSelectedHotCorner(corner);
        view->setSelectedPinch(pinch);
        showActive(*view);
        return view;
    }

    // EXPECT only records a missing button and the null pointer is still returned, which is why
    // click tests it again.
    static QPushButton* button(const OnboardingView& view, const char* name) {
        auto* b = view.findChild<QPushButton*>(name);
        EXPECT_TRUE(b) << name;
        return b;
    }
    // The visibility check comes first so that a walk cannot press a button the user would not
    // see. The ASSERT leaves this helper only; the calling test goes on with the failure recorded.
    static void click(const OnboardingView& view, const char* name) {
        QPushButton* b = button(view, name);
        ASSERT_TRUE(b && b->isVisible()) << name;
        QTest::mouseClick(b, Qt::LeftButton);
    }
    static QString counter(const OnboardingView& view) {
        return view.findChild<QLabel*>("onboarding_step_counter")->text();
    }
    // Builds the expected counter straight from the table of the given language, not from the
    // current language, so it can show that the view has really switched.
    static QString counterText(const QString& code, int step, int total) {
        return formatLocalized(tableText(code, "onboarding_step_counter"), {step, total});
    }
    // Picks an option of a step-5 picker by the value it stands for.
    static void pick(const OnboardingView& view, const char* picker, int value) {
        // The search covers the step now shown, so this works only while the gestures step is on
        // the card.
        auto* combo = view.stepContent()->findChild<QComboBox*>(picker);
        ASSERT_TRUE(combo) << picker;
        // findData turns the value into a row and gives -1 when no row holds it, which would clear
        // the selection. Setting the index from code emits currentIndexChanged but not activated,
        // so a picker that listened to activated alone would miss the choice.
        combo->setCurrentIndex(combo->findData(value));
    }

    // Runs a walk: "next", "back", "skip", "return", "record" (on step 4),
    // "corner=<raw>" and "pinch=<n>" (on step 5).
    void walk(const OnboardingView& view, const QStringList& actions) {
        // Actions run in order on one view, and each relies on the step the earlier ones reached:
        // "record" finds no recorder unless three nexts have led to step 4.
        for (const QString& action : actions) {
            if (action == "record") {
                QTest::mouseClick(view.stepContent()->findChild<HotkeyRecorderView*>(), Qt::LeftButton);
            } else if (action == "return") {
                // The key goes to whichever widget has the keyboard, not to the view. That lets a
                // hot key recorder take Return for itself while it records.
                QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
            } else if (action.startsWith("corner=")) {
                // mid(7) drops "corner=", so "corner=Top Right" gives "Top Right". The result is
                // dereferenced unchecked, so the name must be one that hotCornerFromRaw knows.
                pick(view, "hot_corner_picker", int(*hotCornerFromRaw(action.mid(7))));
            } else if (action.startsWith("pinch=")) {
                // mid(6) drops "pinch=", so "pinch=3" picks the value 3. Zero stands for no pinch,
                // and toInt also gives zero for text that is not a number.
                pick(view, "pinch_picker", action.mid(6).toInt());
            } else {
                // Any other word becomes a button name, as "skip" becomes "onboarding_skip", and a
                // misspelt action fails in button. The temporary string behind qPrintable lives
                // until click has returned.
                click(view, qPrintable("onboarding_" + action));
            }
        }
    }
};

// One row of the table below: the starting selections and the actions, then the step number, the
// total and the object name of the step expected at the end.
struct Walk {
    const char* what;
    HotCorner corner;
    PinchFingerCount pinch;
    QStringList actions;
    int step;
    int total;
    const char* shown;
};

// The total is 7 when a corner or a pinch is chosen and 6 when both are off, because the
// Accessibility step then drops out. The set-up step stays last either way, so skip lands on the
// total.
TEST_F(OnboardingViewTest, StepsCountSevenOrSixAndNextBackSkipAndReturnLandWhereTheyShould) {
    const HotCorner off = HotCorner::disabled;
    const PinchFingerCount noPinch = PinchFingerCount::disabled;
    // From step 1 this reaches step 6, which is the set-up step of a six-step flow but the
    // Accessibility step of a seven-step one.
    const QStringList fiveNexts{"next", "next", "next", "next", "next"};
    const std::vector<Walk> walks{
        {"nothing moved yet", off, noPinch, {}, 1, 6, "onboarding_welcome_step"},
        {"both gestures off: the set-up is step 6", off, noPinch, fiveNexts, 6, 6, "onboarding_db_step"},
        {"a hot corner adds the Accessibility step", HotCorner::topLeft, noPinch, fiveNexts, 6, 7,
         "onboarding_accessibility_step"},
        {"a pinch alone adds it too", off, PinchFingerCount::three, fiveNexts, 6, 7,
         "onboarding_accessibility_step"},
        {"then the set-up is step 7", HotCorner::topLeft, noPinch, fiveNexts + QStringList{"next"}, 7, 7,
         "onboarding_db_step"},
        {"back moves one step", off, noPinch, {"next", "next", "back"}, 2, 6, "onboarding_language_step"},
        {"each step in turn", off, noPinch, {"next", "next", "next"}, 4, 6, "onboarding_hotkey_step"},
        {"skip from step 1 with both off", off, noPinch, {"skip"}, 6, 6, "onboarding_db_step"},
        {"skip from step 1 with a pinch", off, PinchFingerCount::four, {"skip"}, 7, 7, "onboarding_db_step"},
        {"a corner chosen on step 5, then skip: step 7",
         off,
         noPinch,
         {"next", "next", "next", "next", "corner=Bottom Right", "skip"},
         7,
         7,
         "onboarding_db_step"},
        {"switching both off on step 5 counts 6 at once",
         HotCorner::topRight,
         PinchFingerCount::three,
         {"next", "next", "next", "next", "corner=Disabled", "pinch=0"},
         5,
         6,
         "onboarding_gestures_step"},
        {"back from Accessibility, both off, next: the set-up is step 6", HotCorner::topLeft, noPinch,
         fiveNexts + QStringList{"back", "corner=Disabled", "next"}, 6, 6, "onboarding_db_step"},
        {"Return presses next",
         off,
         noPinch,
         {"return", "return", "return", "return"},
         5,
         6,
         "onboarding_gestures_step"},
        {"Return while a hot key is recorded does not move on",
         off,
         noPinch,
         {"next", "next", "next", "record", "return"},
         4,
         6,
         "onboarding_hotkey_step"},
        {"Return on the set-up step does nothing", off, noPinch, fiveNexts + QStringList{"return"}, 6, 6,
         "onboarding_db_step"},
    };
    for (const Walk& w : walks) {
        SCOPED_TRACE(w.what);
        // Each row gets a view of its own, so no step or selection carries over from the row
        // before.
        auto view = makeView(w.corner, w.pinch);
        walk(*view, w.actions);
        EXPECT_EQ(view->currentStep(), w.step);
        EXPECT_EQ(view->totalSteps(), w.total);
        EXPECT_EQ(view->stepContent()->objectName(), w.shown);
        EXPECT_EQ(counter(*view), counterText("en", w.step, w.total));
        // The set-up step is the one whose number equals the total: 6 of 6 hides the three
        // buttons, while 6 of 7 still shows them. Back also needs a step to return to, so it is
        // hidden on step 1.
        const bool beforeSetup = w.step < w.total;
        EXPECT_EQ(button(*view, "onboarding_skip")->isVisible(), beforeSetup);
        EXPECT_EQ(button(*view, "onboarding_next")->isVisible(), beforeSetup);
        EXPECT_EQ(button(*view, "onboarding_back")->isVisible(), beforeSetup && w.step >= 2);
        // This holds on the set-up step too, where next is hidden; the Return row for that step
        // expects that nothing moves.
        EXPECT_TRUE(button(*view, "onboarding_next")->isDefault());
        // Exactly one step view on the card.
        EXPECT_TRUE(view->stepContent()->isVisible());
    }
}

TEST_F(OnboardingViewTest, TheSelectionsStartFromTheMonitorsAndReachThemOnlyThroughTheCompletion) {
    // The corner is set before the view is built, because the view takes its starting selection in
    // the constructor. makeView is not used here, since it would overwrite that selection.
    HotCornerMonitor::shared().setCorner(HotCorner::bottomLeft);
    OnboardingView view(state.get(), *languages);
    showActive(view);
    EXPECT_EQ(view.selectedHotCorner(), HotCorner::bottomLeft);
    EXPECT_EQ(view.selectedPinch(), PinchFingerCount::disabled);
    // The corner alone is enough for the seventh step; the pinch is still off.
    EXPECT_EQ(view.totalSteps(), 7);
    walk(view, {"next", "next", "next", "next"});
    auto* corner = view.stepContent()->findChild<QComboBox*>("hot_corner_picker");
    EXPECT_EQ(corner->currentText(), tableText("en", "bottom_left"));
    pick(view, "hot_corner_picker", int(HotCorner::topRight));
    EXPECT_EQ(view.selectedHotCorner(), HotCorner::topRight);
    // Runs whatever the pick may have queued, so that the next two checks cannot pass merely
    // because a write is still waiting.
    MainQueue::drain();
    EXPECT_EQ(HotCornerMonitor::shared().activeCorner(), HotCorner::bottomLeft);
    // The stored name still belongs to the corner set at the start, not to the one picked on the
    // card.
    EXPECT_EQ(UserDefaults::standard().string("HotCornerPosition"), "Bottom Left");
    // Back and forth shows the flow's selection again.
    walk(view, {"back", "next"});
    // The picker is looked up anew instead of using the pointer from above, so the check holds
    // whether or not the step was rebuilt on the way back.
    EXPECT_EQ(view.stepContent()->findChild<QComboBox*>("hot_corner_picker")->currentText(),
              tableText("en", "top_right"));
}

// Going back is reported like going forward, and a skip adds its own event before the view of the
// step it lands on. With both gestures off that step is 6.
TEST_F(OnboardingViewTest, EveryStepChangeIsReportedWithTheStepNowShown) {
    auto view = makeView();
    walk(*view, {"next", "back", "next", "next", "next", "next", "skip"});
    // The whole list is compared, so an extra, missing or misplaced event fails the test. The skip
    // carries the step that was left, 5, not the one reached.
    EXPECT_EQ(eventNames(), (QStringList{
                                "mosaromac_onboarding_started",
                                "mosaromac_onboarding_step_viewed {step=1}",
                                "mosaromac_onboarding_step_viewed {step=2}",
                                "mosaromac_onboarding_step_viewed {step=1}",
                                "mosaromac_onboarding_step_viewed {step=2}",
                                "mosaromac_onboarding_step_viewed {step=3}",
                                "mosaromac_onboarding_step_viewed {step=4}",
                                "mosaromac_onboarding_step_viewed {step=5}",
                                "mosaromac_onboarding_skipped {at_step=5}",
                                "mosaromac_onboarding_step_viewed {step=6}",
                            }));
    // Shown again: not started again.
    view->hide();
    view->show();
    // Hiding and showing goes through the show handling a second time, and the start must still be
    // counted once.
    EXPECT_EQ(eventNames().count("mosaromac_onboarding_started"), 1);
}

TEST_F(OnboardingViewTest, SkippingFromTheFirstStepReportsItThenTheSetUpStep) {
    auto view = makeView(HotCorner::topLeft);
    click(*view, "onboarding_skip");
    // mid(2) leaves out the start event and the view of step 1. With a corner chosen the skip goes
    // from 1 straight to 7, and no step in between is reported.
    EXPECT_EQ(eventNames().mid(2), (QStringList{"mosaromac_onboarding_skipped {at_step=1}",
                                                "mosaromac_onboarding_step_viewed {step=7}"}));
}

TEST_F(OnboardingViewTest, EachSetUpChoiceCompletesWithTheChoicesAndTheSettingsOfThatMoment) {
    Configuration& config = Configuration::shared();
    // The configuration is shared by the whole process, so both values are kept here and put back
    // at the end.
    const WindowMode mode = config.windowMode();
    const PageSelectorStyle style = config.pageSelectorStyle();
    config.setWindowMode(WindowMode::window);
    config.setPageSelectorStyle(PageSelectorStyle::category);

    auto view = makeView();
    walk(*view, {"next", "next", "next", "next", "corner=Top Right", "pinch=3", "skip"});
    ASSERT_EQ(view->stepContent()->objectName(), "onboarding_db_step");
    // The language changes after the flow has reached its last step. The events must then say
    // "de", which shows that the settings are read when the choice is made and not when the flow
    // starts.
    languages->setCurrentLanguage("de");
    // Collects the completion events in the order they were sent, so the size tells how often the
    // completion has run and last() gives the newest.
    const auto completed = [this] {
        QStringList out;
        for (const QString& e : eventNames()) {
            if (e.startsWith("mosaromac_onboarding_completed")) {
                out << e;
            }
        }
        return out;
    };
    // The part of the event that is the same for all three choices. The parameters stand in
    // alphabetical order with db_choice first, so each check only puts its own choice in front.
    const QString rest = ", hot_corner_enabled=true, language=\"de\", page_selector=\"category\", "
                         "pinch_enabled=true, window_mode=\"window\"}";

    // A cancelled layout-file panel: the flow stays, the completion has run.
    click(*view, "load_grid_file");
    // The panel opens during the click itself, while the completion is only queued by it. That is
    // why the flag is still absent on the next line.
    EXPECT_EQ(panels, QStringList{"Load Grid File"});
    EXPECT_FALSE(UserDefaults::standard().contains("OnboardingCompleted")); // after the click's action
    // Runs the queued completion, which stores the flag and both gestures and hands the gestures
    // to their monitors.
    MainQueue::drain();
    EXPECT_TRUE(UserDefaults::standard().boolean("OnboardingCompleted"));
    EXPECT_EQ(UserDefaults::standard().string("HotCornerPosition"), "Top Right");
    EXPECT_EQ(UserDefaults::standard().integer("PinchFingerCount"), 3);
    EXPECT_EQ(HotCornerMonitor::shared().activeCorner(), HotCorner::topRight);
    EXPECT_EQ(PinchGestureMonitor::shared().fingerCount(), PinchFingerCount::three);
    // Cancelling the panel is not an error: the user stays on the flow and can choose again.
    EXPECT_EQ(state->state(), MosaroState::State::onboarding);
    EXPECT_FALSE(state->errorMessage());
    EXPECT_EQ(completed(),
              QStringList{"mosaromac_onboarding_completed {db_choice=\"load_grid_file\"" + rest});

    // No Launchpad database: a warning, and another completion.
    click(*view, "import_launchpad");
    MainQueue::drain();
    EXPECT_EQ(alerts.size(), 1);
    EXPECT_EQ(state->state(), MosaroState::State::onboarding);
    EXPECT_EQ(view->stepContent()->objectName(), "onboarding_db_step");
    // The completion is not limited to one run; a second choice reports again with its own
    // db_choice.
    EXPECT_EQ(completed().size(), 2);
    EXPECT_EQ(completed().last(), "mosaromac_onboarding_completed {db_choice=\"import_launchpad\"" + rest);

    // A new grid: the state moves on at once.
    click(*view, "create_from_scratch");
    // Checked before the queue is drained: the state changes within the click, ahead of the
    // completion that the click queued.
    EXPECT_EQ(state->state(), MosaroState::State::loadingApps);
    MainQueue::drain();
    EXPECT_EQ(completed().last(), "mosaromac_onboarding_completed {db_choice=\"create_from_scratch\"" + rest);
    // Loading goes on after the click, so the test waits up to ten seconds for it to end before
    // the settings are put back.
    ASSERT_TRUE(QTest::qWaitFor([&] { return state->state() == MosaroState::State::ready; }, 10000));

    config.setWindowMode(mode);
    config.setPageSelectorStyle(style);
}

TEST_F(OnboardingViewTest, TheCompletionRunsToTheEndWhenTheFlowIsRemovedByTheStateChange) {
    // What an earlier run left behind.
    UserDefaults::standard().setObject("HotCornerPosition", QStringLiteral("Top Left"));
    // Both stored gestures differ from the flow's, which has them off. The test would fail if the
    // completion wrote only the gestures that are switched on.
    UserDefaults::standard().setInteger("PinchFingerCount", 4);
    auto view = makeView();
    click(*view, "onboarding_skip");
    // The window drops the flow the moment the state leaves onboarding.
    QObject::connect(state.get(), &MosaroState::stateChanged, state.get(), [&] { view.reset(); });
    // The slot above destroys the view, and this button with it, while the click is still being
    // handled. Code that runs after the state change must not touch either of them.
    view->findChild<QPushButton*>("create_from_scratch")->click();
    EXPECT_FALSE(view);
    // The flow no longer exists when the queue runs, so the completion has to work from values
    // taken out of it earlier and from objects that outlive it.
    MainQueue::drain();
    EXPECT_EQ(UserDefaults::standard().string("HotCornerPosition"), "Disabled");
    // Makes sure the key is there, so that the zero checked next is a stored value and not just
    // the reading of an absent key.
    EXPECT_TRUE(UserDefaults::standard().contains("PinchFingerCount"));
    EXPECT_EQ(UserDefaults::standard().integer("PinchFingerCount"), 0);
    EXPECT_TRUE(UserDefaults::standard().boolean("OnboardingCompleted"));
    // The page selector and window mode are read from the shared configuration because this test
    // does not set them itself.
    EXPECT_EQ(eventNames().last(), "mosaromac_onboarding_completed {db_choice=\"create_from_scratch\", "
                                   "hot_corner_enabled=false, language=\"en\", page_selector=\"" +
                                       enumRaw(Configuration::shared().pageSelectorStyle()) +
                                       "\", pinch_enabled=false, window_mode=\"" +
                                       enumRaw(Configuration::shared().windowMode()) + "\"}");
    ASSERT_TRUE(QTest::qWaitFor([&] { return state->state() == MosaroState::State::ready; }, 10000));
    EXPECT_TRUE(state->isReady());
}

// Time moves only through clock.advance, so the one-second poll is tested without waiting. The
// permission comes from an override, not from the system's own setting.
class AccessibilityStepFlowTest : public OnboardingViewTest {
protected:
    // The flow on its Accessibility step, with the permission as given.
    std::unique_ptr<OnboardingView> onAccessibilityStep(bool trusted, HotCorner corner = HotCorner::topLeft,
                                                        PinchFingerCount pinch = PinchFingerCount::disabled) {
        // The override comes first, and then the shared monitor is made to look again, since it
        // keeps its last answer. Without the second call it could still hold the answer of an
        // earlier test.
        AccessibilityPermission::setTrustedOverride(trusted);
        PinchGestureMonitor::shared().checkAccessibilityPermission();
        auto view = makeView(corner, pinch);
        // Five nexts reach the Accessibility step only if a corner or a pinch is on. With both off
        // they would reach the set-up step, and the check below would fail.
        walk(*view, {"next", "next", "next", "next", "next"});
        EXPECT_EQ(view->stepContent()->objectName(), "onboarding_accessibility_step");
        return view;
    }
    // Returns the translation key rather than the text, so the checks do not depend on the
    // wording.
    static QString status(const OnboardingView& view) {
        return view.stepContent()->findChild<ReactiveLocalizedText*>("status_text")->key();
    }
    // isVisible is also false when a parent is hidden, so this tells something about the button
    // only while the flow itself is shown.
    static bool requestShown(const OnboardingView& view) {
        return view.stepContent()->findChild<QPushButton*>("open_system_settings")->isVisible();
    }
};

TEST_F(AccessibilityStepFlowTest,
       APermissionGrantedLaterIsPickedUpByTheNextPollAndBringsTheWindowForwardOnce) {
    // The permission is granted just after the poll at 1.0 seconds, is not noticed at 1.5, and is
    // found by the poll at 2.0.
    auto view = onAccessibilityStep(false);
    // The subtitle names the gestures that need the permission, here the corner alone; the pinch
    // and both together have labels of their own in the tests below.
    EXPECT_TRUE(view->stepContent()->findChild<QLabel*>("onboarding_accessibility_subtitle_hot_corner"));
    EXPECT_EQ(status(*view), "accessibility_permission_required");
    EXPECT_TRUE(requestShown(*view));
    EXPECT_TRUE(view->stepContent()->findChild<QLabel*>("onboarding_accessibility_steps")->isVisible());
    click(*view, "open_system_settings");
    EXPECT_EQ(permissionRequests, 1);

    clock.advance(1.0); // still denied
    EXPECT_EQ(status(*view), "accessibility_permission_required");
    AccessibilityPermission::setTrustedOverride(true);
    clock.advance(0.5); // between two polls
    EXPECT_EQ(status(*view), "accessibility_permission_required");
    EXPECT_EQ(activation->selfActivations, 0);
    // Completes the second whole second, when the poll looks again and sees the grant.
    clock.advance(0.5);
    EXPECT_EQ(status(*view), "onboarding_accessibility_granted");
    EXPECT_FALSE(requestShown(*view));
    EXPECT_FALSE(view->stepContent()->findChild<QLabel*>("onboarding_accessibility_steps")->isVisible());
    // The poll also refreshes the shared monitor, not only the text on the card.
    EXPECT_TRUE(PinchGestureMonitor::shared().hasAccessibilityPermission());
    EXPECT_EQ(activation->selfActivations, 1);
    // With the flow on screen the application is only activated; the bridge is asked to show the
    // window when it is hidden.
    EXPECT_TRUE(shell.bridge->calls.isEmpty());
    // Time enough for three more polls, none of which may bring the window forward again.
    clock.advance(3.0);
    EXPECT_EQ(activation->selfActivations, 1);
    // Next and skip work all along.
    click(*view, "onboarding_next");
    EXPECT_EQ(view->stepContent()->objectName(), "onboarding_db_step");
}

TEST_F(AccessibilityStepFlowTest, WithTheWindowHiddenAGrantShowsItWithItsTrigger) {
    auto view = onAccessibilityStep(false, HotCorner::disabled, PinchFingerCount::four);
    EXPECT_TRUE(view->stepContent()->findChild<QLabel*>("onboarding_accessibility_subtitle_pinch"));
    // Hiding the view does not end the poll, so a grant is still noticed while the user is in
    // another window.
    view->hide();
    AccessibilityPermission::setTrustedOverride(true);
    clock.advance(1.0);
    // Exactly one request to show, carrying the status key as its trigger, and no activation
    // beside it.
    EXPECT_EQ(shell.bridge->calls, QStringList{"show 1 onboarding_accessibility_granted"});
    EXPECT_EQ(activation->selfActivations, 0);
}

TEST_F(AccessibilityStepFlowTest, APermissionAlreadyThereIsOnlyShown) {
    auto view = onAccessibilityStep(true, HotCorner::bottomRight, PinchFingerCount::three);
    EXPECT_TRUE(view->stepContent()->findChild<QLabel*>("onboarding_accessibility_subtitle_both"));
    EXPECT_EQ(status(*view), "onboarding_accessibility_granted");
    EXPECT_FALSE(requestShown(*view));
    // The permission was there from the start, so there is no change from denied to granted and
    // nothing may come to the front, even after two polls.
    clock.advance(2.0);
    EXPECT_EQ(activation->selfActivations, 0);
    EXPECT_TRUE(shell.bridge->calls.isEmpty());
}

TEST_F(AccessibilityStepFlowTest, LeavingTheStepEndsThePoll) {
    auto view = onAccessibilityStep(false);
    click(*view, "onboarding_back");
    AccessibilityPermission::setTrustedOverride(true);
    // Three seconds would have meant three polls had the step still been shown.
    clock.advance(3.0);
    EXPECT_FALSE(PinchGestureMonitor::shared().hasAccessibilityPermission()); // nobody asked
    EXPECT_EQ(activation->selfActivations, 0);
    EXPECT_TRUE(shell.bridge->calls.isEmpty());
    // Coming back starts a new poll, and its first look already finds it.
    click(*view, "onboarding_next");
    // The clock has not moved since the return, so the step must look at the permission when it
    // appears and not wait a second for its first poll.
    EXPECT_EQ(status(*view), "onboarding_accessibility_granted");
}

// Every text a person can read on the card: labels and button titles.
QList<QPair<QWidget*, QString>> visibleTexts(const QWidget& root) {
    // Each text is kept with its widget, so two labels with the same words stay apart and a caller
    // can ask whether one widget still shows what it did. The pointers are good only while the
    // widgets live.
    QList<QPair<QWidget*, QString>> texts;
    for (QWidget* w : root.findChildren<QWidget*>()) {
        if (!w->isVisible()) {
            continue;
        }
        QString text;
        if (auto* label = qobject_cast<QLabel*>(w)) {
            text = label->text();
        } else if (auto* button = qobject_cast<QAbstractButton*>(w)) {
            text = button->text();
        } else if (auto* combo = qobject_cast<QComboBox*>(w)) {
            text = combo->currentText();
        }
        // Leaves out labels and buttons without words, and widgets of other kinds, whose text was
        // never filled in.
        if (!text.isEmpty()) {
            texts.append({w, text});
        }
    }
    return texts;
}

TEST_F(OnboardingViewTest, ALanguageSwitchReTranslatesEveryTextOfEveryStepAtOnce) {
    // A corner is chosen so that the Accessibility step is part of the walk and the loop has seven
    // steps.
    auto view = makeView(HotCorner::topLeft);
    for (int step = 1; step <= 7; ++step) {
        SCOPED_TRACE(step);
        ASSERT_EQ(view->currentStep(), step);
        const auto before = visibleTexts(*view);
        // Makes sure there is something to compare; an empty list would let the loop below pass
        // without a check.
        ASSERT_GE(before.size(), 3);
        // Step 2 switches through its own rows, the others from elsewhere.
        if (step == 2) {
            click(*view, "language_row_de");
        } else {
            languages->setCurrentLanguage("de");
        }
        int translated = 0;
        for (const auto& [widget, text] : before) {
            // The pair is found again only if the same widget still shows the same text. The lines
            // after it use the widget itself, so a switch has to translate in place and keep the
            // widgets alive.
            const QString now = visibleTexts(*view).contains({widget, text}) ? text : QString("changed");
            // The language list shows names and flags as they are.
            const bool fixed = widget->objectName() == "flag" || widget->objectName() == "native_name";
            if (fixed) {
                EXPECT_EQ(now, text);
            } else {
                // Asks for a different text in German, so a string spelt alike in both languages
                // would fail here.
                EXPECT_NE(now, text) << qPrintable(widget->objectName()) << ": " << qPrintable(text);
                ++translated;
            }
        }
        // On the language step the fixed names alone must not be enough to pass.
        EXPECT_GE(translated, 3);
        EXPECT_EQ(counter(*view), counterText("de", step, 7));
        // Back to English before moving on, so the next step starts in English and its switch to
        // German is a real change.
        languages->setCurrentLanguage("en");
        if (step < 7) {
            click(*view, "onboarding_next");
        }
    }
}

// Every text of every step has the room it needs in every language, built
// in that language and switched to it at run time: nothing is cut short or
// sticks out of the card.
TEST_F(OnboardingViewTest, EveryTextOfEveryStepFitsItsRoomInEveryLanguage) {
    // Jumps running animations to their end, since a text measured halfway through could have a
    // size that lasts only a moment.
    const auto settle = [](const OnboardingView& view) {
        for (QAbstractAnimation* animation : view.findChildren<QAbstractAnimation*>()) {
            if (animation->state() == QAbstractAnimation::Running) {
                animation->setCurrentTime(animation->totalDuration());
            }
        }
        // The queued re-measuring, then the layouts it asked for.
        QCoreApplication::processEvents();
        // Re-measuring can post new layout requests, which are delivered here at once so that the
        // sizes read next are final.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    };
    // Gives one line for each text that needs more room than it has, so one failure names them
    // all. A text needing 120 by 20 in a space of 100 by 20 ends in "needs 120x20 of 100x20".
    const auto cutTexts = [](const OnboardingView& view) {
        QStringList cut;
        for (QWidget* w : view.findChildren<QWidget*>()) {
            if (!w->isVisible()) {
                continue;
            }
            for (const TextFit& fit : TextFit::measure(*w)) {
                if (!fit.fits()) {
                    cut << QStringLiteral("%1 \"%2\" needs %3x%4 of %5x%6")
                               .arg(fit.name, fit.text)
                               .arg(fit.needed.width())
                               .arg(fit.needed.height())
                               .arg(fit.room.width())
                               .arg(fit.room.height());
                }
            }
        }
        return cut;
    };
    for (const Language& language : Language::allLanguages()) {
        // Both ways matter: a view built in a language is laid out for its words from the start,
        // while a switched one was laid out for English and has to make room again.
        for (const bool switched : {false, true}) {
            SCOPED_TRACE(language.code.toStdString() + (switched ? " switched from English" : " built"));
            languages->setCurrentLanguage(switched ? QStringLiteral("en") : language.code);
            auto view = makeView(HotCorner::topLeft);
            if (switched) {
                languages->setCurrentLanguage(language.code);
            }
            for (int step = 1; step <= 7; ++step) {
                settle(*view);
                // Stops if next did not move, as the same step would otherwise be measured again
                // under another number.
                ASSERT_EQ(view->currentStep(), step);
                const QStringList cut = cutTexts(*view);
                EXPECT_TRUE(cut.isEmpty()) << "step " << step << ": " << cut.join("; ").toStdString();
                if (step < 7) {
                    click(*view, "onboarding_next");
                }
            }
        }
    }
    languages->setCurrentLanguage("en");
}

} // namespace
