// The tray item: when it exists, its menu in each language with the hot key
// beside Show, what a click does, and its icon.

#include "shell/StatusBarManager.h"
#include "platform/Dispatch.h"
#include "platform/NotificationCenter.h"
#include "settings/Configuration.h"
#include "shell/AnalyticsService.h"
#include "shell/LogLines.h"
#include "support/BuiltStringTables.h"
#include "support/RecordingAnalytics.h"
#include "support/TestEnvironment.h"

#include <QTemporaryDir>
#include <QtWidgets/QMenu>

#include <gtest/gtest.h>

using namespace mosaro;

namespace {

// Drives a StatusBarManager whose services only write a line into calls, so a test can compare
// what a click or a menu item asked for without showing a window or quitting. make() builds the
// language manager, sets it to English, and then builds the manager on it. Item and menu stay null
// until updateStatusBarVisibility() runs with a tray present and the setting not off, so tests
// call that before touching the menu. After a click or a language switch, settle() empties the
// main queue before the results are read.
constexpr quint64 command = 1ull << 20, option = 1ull << 19, control = 1ull << 18, shift = 1ull << 17;

class StatusBarTest : public test::EnvironmentTest {
protected:
    void SetUp() override {
        AnalyticsService::shared().setClient(analytics);
        // Reads the fixture's flag at call time, so a test can set trayAvailable or windowVisible
        // after SetUp and still be obeyed.
        services.isSystemTrayAvailable = [this] { return trayAvailable; };
        services.isWindowVisible = [this] { return windowVisible; };
        services.showWindow = [this](bool show, const QString& trigger) {
            // The flags print as 1 or 0, so a show request from the tray reads "show 1
            // status_bar".
            calls << QStringLiteral("show %1 %2").arg(show).arg(trigger);
        };
        services.hideWindow = [this](const QString& trigger, bool reactivate) {
            calls << QStringLiteral("hide %1 %2").arg(trigger).arg(reactivate);
        };
        services.checkForUpdates = [this] {
            // Records how many events had been sent by the time the check began. That turns an
            // order into text: an event sent after the check would give "check after 0 events".
            calls << QStringLiteral("check after %1 events").arg(analytics->events().size());
        };
        services.showAboutPanel = [this] { calls << QStringLiteral("about"); };
        services.quit = [this] { calls << QStringLiteral("quit"); };
    }
    void TearDown() override {
        // The analytics service is shared by the whole process; without this the recorder would
        // stay its client in the next test.
        AnalyticsService::shared().setClient(nullptr);
        // Both can be null: some tests never build a manager, and one without an item has no menu.
        // A menu left open by a click is closed here.
        if (manager && manager->menu()) {
            manager->menu()->hide();
        }
    }

    StatusBarManager& make() {
        languages = std::make_unique<LanguageManager>(UserDefaults::standard(), test::bundleResources());
        // Chosen before the manager is built, so the first titles don't depend on a language
        // stored earlier.
        languages->setCurrentLanguage(QStringLiteral("en"));
        manager = std::make_unique<StatusBarManager>(services, UserDefaults::standard(), *languages);
        return *manager;
    }
    // Needs an existing menu, hence the null checks before it in the tests. Separators become "-"
    // so that their position is compared too.
    QStringList titles() const {
        QStringList result;
        for (QAction* item : manager->menu()->actions()) {
            result << (item->isSeparator() ? QStringLiteral("-") : item->text());
        }
        return result;
    }
    // The toggle runs as a main-thread task.
    void settle() { MainQueue::drain(); }

    std::shared_ptr<test::RecordingAnalytics> analytics = std::make_shared<test::RecordingAnalytics>();
    StatusBarManager::Services services;
    bool trayAvailable = true;
    bool windowVisible = false;
    QStringList calls;
    std::unique_ptr<LanguageManager> languages;
    // Declared after languages and services, so at the end of a test it is destroyed before them.
    std::unique_ptr<StatusBarManager> manager;
};

} // namespace

TEST_F(StatusBarTest, TheItemFollowsTheSettingAndIsMadeOnce) {
    struct Case {
        const char* name;
        std::optional<bool> stored;
        bool exists;
    };
    // A setting that was never written counts as on; only a stored false keeps the item away.
    const Case cases[] = {
        {"never written", std::nullopt, true}, {"true", true, true}, {"false", false, false}};
    for (const Case& c : cases) {
        if (c.stored) {
            UserDefaults::standard().setBool(QStringLiteral("ShowInMenuBar"), *c.stored);
        } else {
            // Removes the key instead of writing a value, because a stored false and a missing key
            // must give different results.
            UserDefaults::standard().remove(QStringLiteral("ShowInMenuBar"));
        }
        // A new manager for each case, so an item made for one case can't satisfy the next.
        StatusBarManager& bar = make();
        EXPECT_EQ(bar.statusBarItem(), nullptr) << "nothing before the first update";
        bar.updateStatusBarVisibility();
        EXPECT_EQ(bar.statusBarItem() != nullptr, c.exists) << c.name;
        EXPECT_EQ(bar.menu() != nullptr, c.exists) << c.name;
    }

    // Switched on later: one item, however often the update runs.
    StatusBarManager& bar = *manager;
    // The last case stored false, so this manager starts here without an item and has to make its
    // first one.
    UserDefaults::standard().setBool(QStringLiteral("ShowInMenuBar"), true);
    bar.updateStatusBarVisibility();
    QSystemTrayIcon* item = bar.statusBarItem();
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->toolTip(), QStringLiteral("Mosaro"));
    bar.updateStatusBarVisibility();
    // Compares pointers: a second item with the same look would fail.
    EXPECT_EQ(bar.statusBarItem(), item);
    // And off again.
    UserDefaults::standard().setBool(QStringLiteral("ShowInMenuBar"), false);
    bar.updateStatusBarVisibility();
    EXPECT_EQ(bar.statusBarItem(), nullptr);
}

TEST_F(StatusBarTest, WithoutATrayThereIsNoItemAndTheLogSaysSoOnce) {
    trayAvailable = false;
    test::LogLines log("Mosaro.ui");
    StatusBarManager& bar = make();
    bar.updateStatusBarVisibility();
    bar.updateStatusBarVisibility();
    bar.setupStatusBar();
    EXPECT_EQ(bar.statusBarItem(), nullptr);
    // Two updates and one direct setup all meet the missing tray, yet together they leave a single
    // line in the log.
    EXPECT_EQ(log.containing(QStringLiteral("No system tray")), 1);
}

TEST_F(StatusBarTest, TheMenuIsInTheCurrentLanguageAndFollowsASwitchInPlace) {
    StatusBarManager& bar = make();
    bar.updateStatusBarVisibility();
    ASSERT_NE(bar.menu(), nullptr);
    EXPECT_EQ(titles(),
              (QStringList{"Show Mosaro", "-", "Check for Updates…", "About Mosaro", "Quit Mosaro"}));
    // Kept to compare with the list after three switches. QList compares the pointers in order, so
    // a menu that was cleared and refilled would fail even with the right titles.
    const QList<QAction*> before = bar.menu()->actions();
    QSystemTrayIcon* item = bar.statusBarItem();

    struct Case {
        const char* code;
        QStringList titles;
    };
    const Case cases[] = {
        {"de", {"Mosaro anzeigen", "-", "Nach Updates suchen…", "Über Mosaro", "Mosaro beenden"}},
        {"ja", {"Mosaro を表示", "-", "アップデートを確認…", "Mosaroについて", "Mosaro を終了"}},
        {"fr",
         {"Afficher Mosaro", "-", "Rechercher des mises à jour…", "À propos de Mosaro", "Quitter Mosaro"}},
    };
    for (const Case& c : cases) {
        languages->setCurrentLanguage(QLatin1String(c.code));
        // Lets queued work from the switch finish before the titles are read.
        settle();
        EXPECT_EQ(titles(), c.titles) << c.code;
    }
    EXPECT_EQ(bar.menu()->actions(), before);
    EXPECT_EQ(bar.statusBarItem(), item);
}

TEST_F(StatusBarTest, AnAmpersandInAMenuTextIsShownAsItStandsAlsoAfterASwitch) {
    // Tables of two languages whose menu texts hold "&".
    QTemporaryDir resources;
    // Writes one language's table with lines such as "show_mosaro_menu" = "Show & Tell"; in UTF-8.
    // The texts are matched to the keys by position, so four are needed, in the order show, check,
    // about, quit.
    const auto write = [&](const char* code, const QStringList& texts) {
        const char* keys[] = {"show_mosaro_menu", "check_for_updates_menu", "about_mosaro_menu",
                              "quit_mosaro_menu"};
        QByteArray table;
        for (int i = 0; i < 4; ++i) {
            table += QStringLiteral("\"%1\" = \"%2\";\n").arg(QLatin1String(keys[i]), texts[i]).toUtf8();
        }
        test::TempEnvironment::writeFile(
            resources.filePath(QLatin1String(code) + ".lproj/Localizable.strings"), table);
    };
    write("en", {"Show & Tell", "Updates && Fixes", "About R&D", "Quit"});
    write("de", {"Zeigen & Sagen", "Updates", "Über F&E", "Q&A beenden"});
    // Built by hand because make() reads the bundle's own tables, not the ones written above.
    languages = std::make_unique<LanguageManager>(UserDefaults::standard(), resources.path());
    languages->setCurrentLanguage(QStringLiteral("en"));
    manager = std::make_unique<StatusBarManager>(services, UserDefaults::standard(), *languages);
    manager->updateStatusBarVisibility();
    ASSERT_NE(manager->menu(), nullptr);
    // What a menu shows: its text with the mnemonic marks taken out.
    const auto shown = [this] {
        QStringList result;
        for (QAction* item : manager->menu()->actions()) {
            // With no icon text set, Qt derives it from text() by dropping one mark from each "&"
            // or "&&". A title set as "About R&&D" therefore comes back as "About R&D", while an
            // unescaped "About R&D" would come back as "About RD".
            result << (item->isSeparator() ? QStringLiteral("-") : item->iconText());
        }
        return result;
    };
    // The doubled "&&" in the table is plain text as well, so both characters have to survive.
    EXPECT_EQ(shown(), (QStringList{"Show & Tell", "-", "Updates && Fixes", "About R&D", "Quit"}));
    languages->setCurrentLanguage(QStringLiteral("de"));
    settle();
    EXPECT_EQ(shown(), (QStringList{"Zeigen & Sagen", "-", "Updates", "Über F&E", "Q&A beenden"}));
}

// Takes a display string apart into a key and a modifier mask, then turns that pair into a Qt
// shortcut. On macOS, Qt::CTRL means Command and Qt::META means Control, which is why ⌘ maps to
// CTRL and ⌃ to META.
TEST_F(StatusBarTest, KeyEquivalentsFromHotKeyStrings) {
    struct Case {
        const char* display;
        QString key;
        quint64 mask;
        QKeySequence shortcut;
    };
    // The order of the modifier signs doesn't matter, and letters come out in lower case. Function
    // keys count up from U+F704 for F1, so F6 is 0xF704 + 5 = 0xF709 and F19 is 0xF704 + 18 =
    // 0xF716. F20 and "Fx" yield an empty key and no shortcut, while a lone "F" is the letter.
    const Case cases[] = {
        {"⌘⇧2", "2", command | shift, QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_2)},
        {"⇧⌘2", "2", command | shift, QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_2)},
        {"⌃⌥K", "k", control | option, QKeySequence(Qt::META | Qt::ALT | Qt::Key_K)},
        {"F6", QString(QChar(0xF709)), 0, QKeySequence(Qt::Key_F6)},
        {"F1", QString(QChar(0xF704)), 0, QKeySequence(Qt::Key_F1)},
        {"⌥F19", QString(QChar(0xF716)), option, QKeySequence(Qt::ALT | Qt::Key_F19)},
        {"F20", "", 0, QKeySequence()},
        {"Fx", "", 0, QKeySequence()},
        {"F", "f", 0, QKeySequence(Qt::Key_F)},
        {"⌘F", "f", command, QKeySequence(Qt::CTRL | Qt::Key_F)},
        {"⌘q", "q", command, QKeySequence(Qt::CTRL | Qt::Key_Q)},
    };
    for (const Case& c : cases) {
        const auto equivalent = StatusBarManager::keyEquivalentFor(QString::fromUtf8(c.display));
        EXPECT_EQ(equivalent.key, c.key) << c.display;
        EXPECT_EQ(equivalent.modifierMask, c.mask) << c.display;
        EXPECT_EQ(StatusBarManager::shortcutFor(equivalent), c.shortcut) << c.display;
    }
}

TEST_F(StatusBarTest, TheShowItemCarriesTheHotKeyAndFollowsItsChange) {
    StatusBarManager& bar = make();
    bar.updateStatusBarVisibility();
    ASSERT_NE(bar.menu(), nullptr);
    QAction* show = bar.menu()->actions()[0];
    // Index 4, as the separator at index 1 counts as an action.
    QAction* quit = bar.menu()->actions()[4];
    // Nothing recorded: the default hot key.
    EXPECT_EQ(show->property("keyEquivalent").toString(), QStringLiteral("2"));
    EXPECT_EQ(show->property("modifierMask").toULongLong(), command | shift);
    EXPECT_EQ(quit->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Q));

    // Stored before the notification is posted, because the notification carries no value itself.
    // The checks follow without settle(), so the item must be updated by the time post() returns.
    UserDefaults::standard().setObject(QStringLiteral("Mosaro.HotkeyString"), QStringLiteral("⌃⌥K"));
    NotificationCenter::defaultCenter().post(QStringLiteral("UpdateGlobalHotkey"));
    EXPECT_EQ(show->property("keyEquivalent").toString(), QStringLiteral("k"));
    EXPECT_EQ(show->property("modifierMask").toULongLong(), control | option);
    EXPECT_EQ(show->shortcut(), QKeySequence(Qt::META | Qt::ALT | Qt::Key_K));

    UserDefaults::standard().setObject(QStringLiteral("Mosaro.HotkeyString"), QStringLiteral("F6"));
    NotificationCenter::defaultCenter().post(QStringLiteral("UpdateGlobalHotkey"));
    EXPECT_EQ(show->property("keyEquivalent").toString(), QString(QChar(0xF709)));
    // F6 has no modifiers, so the mask must drop to 0 rather than keep Control and Option from the
    // previous key.
    EXPECT_EQ(show->property("modifierMask").toULongLong(), 0u);
}

TEST_F(StatusBarTest, ALeftClickTogglesTheGridAndOtherClicksOpenTheMenu) {
    StatusBarManager& bar = make();
    bar.updateStatusBarVisibility();
    ASSERT_NE(bar.menu(), nullptr);
    struct Case {
        const char* name;
        Qt::MouseButton button;
        Qt::KeyboardModifiers modifiers;
        bool visible;
        QStringList calls;
        bool menu;
    };
    // For a left click the window's visibility picks show or hide. Command makes no difference,
    // but Control (MetaModifier in Qt on macOS) turns it into a menu click, as a secondary click
    // is on that platform.
    const Case cases[] = {
        {"left, hidden", Qt::LeftButton, Qt::NoModifier, false, {"show 1 status_bar"}, false},
        {"left, shown", Qt::LeftButton, Qt::NoModifier, true, {"hide status_bar 0"}, false},
        {"left with Command", Qt::LeftButton, Qt::ControlModifier, false, {"show 1 status_bar"}, false},
        {"right", Qt::RightButton, Qt::NoModifier, false, {}, true},
        {"right, shown", Qt::RightButton, Qt::NoModifier, true, {}, true},
        {"left with Control", Qt::LeftButton, Qt::MetaModifier, true, {}, true},
    };
    for (const Case& c : cases) {
        calls.clear();
        // Each case starts with the menu closed; otherwise the second right click would pass on
        // the menu the first one opened.
        bar.menu()->hide();
        windowVisible = c.visible;
        bar.handleStatusBarClick(c.button, c.modifiers);
        settle();
        EXPECT_EQ(calls, c.calls) << c.name;
        EXPECT_EQ(bar.menu()->isVisible(), c.menu) << c.name;
    }
}

TEST_F(StatusBarTest, ASecondQuickClickThatComesAsADoubleClickTogglesAgain) {
    StatusBarManager& bar = make();
    bar.updateStatusBarVisibility();
    QSystemTrayIcon* item = bar.statusBarItem();
    ASSERT_NE(item, nullptr);
    emit item->activated(QSystemTrayIcon::Trigger);
    settle();
    // The recorded show changes no window, so the test flips the flag itself. Without it the
    // second click would ask to show again.
    windowVisible = true;
    emit item->activated(QSystemTrayIcon::DoubleClick);
    settle();
    EXPECT_EQ(calls, (QStringList{"show 1 status_bar", "hide status_bar 0"}));
}

TEST_F(StatusBarTest, TheMenuItemsDoWhatTheySay) {
    StatusBarManager& bar = make();
    bar.updateStatusBarVisibility();
    ASSERT_NE(bar.menu(), nullptr);
    const QList<QAction*> items = bar.menu()->actions();
    struct Case {
        int index;
        bool visible;
        QStringList calls;
    };
    const Case cases[] = {
        {0, false, {"show 1 status_bar"}},
        {0, true, {"hide status_bar 0"}},
        // The event goes out before the check starts.
        {2, false, {"check after 1 events"}},
        {3, false, {"about"}},
        {4, false, {"quit"}},
    };
    // Only calls is emptied between cases. The events add up, so "check after 1 events" also shows
    // that the two toggles before it sent none.
    for (const Case& c : cases) {
        calls.clear();
        windowVisible = c.visible;
        items[c.index]->trigger();
        settle();
        EXPECT_EQ(calls, c.calls) << c.index;
    }
    ASSERT_EQ(analytics->events().size(), 1u);
    EXPECT_EQ(analytics->events()[0].name, QStringLiteral("mosaromac_update_check"));
    EXPECT_TRUE(analytics->events()[0].properties.isEmpty());
}

TEST_F(StatusBarTest, TheIconIsATemplateOnlyInMonochrome) {
    // Pixels at twice the points; the glyph's origin is at the bottom left.
    const auto at = [](const QImage& image, double x, double y) {
        // Flips y and doubles both values. For (3.7, 14.3), x is 7.4 and y is (18 - 14.3) * 2 =
        // 7.4, so pixel (7, 7) is read, near the top left.
        return image.pixelColor(qRound(x * 2), qRound((18 - y) * 2));
    };
    const auto mono = StatusBarManager::makeStatusBarImage(MenuBarIconStyle::monochrome);
    EXPECT_TRUE(mono.isTemplate);
    EXPECT_EQ(mono.image.size(), QSize(36, 36));
    EXPECT_EQ(mono.image.deviceIndependentSize(), QSizeF(18, 18));
    EXPECT_EQ(at(mono.image, 9, 9), QColor(Qt::black));
    EXPECT_EQ(at(mono.image, 1, 1).alpha(), 0); // no plate
    for (int y = 0; y < mono.image.height(); ++y) {
        for (int x = 0; x < mono.image.width(); ++x) {
            const QColor c = mono.image.pixelColor(x, y);
            // macOS draws a template from its alpha alone, so partly transparent edges are fine as
            // long as they are black. The assertion stops at the first bad pixel instead of
            // reporting hundreds.
            ASSERT_TRUE(c.alpha() == 0 || (c.red() == 0 && c.green() == 0 && c.blue() == 0)) << x << "," << y;
        }
    }

    const auto colored = StatusBarManager::makeStatusBarImage(MenuBarIconStyle::colored);
    EXPECT_FALSE(colored.isTemplate);
    struct Dot {
        double x, y;
        QColor colour;
    };
    const Dot dots[] = {
        {3.7, 14.3, QColor(50, 173, 230)}, // cyan, top left
        {14.3, 14.3, QColor(255, 149, 0)}, // orange, top right
        {3.7, 9.0, QColor(255, 59, 48)},   // red, middle left
        {14.3, 3.7, QColor(48, 176, 199)}, // teal, bottom right
    };
    for (const Dot& dot : dots) {
        EXPECT_EQ(at(colored.image, dot.x, dot.y), dot.colour) << dot.x << "," << dot.y;
    }
    // The dark plate shows between the dots and the path.
    EXPECT_LT(at(colored.image, 6.3, 11.6).lightness(), 60);
    // A fully transparent pixel would also pass as dark, so the alpha check is what proves that a
    // plate is there.
    EXPECT_GT(at(colored.image, 6.3, 11.6).alpha(), 200);
    EXPECT_EQ(at(mono.image, 6.3, 11.6).alpha(), 0);
}
