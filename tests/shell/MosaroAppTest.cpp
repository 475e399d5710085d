// The start-up event's properties and the application's commands.

#include "ShellFakes.h"

#include "platform/NotificationCenter.h"
#include "platform/Updater.h"
#include "platform/UserDefaults.h"
#include "settings/Configuration.h"
#include "shell/AppDelegate.h"
#include "shell/HotkeyManager.h"
#include "shell/MosaroApp.h"
#include "shell/ScreenManager.h"

#include <QAction>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace mosaro;
using namespace mosaro::test;

namespace {

// Checks two things MosaroApp produces: the property map of the start-up event, and the list of
// command actions. The property tests give each case its own defaults file, put a Configuration on
// top of it and pass the launch facts by hand, so the result depends on nothing else on the
// machine. The command tests build a real AppDelegate over the shell fakes, trigger the actions
// and look at the effects: a notification, a visible window or an analytics event.
class AppStartedTest : public ::testing::Test {
protected:
    // Declared before the defaults, whose path is built from it, so the directory exists first and
    // is removed last.
    QTemporaryDir dir;
    UserDefaults defaults{dir.filePath(QStringLiteral("defaults.plist"))};
};

TEST_F(AppStartedTest, TheTwentyOnePropertiesOfAFirstStartOnAFreshAccount) {
    // These two are stored by hand; the other settings in the expected map are what an empty
    // defaults file gives.
    defaults.setBool(QStringLiteral("ShowInDock"), false);
    defaults.setBool(QStringLiteral("ShowInMenuBar"), true);
    Configuration configuration(defaults);
    MosaroApp::LaunchFacts facts;
    facts.loginItemLaunch = false;
    facts.firstLaunch = true;
    facts.language = QStringLiteral("de");
    facts.openAtLogin = false;
    facts.pinchFingerCount = 0;
    // The numbers are written as qint64 because the types are compared too, and a plain 5 would
    // make an int variant.
    const QVariantMap expected{
        {"is_login_item_launch", false},
        {"is_first_launch", true},
        {"language", "de"},
        {"grid_rows", qint64(5)},
        {"grid_columns", qint64(7)},
        {"optimization_mode", "speed"},
        {"background_mode", "liquid_glass"},
        {"blur_custom_background", true},
        {"window_mode", "full_screen"},
        {"compact_group_view", true},
        {"group_background_style", "liquid_glass"},
        {"auto_hide_top_controls", false},
        {"page_selector", "circle"},
        {"show_app_labels", true},
        {"use_custom_label_color", false},
        {"show_in_dock", false},
        {"show_in_menu_bar", true},
        {"add_new_apps_automatically", true},
        {"open_at_login", false},
        {"hot_corner_enabled", false},
        {"pinch_finger_count", qint64(0)},
    };
    const QVariantMap props = MosaroApp::appStartedProperties(facts, configuration, defaults);
    // The loop below visits only the expected keys, so the size is what catches a property too
    // many.
    EXPECT_EQ(props.size(), 21);
    for (auto it = expected.begin(); it != expected.end(); ++it) {
        SCOPED_TRACE(it.key().toStdString());
        ASSERT_TRUE(props.contains(it.key()));
        // Two variants holding 5 as int and as qint64 compare equal, so the type needs its own
        // check.
        EXPECT_EQ(props.value(it.key()).metaType(), it.value().metaType());
        EXPECT_EQ(props.value(it.key()), it.value());
    }
}

TEST_F(AppStartedTest, ChangedSettingsShowUpByTheirRawValues) {
    // Each setting changed below gets a value that differs from the first-start map, for example 4
    // rows instead of 5, so a property that ignored its setting would show. The enum values must
    // appear as their raw text, customImage as custom_image.
    Configuration configuration(defaults);
    configuration.setMAX_ROWS(4);
    configuration.setMAX_COLS(9);
    configuration.setOptimizationMode(OptimizationMode::memory);
    configuration.setBackgroundMode(BackgroundMode::customImage);
    configuration.setWindowMode(WindowMode::window);
    configuration.setGroupBackgroundStyle(GroupBackgroundStyle::solidColor);
    configuration.setPageSelectorStyle(PageSelectorStyle::category);
    configuration.setShowAppLabels(false);
    MosaroApp::LaunchFacts facts;
    facts.loginItemLaunch = true;
    facts.openAtLogin = true;
    facts.pinchFingerCount = 4;
    const QVariantMap props = MosaroApp::appStartedProperties(facts, configuration, defaults);
    EXPECT_EQ(props.value("grid_rows"), QVariant(qint64(4)));
    EXPECT_EQ(props.value("grid_columns"), QVariant(qint64(9)));
    EXPECT_EQ(props.value("optimization_mode"), QVariant("memory"));
    EXPECT_EQ(props.value("background_mode"), QVariant("custom_image"));
    EXPECT_EQ(props.value("window_mode"), QVariant("window"));
    EXPECT_EQ(props.value("group_background_style"), QVariant("solid_color"));
    EXPECT_EQ(props.value("page_selector"), QVariant("category"));
    EXPECT_EQ(props.value("show_app_labels"), QVariant(false));
    EXPECT_EQ(props.value("is_login_item_launch"), QVariant(true));
    EXPECT_EQ(props.value("open_at_login"), QVariant(true));
    EXPECT_EQ(props.value("pinch_finger_count"), QVariant(qint64(4)));
}

TEST_F(AppStartedTest, HotCornerAndAddNewAppsFollowTheirStoredShapes) {
    // One configuration serves all rows while the defaults change under it, so both properties
    // must follow the stored value at each call.
    Configuration configuration(defaults);
    struct Case {
        const char* name;
        QVariant corner;
        QVariant addNew;
        bool hotCorner;
        bool addNewApps;
    };
    // A corner counts as enabled only when it is text other than Disabled; absent or a number
    // means off. Adding new apps is on unless a Boolean false is stored: the text "no" and the
    // number 0 both leave it on.
    const Case cases[] = {
        {"absent", {}, {}, false, true},
        {"top left, false", QStringLiteral("Top Left"), false, true, false},
        {"disabled, true", QStringLiteral("Disabled"), true, false, true},
        {"not a Boolean counts as true", QStringLiteral("Bottom Right"), QStringLiteral("no"), true, true},
        {"a number is not a corner", qint64(3), qint64(0), false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        defaults.setObject(QStringLiteral("HotCornerPosition"), c.corner);
        defaults.setObject(QStringLiteral("AddNewAppsAutomatically"), c.addNew);
        const QVariantMap props = MosaroApp::appStartedProperties({}, configuration, defaults);
        EXPECT_EQ(props.value("hot_corner_enabled"), QVariant(c.hotCorner));
        EXPECT_EQ(props.value("add_new_apps_automatically"), QVariant(c.addNewApps));
    }
}

TEST_F(AppStartedTest, ThePinchFingerCountIsThreeFourOrZero) {
    // Only 3 and 4 pass through. Other counts become 0 instead of the nearest allowed one, so 5
    // does not turn into 4, nor 2 into 3.
    const std::pair<QVariant, qint64> cases[] = {
        {QVariant(), 0}, {qint64(3), 3}, {qint64(4), 4}, {qint64(0), 0}, {qint64(5), 0}, {qint64(2), 0},
    };
    for (const auto& [stored, expected] : cases) {
        defaults.setObject(QStringLiteral("PinchFingerCount"), stored);
        EXPECT_EQ(MosaroApp::storedPinchFingerCount(defaults), expected) << stored.toString().toStdString();
    }
}

class CommandsTest : public ShellTest {
protected:
    // Looks an action up by its exact text, so a test does not depend on its position. ASSERT
    // cannot be used in a function that returns a value, so a miss is recorded with ADD_FAILURE
    // and gives null.
    QAction* command(const QList<QAction*>& commands, const QString& text) {
        for (QAction* a : commands) {
            if (a->text() == text) {
                return a;
            }
        }
        ADD_FAILURE() << "no command " << text.toStdString();
        return nullptr;
    }

    HotkeyManager hotkeys{hotKeys};
    ScreenManager screenManager{screens};
    // Holds pointers to the two managers above, so it is declared after them and destroyed before
    // them.
    AppDelegate delegate{&hotkeys, &screenManager};
    QObject owner;
};

TEST_F(CommandsTest, TheApplicationCommandsInTheirOrder) {
    // A bare widget takes the place of the launcher's content, so that Show Mosaro can open a
    // window without building the real views.
    delegate.setContentFactory([](AppDelegate&) { return new QWidget; });
    const QList<QAction*> commands = MosaroApp::makeCommands(delegate, &owner);
    QStringList texts;
    for (QAction* a : commands) {
        texts << a->text();
    }
    // Compares the whole list, so a new, missing or moved command fails here.
    EXPECT_EQ(texts, (QStringList{"About Mosaro", "Check for Updates...", "Show Mosaro", "Preferences...",
                                  "Quit Mosaro"}));

    EXPECT_FALSE(command(commands, "Check for Updates...")->isEnabled()) << "no update feed is set";

    QAction* preferences = command(commands, "Preferences...");
    EXPECT_EQ(preferences->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Comma));
    int shown = 0;
    NotificationCenter::defaultCenter().addObserver(QStringLiteral("ShowPreferences"), &owner,
                                                    [&shown](const Notification& n) {
                                                        // The notification carries no object; observers get
                                                        // only its name to act on.
                                                        EXPECT_FALSE(n.object.isValid());
                                                        ++shown;
                                                    });
    preferences->trigger();
    EXPECT_EQ(shown, 1);

    command(commands, "Show Mosaro")->trigger();
    // Stops the test if no window was made, as the next line uses the pointer.
    ASSERT_TRUE(delegate.customWindow());
    EXPECT_TRUE(delegate.customWindow()->isVisible());
    // Moves the test clock on by a second before the latest event is read.
    clock.advance(1.0);
    // Showing through the command names no particular trigger, so the event reports unknown.
    EXPECT_EQ(analytics->events().back().properties.value("trigger"), QVariant("unknown"));
}

TEST_F(CommandsTest, CheckForUpdatesIsEnabledWithAFeedAndSendsItsEvent) {
    // The feed is stored before a delegate of its own is made. The fixture's delegate was built
    // before the test body ran, when no feed was set.
    UserDefaults::standard().setObject(QStringLiteral("UpdateFeedURL"),
                                       QStringLiteral("http://127.0.0.1:1/feed"));
    AppDelegate withFeed(&hotkeys, &screenManager);
    const QList<QAction*> commands = MosaroApp::makeCommands(withFeed, &owner);
    QAction* updates = command(commands, "Check for Updates...");
    EXPECT_TRUE(updates->isEnabled());
    updates->trigger();
    // The event is there as soon as the action is triggered, without waiting for the feed's
    // answer.
    EXPECT_EQ(eventNames(), QStringList{"mosaromac_update_check"});
    // The event loop has not run since the trigger, so the check is still under way and a second
    // one must be refused.
    EXPECT_FALSE(withFeed.updaterController().canCheckForUpdates()) << "a check is running";
}

} // namespace
