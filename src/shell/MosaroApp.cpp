/*
 * Brings the launcher up in two stages. The constructor connects the quit handlers and settles
 * whether another instance runs already; the start-up sequence or the duplicate's exit then
 * follows from the main queue. The sequence depends on its order: the last run's leftovers are
 * undone before the window opens, missing Dock and menu-bar defaults are written before the
 * start-up event reads them, and the analytics client is set before events are captured. Launch
 * facts are gathered along the way for that event. The status-bar updater and the analytics client
 * live in function-local statics, as later callbacks need them.
 */
#include "shell/MosaroApp.h"

#include "model/LoadGridAction.h"
#include "model/MosaroState.h"
#include "platform/AppActivation.h"
#include "platform/BatchingAnalyticsClient.h"
#include "platform/Bundle.h"
#include "platform/Dispatch.h"
#include "platform/NotificationCenter.h"
#include "platform/TerminationSignals.h"
#include "platform/Updater.h"
#include "platform/UserDefaults.h"
#include "settings/AboutPanel.h"
#include "settings/Configuration.h"
#include "settings/LanguageManager.h"
#include "settings/LoginItemManager.h"
#include "settings/MosaroLogger.h"
#include "shell/AnalyticsService.h"
#include "shell/AppDelegate.h"
#include "shell/HotCornerMonitor.h"
#include "shell/HotkeyManager.h"
#include "shell/KeyableWindow.h"
#include "shell/MessageService.h"
#include "shell/PinchGestureMonitor.h"
#include "shell/ScreenManager.h"
#include "shell/SingleInstanceManager.h"
#include "shell/StatusBarManager.h"

#include <QtWidgets/QApplication>

#include <QAction>
#include <QKeySequence>
#include <QPointer>

#include <mutex>

namespace mosaro {
namespace {

// Guards the function behind statusBarUpdater(), which setStatusBarUpdater() may replace while the
// start-up timer copies it.
std::mutex statusBarMutex;
// Built on first use, so it is ready however early an updater is set. Empty until then, which the
// start-up timer takes as the cue for the default update. Hold statusBarMutex while using the
// returned reference.
std::function<void()>& statusBarUpdater() {
    static std::function<void()> updater;
    return updater;
}

// Null until runStartupSequence() fills it. Kept here as well as in AnalyticsService because the
// quit handler calls flushAndWait() on the client itself.
std::shared_ptr<BatchingAnalyticsClient>& analyticsClient() {
    static std::shared_ptr<BatchingAnalyticsClient> client;
    return client;
}

} // namespace

// The quit handlers are connected ahead of the instance check, so both outcomes have them. What
// follows is queued, not run here: QCoreApplication::exit() has no effect before the event loop
// runs, and the caller gets a finished object whose isDuplicate() already holds the answer.
MosaroApp::MosaroApp(QObject* parent) : QObject(parent) {
    qCInfo(MosaroLogger::pinch(), "MosaroApp.init() starting — pid=%lld, path=%s",
           static_cast<long long>(QCoreApplication::applicationPid()), qUtf8Printable(Bundle::main().path()));
    // The launcher lives on with no window shown.
    QGuiApplication::setQuitOnLastWindowClosed(false);
    // A logout, kill or Ctrl-C quits as the Quit command does, so that what
    // runs at quitting (the revert of undecided AI changes) runs then too.
    connect(&TerminationSignals::install(), &TerminationSignals::received, this, [](int signalNumber) {
        qCInfo(MosaroLogger::general(), "Received %s, quitting",
               qUtf8Printable(TerminationSignals::name(signalNumber)));
        QCoreApplication::quit();
    });
    // First of all at quitting: a launch meanwhile is not taken for a
    // duplicate of this instance, which is on its way out.
    connect(qApp, &QCoreApplication::aboutToQuit, this,
            [] { SingleInstanceManager::shared().stopAnswering(); });
    if (SingleInstanceManager::shared().ensureSingleInstance()) {
        MainQueue::async([] { runStartupSequence(); });
        return;
    }
    duplicate_ = true;
    qCInfo(MosaroLogger::general(), "Terminating duplicate instance");
    MainQueue::async([] { exitDuplicateInstance(); });
}

// The status is 0 because giving way to the running instance is a normal end, not a failed launch.
void MosaroApp::exitDuplicateInstance() {
    qCInfo(MosaroLogger::general(), "Exiting duplicate instance gracefully");
    QCoreApplication::exit(0);
}

// Counts only if it comes before the timer in runStartupSequence() fires, as that timer reads the
// updater once. An empty function brings the default update back.
void MosaroApp::setStatusBarUpdater(std::function<void()> updater) {
    std::lock_guard lock(statusBarMutex);
    statusBarUpdater() = std::move(updater);
}

// A stored 4 is returned as 4, while 2, 7 or -1 become 0.
qint64 MosaroApp::storedPinchFingerCount(const UserDefaults& defaults) {
    const qint64 count = defaults.integer(QStringLiteral("PinchFingerCount"));
    return count == 3 || count == 4 ? count : 0;
}

// Reads the defaults but never writes them, and takes the facts as they are, so the caller
// completes those first. Where a setting is reported by one of two words, one value is tested and
// anything else gets the other word: an optimizationMode() that is not memory is sent as "speed".
QVariantMap MosaroApp::appStartedProperties(const LaunchFacts& facts, const Configuration& c,
                                            const UserDefaults& defaults) {
    // Only a stored Bool counts. A missing key or another type gives true, so even a stored string
    // "false" is reported as true.
    const auto addNew = defaults.object(QStringLiteral("AddNewAppsAutomatically"));
    const bool addNewApps = addNew && addNew->metaType().id() == QMetaType::Bool ? addNew->toBool() : true;
    // A missing key or a value that is no string reads as "Disabled", which makes
    // hot_corner_enabled false below; a string other than that makes it true.
    const auto corner = defaults.object(QStringLiteral("HotCornerPosition"));
    const QString hotCorner = corner && corner->metaType().id() == QMetaType::QString
                                  ? corner->toString()
                                  : QStringLiteral("Disabled");
    return {
        {QStringLiteral("is_login_item_launch"), facts.loginItemLaunch},
        {QStringLiteral("is_first_launch"), facts.firstLaunch},
        {QStringLiteral("language"), facts.language},
        {QStringLiteral("grid_rows"), c.MAX_ROWS()},
        {QStringLiteral("grid_columns"), c.MAX_COLS()},
        {QStringLiteral("optimization_mode"), c.optimizationMode() == OptimizationMode::memory
                                                  ? QStringLiteral("memory")
                                                  : QStringLiteral("speed")},
        {QStringLiteral("background_mode"), enumRaw(c.backgroundMode())},
        {QStringLiteral("blur_custom_background"), c.blurCustomBackground()},
        {QStringLiteral("window_mode"),
         c.windowMode() == WindowMode::window ? QStringLiteral("window") : QStringLiteral("full_screen")},
        {QStringLiteral("compact_group_view"), c.compactGroupView()},
        {QStringLiteral("group_background_style"),
         c.groupBackgroundStyle() == GroupBackgroundStyle::solidColor ? QStringLiteral("solid_color")
                                                                      : QStringLiteral("liquid_glass")},
        {QStringLiteral("auto_hide_top_controls"), c.autoHideTopControls()},
        {QStringLiteral("page_selector"), enumRaw(c.pageSelectorStyle())},
        {QStringLiteral("show_app_labels"), c.showAppLabels()},
        {QStringLiteral("use_custom_label_color"), c.useCustomLabelColor()},
        {QStringLiteral("show_in_dock"), defaults.boolean(QStringLiteral("ShowInDock"))},
        {QStringLiteral("show_in_menu_bar"), defaults.boolean(QStringLiteral("ShowInMenuBar"))},
        {QStringLiteral("add_new_apps_automatically"), addNewApps},
        {QStringLiteral("open_at_login"), facts.openAtLogin},
        {QStringLiteral("hot_corner_enabled"), hotCorner != QLatin1String("Disabled")},
        {QStringLiteral("pinch_finger_count"), facts.pinchFingerCount},
    };
}

// The actions are children of parent, which owns them; the list only borrows the pointers. Each
// connection has its action as context and ends with it. The delegate is used directly while
// building, but later triggers go through the QPointer, as the actions may outlive it.
QList<QAction*> MosaroApp::makeCommands(AppDelegate& delegate, QObject* parent) {
    QPointer<AppDelegate> target(&delegate);
    QList<QAction*> commands;

    auto* about = new QAction(QStringLiteral("About Mosaro"), parent);
    connect(about, &QAction::triggered, about, [] { showAboutPanel(); });
    commands << about;

    auto* updates = new QAction(QStringLiteral("Check for Updates..."), parent);
    // Decided once, when the commands are built.
    updates->setEnabled(delegate.updaterController().canCheckForUpdates());
    connect(updates, &QAction::triggered, updates, [target] {
        // Captured even when the delegate has gone: the event records the request, not the check.
        AnalyticsService::shared().captureEvent(QStringLiteral("mosaromac_update_check"));
        if (target) {
            target->updaterController().checkForUpdates();
        }
    });
    commands << updates;

    auto* show = new QAction(QStringLiteral("Show Mosaro"), parent);
    connect(show, &QAction::triggered, show, [target] {
        if (target) {
            target->showWindow(true, QStringLiteral("unknown"));
        }
    });
    commands << show;

    auto* preferences = new QAction(QStringLiteral("Preferences..."), parent);
    preferences->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Comma)); // Command-comma
    // Only a notification is posted, so this command needs no delegate.
    connect(preferences, &QAction::triggered, preferences,
            [] { NotificationCenter::defaultCenter().post(QStringLiteral("ShowPreferences")); });
    commands << preferences;

    auto* quit = new QAction(QStringLiteral("Quit Mosaro"), parent);
    // Qt::CTRL stands for the Command key on macOS, so this is Command-Q.
    quit->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
    connect(quit, &QAction::triggered, quit, [] { QCoreApplication::quit(); });
    commands << quit;
    return commands;
}

// For the instance that won the check alone: removing leftover files and undoing a snapshot could
// disturb another instance at work on the same data. Needs the application object, as it connects
// to qApp.
void MosaroApp::runStartupSequence() {
    LoadGridAction::removeLeftoverTemporaryFiles();
    // Before the window opens the layout: an AI change left undecided by the
    // last run is undone.
    MosaroState::restoreLeftoverAISnapshot(MosaroState::defaultDatabasePath());
    UserDefaults& defaults = UserDefaults::standard();
    const auto platform = AppActivation::shared();

    // Dock icon.
    if (defaults.object(QStringLiteral("ShowInDock"))) {
        platform->setActivationPolicy(defaults.boolean(QStringLiteral("ShowInDock"))
                                          ? ActivationPolicy::regular
                                          : ActivationPolicy::accessory);
    } else {
        // Written as well as applied, so that later reads, such as show_in_dock in the start-up
        // event, find an explicit value.
        defaults.setBool(QStringLiteral("ShowInDock"), false);
        platform->setActivationPolicy(ActivationPolicy::accessory);
    }
    // Menu-bar item default.
    if (!defaults.object(QStringLiteral("ShowInMenuBar"))) {
        // Tested by presence, not by value: a stored false is a choice and stays, only a missing
        // key becomes true.
        defaults.setBool(QStringLiteral("ShowInMenuBar"), true);
    }

    // Analytics: the front first, then the client behind it.
    AnalyticsService& analytics = AnalyticsService::shared();
    analyticsClient() =
        std::make_shared<BatchingAnalyticsClient>(BatchingAnalyticsClient::settingsFrom(defaults));
    analytics.setClient(analyticsClient());

    AppDelegate& delegate = AppDelegate::shared();
    delegate.installHooks();
    // The delegate is the context, so the connection ends with it and the captured reference is
    // not used afterwards. Its termination work comes first, so that events captured there are
    // still in time for the flush. Qt calls slots in the order of connection, which puts this
    // after the constructor's stopAnswering().
    QObject::connect(qApp, &QCoreApplication::aboutToQuit, &delegate, [&delegate] {
        delegate.applicationWillTerminate();
        if (analyticsClient()) {
            analyticsClient()->flushAndWait(2000);
        }
    });

    delegate.hotkeyManager().registerHotkey();
    delegate.setupObservers();
    delegate.screenManager().startObserving(nullptr);
    delegate.hotCornerMonitor().startMonitoring();
    // With a count of 3 or 4 the monitor's constructor has started the helper already; this call
    // then refreshes the permission and callbacks and keeps that helper.
    delegate.pinchGestureMonitor().startMonitoring();

    MainQueue::asyncAfter(1.0, [] {
        std::function<void()> updater;
        {
            // Copied under the lock but called after its release: std::mutex is not recursive, so
            // an updater that calls setStatusBarUpdater() would otherwise block on its own lock.
            std::lock_guard lock(statusBarMutex);
            updater = statusBarUpdater();
        }
        if (updater) {
            updater();
        } else {
            StatusBarManager::shared().updateStatusBarVisibility();
        }
    });

    LaunchFacts facts;
    // Read before showWindow(), whose first argument depends on it.
    facts.loginItemLaunch = LoginItemManager::shared().wasLaunchedAtLogin();
    delegate.showWindow(!facts.loginItemLaunch, QStringLiteral("app_start"));
    // The window is the parent because addActions() does not take ownership. Without a window no
    // commands are made.
    if (KeyableWindow* window = delegate.customWindow()) {
        window->addActions(makeCommands(delegate, window));
    }

    // Read before it is set, with the answer kept in facts: on the first run firstLaunch stays
    // true for the closing event although the default has changed by then. The next run finds the
    // default true and skips the block.
    facts.firstLaunch = !defaults.boolean(QStringLiteral("hasLaunchedBefore"));
    if (facts.firstLaunch) {
        defaults.setBool(QStringLiteral("hasLaunchedBefore"), true);
        analytics.captureEvent(QStringLiteral("mosaromac_first_launch"));
    }

    facts.language = LanguageManager::shared().currentLanguage();
    facts.openAtLogin = LoginItemManager::shared().isEnabled();
    facts.pinchFingerCount = storedPinchFingerCount(defaults);
    // Sent once the facts are complete, so a first run yields mosaromac_first_launch, then this
    // event.
    analytics.captureEvent(QStringLiteral("mosaromac_app_started"),
                           appStartedProperties(facts, Configuration::shared(), defaults));
    MessageService::shared().start();
}

} // namespace mosaro
