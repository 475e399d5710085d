/*
 * Owns the grid window and decides when it is built, shown, restyled and hidden. Requests from the
 * bridge, the Dock, activation events and other instances end in showWindow or hideWindow, which
 * run a fade and finish their work when it completes. previousApp, filled on showing and cleared
 * on hiding, names the app to return to. Flags for hiding, mode switching and prevented hiding
 * decide whether a loss of focus closes the grid. Platform events are handled in later main-queue
 * tasks that first check the delegate still exists; they are connected only once setupObservers
 * has run.
 */
#include "shell/AppDelegate.h"

#include "model/LaunchpadRoot.h"
#include "model/MosaroModel.h"
#include "platform/AppActivation.h"
#include "platform/Bundle.h"
#include "platform/Dialogs.h"
#include "platform/MemoryFootprint.h"
#include "platform/NotificationCenter.h"
#include "platform/ProcessClock.h"
#include "platform/Updater.h"
#include "platform/UserDefaults.h"
#include "settings/Configuration.h"
#include "settings/LanguageManager.h"
#include "settings/MosaroLogger.h"
#include "shell/AnalyticsService.h"
#include "shell/GridContentHost.h"
#include "shell/HotCornerMonitor.h"
#include "shell/HotkeyManager.h"
#include "shell/KeyableWindow.h"
#include "shell/PinchGestureMonitor.h"
#include "shell/ScreenManager.h"
#include "shell/ShellBridge.h"
#include "shell/SingleInstanceManager.h"
#include "shell/StatusBarManager.h"
#include "shell/UpdateWindowProxy.h"
#include "shell/WindowResizeDelegate.h"
#include "shell/WindowSizeHook.h"

#include <QtWidgets/QApplication>

#include <QPropertyAnimation>

#include <cmath>

namespace mosaro {
namespace {

// Set only by shared(). A delegate constructed directly does not become the shared one, which is
// why the destructor compares before clearing this.
AppDelegate* sharedInstance = nullptr;

// Bundle identifiers compared as the shell does: an absent one is a value of
// its own, so two absent ones are equal.
bool isThisApplication(const std::optional<RunningApplication>& app) {
    const std::optional<QString> other = app ? app->bundleIdentifier : std::nullopt;
    return other == Bundle::main().identifier();
}

// Forwards shell calls to the delegate through a QPointer, so a bridge that outlives its delegate
// does nothing on commands and answers queries with an empty app or false.
class DelegateBridge : public ShellBridge {
public:
    explicit DelegateBridge(AppDelegate* delegate) : delegate_(delegate) {}

    std::optional<RunningApplication> previousApp() const override {
        return delegate_ ? delegate_->previousApp : std::nullopt;
    }
    std::optional<RunningApplication> lastExternalApp() const override {
        return delegate_ ? delegate_->lastExternalApp : std::nullopt;
    }
    void hideWindow(const QString& trigger, bool reactivate) override {
        if (delegate_) {
            delegate_->hideWindow(trigger, reactivate);
        }
    }
    void showWindow(bool show, const QString& trigger) override {
        if (delegate_) {
            delegate_->showWindow(show, trigger);
        }
    }
    bool isGridVisible() const override { return delegate_ && delegate_->isGridVisible(); }
    void setShouldPreventHiding(bool prevent) override {
        if (delegate_) {
            delegate_->shouldPreventHiding = prevent;
        }
    }

private:
    QPointer<AppDelegate> delegate_;
};

} // namespace

AppDelegate::AppDelegate(HotkeyManager* hotkeys, ScreenManager* screens, QObject* parent)
    : QObject(parent), hotkeyManager_(hotkeys ? hotkeys : &HotkeyManager::shared()),
      screenManager_(screens ? screens : &ScreenManager::shared()),
      // The pinch monitor may start its helper right here.
      hotCornerMonitor_(&HotCornerMonitor::shared()), pinchGestureMonitor_(&PinchGestureMonitor::shared()) {
    // The updater starts at once; its scheduled checks need no further call.
    updateWindowProxy_ = std::make_unique<UpdateWindowProxy>([this]() -> QWidget* { return customWindow_; });
    // The proxy has to exist first, since its raw pointer is passed to the updater. The proxy asks
    // for customWindow_ through a lambda because no window has been built at this point.
    updaterController_ = std::make_unique<Updater>(updateWindowProxy_.get(),
                                                   [](const char* key, const QVariantList& arguments) {
                                                       return formatLocalized(localized(key), arguments);
                                                   });
    updaterController_->startUpdater();
    // createWindow calls this factory for the window's content. If it is emptied, a plain QWidget
    // is used in its place.
    contentFactory_ = [](AppDelegate& delegate) -> QWidget* { return new GridContentHost(delegate); };
}

// Stops the fade while the window it animates still exists, then deletes the window, which was
// created without a parent. Deleting the window also matters because its resize delegate holds a
// raw pointer to this object.
AppDelegate::~AppDelegate() {
    if (fadeAnimation_) {
        fadeAnimation_->stop();
    }
    delete customWindow_.data();
    if (sharedInstance == this) {
        sharedInstance = nullptr;
    }
}

AppDelegate& AppDelegate::shared() {
    if (!sharedInstance) {
        StatusBarManager::shared();       // the first of the shell's managers
        sharedInstance = new AppDelegate; // lives until exit
    }
    return *sharedInstance;
}

// Lets a caller ask for the delegate's existence without creating it, which shared() would do.
bool AppDelegate::hasShared() {
    return sharedInstance != nullptr;
}

std::shared_ptr<ShellBridge> AppDelegate::makeBridge() {
    return std::make_shared<DelegateBridge>(this);
}

// Makes this delegate the target of the shared bridge and of window size updates. Both hold weak
// pointers, so neither has to be uninstalled before the delegate goes away.
void AppDelegate::installHooks() {
    ShellBridge::setShared(makeBridge());
    QPointer<AppDelegate> self(this);
    WindowSizeHook::setUpdater([self] {
        if (self) {
            self->updateWindowMinimumSize();
        }
    });
}

std::shared_ptr<AppActivation> AppDelegate::activation() const {
    return AppActivation::shared();
}

// Every mode other than window counts as full screen. The configuration is read on each call, so
// the answer can change before applyWindowMode has restyled the window.
bool AppDelegate::isFullScreen() const {
    return Configuration::shared().windowMode() != WindowMode::window;
}

std::optional<ScreenInfo> AppDelegate::screenOfWindow() const {
    if (!customWindow_) {
        return std::nullopt;
    }
    return screenManager_->screenForFrame(QRectF(customWindow_->geometry()));
}

// Tries the screen under the mouse, then the current screen, then the first one listed. With no
// screen at all, callers keep the geometry they have.
std::optional<ScreenInfo> AppDelegate::fullScreenTarget() const {
    if (auto screen = screenManager_->screenUnderMouse()) {
        return screen;
    }
    if (auto screen = screenManager_->currentScreen()) {
        return screen;
    }
    const auto all = screenManager_->screens();
    if (!all.empty()) {
        return all.front();
    }
    return std::nullopt;
}

void AppDelegate::setWindowMinimumSizeForScreen(KeyableWindow* window) {
    auto screen = screenManager_->screenForFrame(QRectF(window->geometry()));
    if (!screen) {
        screen = screenManager_->screenUnderMouse();
    }
    if (!screen) {
        screen = screenManager_->currentScreen();
    }
    const QSizeF minimum = Configuration::shared().minimumWindowSize(
        screen ? std::optional<double>(screen->visibleFrame.width()) : std::nullopt);
    // Rounding up keeps a fractional minimum from being undercut: 800.2 becomes 801.
    window->setMinimumSize(int(std::ceil(minimum.width())), int(std::ceil(minimum.height())));
}

// On macOS a regular application has a Dock icon and an accessory one has not. hideWindow applies
// this once its fade is over.
void AppDelegate::setActivationPolicyFromSettings() {
    activation()->setActivationPolicy(UserDefaults::standard().boolean(QStringLiteral("ShowInDock"))
                                          ? ActivationPolicy::regular
                                          : ActivationPolicy::accessory);
}

// ---------------------------------------------------------------- showing

void AppDelegate::showWindow(bool show, const QString& trigger) {
    // An app remembered earlier is kept, so showing an already open grid does not replace the
    // return target. If this application is itself in front, the last external app is used, as
    // otherwise hiding would lead back here.
    if (!previousApp) {
        const auto front = Workspace::shared()->frontmostApplication();
        previousApp = isThisApplication(front) ? lastExternalApp : front;
    }
    // A window that already exists is reused, but its frame and behavior are set again on each
    // show, since the mode, the screens or the mouse position may have changed since the last one.
    if (KeyableWindow* window = customWindow_) {
        if (!isFullScreen()) {
            window->setGeometry(screenManager_->windowModeFrame().toRect());
            window->setCollectionBehavior(KeyableWindow::canJoinAllSpaces);
            setWindowMinimumSizeForScreen(window);
            // The callback works out the screen from the window's current frame each time it is
            // asked, so a window dragged to another display gets that display's width. An empty
            // result means no screen contains the frame.
            window->setWindowDelegate(std::make_unique<WindowResizeDelegate>([this](const KeyableWindow& w) {
                const auto screen = screenManager_->screenForFrame(QRectF(w.geometry()));
                return screen ? std::optional<double>(screen->visibleFrame.width()) : std::nullopt;
            }));
        } else {
            if (const auto screen = fullScreenTarget()) {
                window->setGeometry(screen->frame.toRect());
            }
            window->setLevel(KeyableWindow::levelGrid);
            window->setCollectionBehavior(KeyableWindow::canJoinAllSpaces | KeyableWindow::transient);
        }
        screenManager_->setTargetWindow(window);
        // With show false the window is only prepared: no event is counted and no fade starts.
        if (show) {
            trackGridShown(trigger);
            presentWindow(window);
        }
    } else {
        createWindow(show);
        if (show) {
            trackGridShown(trigger);
            presentWindow(customWindow_);
        }
    }
    // Read again because createWindow may just have filled it. The frame observers are replaced on
    // each show rather than added, so one resize is not saved several times.
    KeyableWindow* window = customWindow_;
    installWindowFrameObservers(window);
    QPointer<AppDelegate> self(this);
    QPointer<KeyableWindow> target(window);
    // hideWindow drops the resign-key connection, so each show has to arm it again. After a hide,
    // the delay leaves a gap in which key changes caused by the window coming up start no focus
    // check.
    MainQueue::asyncAfter(showObserverDelay, [self, target] {
        if (self && target) {
            self->observeResignKey(target);
        }
    });
}

void AppDelegate::createWindow(bool show) {
    // Closes whatever top-level widgets are visible before the grid window is made. This runs only
    // while customWindow_ is null; a call with a live window would lose track of that window.
    for (QWidget* other : QApplication::topLevelWidgets()) {
        if (other->isVisible()) {
            other->close();
        }
    }
    const bool fullScreen = isFullScreen();
    QRect frame(0, 0, 1024, 768); // no screen at all
    if (fullScreen) {
        if (const auto screen = fullScreenTarget()) {
            frame = screen->frame.toRect();
        }
    } else {
        frame = screenManager_->windowModeFrame().toRect();
    }
    // Only window mode is resizable. Full screen takes its size from the screen.
    const int style = fullScreen ? KeyableWindow::styleFullSizeContentView
                                 : KeyableWindow::styleFullSizeContentView | KeyableWindow::styleResizable;
    auto* window = new KeyableWindow(frame, style);
    // Stored before the content is built, so the factory, which receives this delegate, already
    // finds the window in place.
    customWindow_ = window;
    window->setLevel(KeyableWindow::levelGrid);
    // The window is found by this name also in full-screen mode, where no
    // title bar shows it.
    window->setWindowTitle(QStringLiteral("Mosaro"));
    if (fullScreen) {
        window->setCollectionBehavior(KeyableWindow::canJoinAllSpaces | KeyableWindow::transient);
        window->setHasShadow(false);
    }
    window->setAttribute(Qt::WA_TranslucentBackground);
    // With tracking on, Qt delivers mouse moves even while no button is held.
    window->setMouseTracking(true);
    if (!fullScreen) {
        window->setCollectionBehavior(KeyableWindow::canJoinAllSpaces);
        window->setCornerRadius(16);
        window->setHasShadow(true);
        setWindowMinimumSizeForScreen(window);
        window->setWindowDelegate(std::make_unique<WindowResizeDelegate>([this](const KeyableWindow& w) {
            const auto screen = screenManager_->screenForFrame(QRectF(w.geometry()));
            return screen ? std::optional<double>(screen->visibleFrame.width()) : std::nullopt;
        }));
    }
    window->setContentView(contentFactory_ ? contentFactory_(*this) : new QWidget);
    QPointer<AppDelegate> self(this);
    // Connected once here, as the window is reused for later shows. The update waits for a new
    // task and is skipped until setupObservers has run.
    connect(window, &KeyableWindow::didChangeScreen, this, [self] {
        MainQueue::async([self] {
            if (self && self->observersInstalled_) {
                self->updateWindowMinimumSize();
            }
        });
    });
    screenManager_->setTargetWindow(window);
    if (!show) {
        // Built, with its content loading, but transparent and not on screen.
        window->setWindowOpacity(0);
        // Asking for the ID makes Qt create the native window now, without showing it, so the
        // first real show does not have to.
        window->winId();
    }
}

void AppDelegate::presentWindow(KeyableWindow* window) {
    if (!window) {
        return;
    }
    // A show may arrive during a fade-out. Clearing the flag lets the grid be hidden again later,
    // and the new fade below cancels the old one, whose completion would have ordered the window
    // out.
    isHidingWindow_ = false;
    if (isFullScreen()) {
        activation()->setMenuBarInsetAndAlpha(0.0, 1.0, 1.0);
    }
    const int behavior = window->collectionBehavior();
    if (!window->isVisible()) {
        // A window that is off screen is ordered in without canJoinAllSpaces. The full behavior,
        // saved above, is put back in a queued task after the ordering. A window already on screen
        // keeps its behavior throughout.
        window->setCollectionBehavior(behavior & ~KeyableWindow::canJoinAllSpaces);
        window->orderOut();
    }
    // Transparent before it is ordered in, so it is not seen at full opacity ahead of the fade. A
    // grid that was already visible fades in again from zero too.
    window->setWindowOpacity(0);
    window->makeKeyAndOrderFront();
    activation()->activateIgnoringOtherApps();
    QPointer<KeyableWindow> target(window);
    MainQueue::async([target, behavior] {
        if (target) {
            target->setCollectionBehavior(behavior);
        }
    });
    QPointer<AppDelegate> self(this);
    // windowPresented is emitted only if this fade runs to its end. A hide that starts in between
    // takes over, and no signal is sent for this show.
    animateAlpha(window, 1.0, [self] {
        if (self) {
            self->noteFirstPresentation();
            emit self->windowPresented();
        }
    });
    MainQueue::asyncAfter(refocusDelay, [self, target] {
        if (self && target) {
            self->refocusAfterPresent(target);
        }
    });
    MainQueue::asyncAfter(resignKeyObserverDelay, [self, target] {
        if (self && target) {
            self->observeResignKey(target);
        }
    });
}

void AppDelegate::noteFirstPresentation() {
    if (firstPresentationLogged_) {
        return;
    }
    // Set before the clock is read, so if the start time is unavailable the first show is still
    // used up and a later one is not logged as the first. An elapsed time of 0.4321 s is logged as
    // 432 ms.
    firstPresentationLogged_ = true;
    if (const auto elapsed = ProcessClock::secondsSinceStart()) {
        qCInfo(MosaroLogger::ui(), "First grid shown %.0f ms after process start", *elapsed * 1000.0);
    }
}

void AppDelegate::refocusAfterPresent(KeyableWindow* window) {
    // Update windows may have opened since the presentation began, and taking the key status back
    // would pull the focus away from them.
    if (updateWindowProxy_->isShowingUpdateUI() || updaterController_->isShowingUpdateUI()) {
        return;
    }
    // A window hidden again in the meantime stays hidden.
    if (!window || !window->isVisible()) {
        return;
    }
    window->makeKeyAndOrderFront();
    if (QWidget* content = window->contentView()) {
        content->setFocus(Qt::OtherFocusReason);
    }
    activation()->activateIgnoringOtherApps();
}

void AppDelegate::animateAlpha(KeyableWindow* window, double target, std::function<void()> completion) {
    // Each call takes a new number, and a delayed finish runs only if its number is still the
    // latest. If a hide is fade 7 and a show follows as fade 8, the finish of 7 does nothing and
    // its completion is dropped with it.
    const qint64 generation = ++animationGeneration_;
    if (fadeAnimation_) {
        fadeAnimation_->stop();
    }
    // When the opacity is already within 0.01 of the target, as with 0.995 and 1.0, the completion
    // runs at once, before this call returns. Callers must have their state ready beforehand.
    if (std::abs(window->windowOpacity() - target) < 0.01) {
        window->setWindowOpacity(target);
        if (completion) {
            completion();
        }
        return;
    }
    // The animation draws the fade; the clock decides when it is over.
    auto* animation = new QPropertyAnimation(window, "windowOpacity", window);
    animation->setDuration(int(fadeDuration * 1000));
    animation->setStartValue(window->windowOpacity());
    animation->setEndValue(target);
    animation->start(QAbstractAnimation::DeleteWhenStopped);
    fadeAnimation_ = animation;
    QPointer<AppDelegate> self(this);
    QPointer<KeyableWindow> guard(window);
    MainQueue::asyncAfter(fadeDuration,
                          [self, guard, generation, target, completion = std::move(completion)] {
                              if (!self || self->animationGeneration_ != generation) {
                                  return; // a later fade took over
                              }
                              // The animation may not have drawn its last step when the timer
                              // fires, so it is stopped and the exact target is set by hand.
                              // Stopping also deletes it, through DeleteWhenStopped.
                              if (self->fadeAnimation_) {
                                  self->fadeAnimation_->stop();
                              }
                              if (guard) {
                                  guard->setWindowOpacity(target);
                              }
                              // Runs even if the window has been destroyed meanwhile, so
                              // hideWindow can still clear its flag and send its signal.
                              if (completion) {
                                  completion();
                              }
                          });
}

void AppDelegate::hideWindow(const QString& trigger, bool reactivatePrevious) {
    KeyableWindow* window = customWindow_;
    // A second trigger during the fade is ignored. Launching an app hides the grid and may then
    // cost it the focus; without this test the focus loss would send another event and restart the
    // fade.
    if (!window || !window->isVisible() || isHidingWindow_) {
        return;
    }
    isHidingWindow_ = true;
    qCInfo(MosaroLogger::ui(), "Hiding Mosaro, trigger: %s", qUtf8Printable(trigger));
    AnalyticsService::shared().captureEvent(QStringLiteral("mosaromac_grid_hidden"),
                                            {{QStringLiteral("trigger"), trigger}});
    NotificationCenter::defaultCenter().post(QStringLiteral("ClearSelection"));
    if (appState_) {
        appState_->setRevealRequest(std::nullopt);
    }
    // Hiding itself takes the key status away from the window, so the observer is removed first.
    // showWindow connects it again.
    if (windowObserver_) {
        disconnect(windowObserver_);
        windowObserver_ = {};
    }
    // Copied before previousApp is cleared, because the copy is used after the fade. With
    // reactivatePrevious false the app is forgotten without being activated, and the next show
    // picks a new one.
    const std::optional<RunningApplication> toActivate = reactivatePrevious ? previousApp : std::nullopt;
    previousApp.reset();
    const bool fullScreen = isFullScreen();
    if (fullScreen) {
        activation()->setMenuBarInsetAndAlpha(0.0, 1.0, 0.005);
    }
    QPointer<AppDelegate> self(this);
    QPointer<KeyableWindow> target(window);
    // Final step of both modes. The window leaves the screen before the hiding flag is cleared and
    // before another app is activated, and windowHidden comes last, so its listeners find the hide
    // complete.
    const auto orderOut = [self, target](const std::optional<RunningApplication>& app) {
        if (!self) {
            return;
        }
        if (target) {
            target->orderOut();
        }
        self->isHidingWindow_ = false;
        if (app) {
            self->activation()->activate(*app);
        }
        self->setActivationPolicyFromSettings();
        emit self->windowHidden();
    };
    // In window mode the previous app is activated only after the fade.
    if (!fullScreen) {
        animateAlpha(window, 0.0, [orderOut, toActivate] { orderOut(toActivate); });
    } else {
        // In full screen the previous app comes forward before the fade, so it is already there as
        // the grid clears. The completion then gets no app, or it would be activated twice.
        if (toActivate) {
            activation()->activate(*toActivate);
        }
        animateAlpha(window, 0.0, [orderOut] { orderOut(std::nullopt); });
    }
}

bool AppDelegate::isGridVisible() const {
    if (!customWindow_) {
        qCDebug(MosaroLogger::ui(), "Mosaro visibility check: No custom window");
        return false;
    }
    // A window built in advance has opacity 0 and does not count as visible, nor does one that has
    // almost faded out, for example at 0.05.
    const bool visible = customWindow_->isVisible() && customWindow_->windowOpacity() > 0.1;
    const bool active = activation()->isActive();
    const bool key = customWindow_->isKeyWindow();
    qCDebug(MosaroLogger::ui(), "Mosaro visibility check: window visible=%d, app active=%d, window key=%d",
            int(visible), int(active), int(key));
    // Being on screen is not enough: the application must be active or the window key. A grid left
    // behind another app's windows therefore reports false, and a Dock click brings it forward
    // instead of hiding it.
    return visible && (active || key);
}

void AppDelegate::trackGridShown(const QString& trigger) {
    // Counted now, although the event goes out later, so two quick shows report 1 and 2 instead of
    // 2 twice. Shows whose event is dropped by sampling are counted as well, so reported numbers
    // can have gaps.
    const qint64 count = ++sessionGridShowCount_;
    QPointer<AppDelegate> self(this);
    MainQueue::asyncAfter(shownEventDelay, [self, trigger, count] {
        if (!self) {
            return;
        }
        AnalyticsService::shared().captureEvent(
            QStringLiteral("mosaromac_grid_shown"),
            gridShownProperties(trigger, MemoryFootprint::megabytes(), count, self->appState_));
    });
}

// Records the app to return to ahead of a show. If this application is in front, nothing is
// stored, and showWindow later falls back to lastExternalApp.
void AppDelegate::rememberFrontmostApp() {
    if (previousApp) {
        return;
    }
    const auto front = Workspace::shared()->frontmostApplication();
    if (!isThisApplication(front)) {
        previousApp = front;
    }
}

double AppDelegate::roundedMegabytes(double megabytes) {
    // 123.456 becomes 1234.56, rounds to 1235 and gives 123.5.
    return std::round(megabytes * 10.0) / 10.0;
}

QVariantMap AppDelegate::gridShownProperties(const QString& trigger, double memoryMegabytes,
                                             qint64 sessionShowCount, const MosaroState* state) {
    // Without a state the event still goes out, with zero apps, zero scans and default
    // diagnostics.
    if (!state) {
        return gridShownProperties(trigger, memoryMegabytes, sessionShowCount, nullptr, 0, {});
    }
    return gridShownProperties(trigger, memoryMegabytes, sessionShowCount, state->root(),
                               state->scannerScanCount(), state->scannerDiagnostics());
}

QVariantMap AppDelegate::gridShownProperties(const QString& trigger, double memoryMegabytes,
                                             qint64 sessionShowCount, const RootPtr& root, qint64 scanCount,
                                             const MosaroState::ScannerCumulativeDiagnostics& diagnostics) {
    qint64 appCount = 0;
    if (root) {
        // Only nodes of kind app are counted. A null root gives 0.
        for (const NodePtr& node : MosaroModel::allNodes(root)) {
            if (node->kind() == NodeKind::app) {
                ++appCount;
            }
        }
    }
    return {
        {QStringLiteral("trigger"), trigger},
        {QStringLiteral("memory_mb"), roundedMegabytes(memoryMegabytes)},
        {QStringLiteral("app_count"), appCount},
        {QStringLiteral("session_show_count"), sessionShowCount},
        {QStringLiteral("scanner_scan_count"), scanCount},
        {QStringLiteral("scanner_added_app_count"), diagnostics.addedAppCount},
        {QStringLiteral("scanner_removed_app_count"), diagnostics.removedAppCount},
        {QStringLiteral("scanner_path_update_count"), diagnostics.pathUpdateCount},
        {QStringLiteral("scanner_duplicate_bundle_id_count"), diagnostics.duplicateBundleIdCount},
        {QStringLiteral("scanner_icon_serialization_count"), diagnostics.serializedIconCount},
    };
}

// ---------------------------------------------------------------- activation and focus

void AppDelegate::setupObservers() {
    // A second call would connect everything twice. The flag also enables the screen-change
    // handler set up in createWindow.
    if (observersInstalled_) {
        return;
    }
    observersInstalled_ = true;
    QPointer<AppDelegate> self(this);
    hotkeyManager_->observeHotkeyChanges();

    const auto platform = activation();
    connect(platform.get(), &AppActivation::didActivateApplication, this,
            [self](const RunningApplication& app) {
                if (isThisApplication(app)) {
                    return;
                }
                MainQueue::async([self, app] {
                    // Checked in the later task because this application may have become active in
                    // the meantime; then the earlier value stays.
                    if (self && !self->activation()->isActive()) {
                        self->lastExternalApp = app;
                    }
                });
            });

    NotificationCenter::defaultCenter().addObserver(
        QStringLiteral("ShouldPreventHiding"), this, [self](const Notification& notification) {
            // A notification without a bool payload leaves the flag as it was, where toBool would
            // have turned it into false.
            if (notification.object.metaType().id() != QMetaType::Bool) {
                return;
            }
            const bool prevent = notification.object.toBool();
            MainQueue::async([self, prevent] {
                if (self) {
                    self->shouldPreventHiding = prevent;
                    qCDebug(MosaroLogger::ui(), "Hiding prevention updated to: %d", int(prevent));
                }
            });
        });

    connect(platform.get(), &AppActivation::didBecomeActive, this, [self] {
        MainQueue::async([self] {
            if (self) {
                self->handleAppBecameActive();
            }
        });
    });

    connect(platform.get(), &AppActivation::didResignActive, this, [self] {
        MainQueue::async([self] {
            if (!self) {
                return;
            }
            KeyableWindow* window = self->customWindow_;
            // The state is read when the task runs, not when the signal came, so a hide started in
            // between, such as that of an app launch, is respected and not repeated.
            if (!window || !window->isVisible() || self->isHidingWindow_) {
                return;
            }
            if (self->shouldPreventHiding) {
                qCInfo(MosaroLogger::ui(), "Focus lost while hiding is prevented - keeping Mosaro shown");
                return;
            }
            if (self->isSwitchingWindowMode_) {
                qCInfo(MosaroLogger::ui(),
                       "Focus lost while the window mode switches - keeping Mosaro shown");
                return;
            }
            // The focus went to another window of ours (an alert, a panel)
            // and the application stayed active: nothing was lost.
            if (self->activation()->isActive()) {
                qCInfo(MosaroLogger::ui(), "Focus stayed with Mosaro - keeping it shown");
                return;
            }
            self->hideWindow(QStringLiteral("focus_lost"), false);
        });
    });

    NotificationCenter::defaultCenter().addObserver(QStringLiteral("ConfigurationChanged"), this,
                                                    [self](const Notification&) {
                                                        // A changed setting can raise the minimum size, and
                                                        // an open window may have to grow to meet it.
                                                        MainQueue::async([self] {
                                                            if (self) {
                                                                self->updateWindowMinimumSize();
                                                            }
                                                        });
                                                    });

    // The window's screen changes are connected when the window is made.

    if (InstanceChannel* channel = SingleInstanceManager::shared().channel()) {
        connect(channel, &InstanceChannel::showRequested, this, [self] {
            MainQueue::async([self] {
                if (self) {
                    self->handleShowWindowRequest();
                } else {
                    qCInfo(MosaroLogger::ui(), "Received show window request from another instance");
                }
            });
        });
    }
}

void AppDelegate::handleShowWindowRequest() {
    qCInfo(MosaroLogger::ui(), "Received show window request from another instance");
    // The grid starts to show before the alert opens. The alert takes the key status, but the
    // application stays active, so the focus checks do not hide the grid behind it.
    showWindow(true, QStringLiteral("unknown"));
    Dialogs::showAlert({localized("already_running_title"),
                        localized("already_running_message"),
                        Dialogs::Alert::Style::informational,
                        {QStringLiteral("OK")}});
}

void AppDelegate::handleAppBecameActive() {
    qCInfo(MosaroLogger::ui(), "App became active notification received");
    isSwitchingWindowMode_ = false; // the switched window has the focus back
    const bool showInDock = UserDefaults::standard().boolean(QStringLiteral("ShowInDock"));
    qCInfo(MosaroLogger::ui(), "ShowInDock setting: %d", int(showInDock));
    // With ShowInDock off, an activation only ends a mode switch and does not open the grid. With
    // it on, an activation that finds no visible window opens the grid after a short delay.
    if (!showInDock) {
        return;
    }
    if (customWindow_ && customWindow_->isVisible()) {
        return;
    }
    qCInfo(MosaroLogger::ui(), "Showing Mosaro due to app activation");
    QPointer<AppDelegate> self(this);
    MainQueue::asyncAfter(activationShowDelay, [self] {
        if (self) {
            self->showWindow(true, QStringLiteral("unknown"));
        }
    });
}

void AppDelegate::observeResignKey(KeyableWindow* window) {
    // Both showWindow and presentWindow arm this after their own delays. Replacing the old
    // connection means one loss of key status starts one check, not two.
    if (windowObserver_) {
        disconnect(windowObserver_);
        windowObserver_ = {};
    }
    if (!window) {
        return;
    }
    QPointer<AppDelegate> self(this);
    QPointer<KeyableWindow> target(window);
    windowObserver_ = connect(window, &KeyableWindow::didResignKey, this, [self, target] {
        // The check waits, since the key status may come straight back or pass to another window
        // of this application.
        MainQueue::asyncAfter(focusLostCheckDelay, [self, target] {
            if (self && target) {
                self->hideIfFocusLost(target);
            }
        });
    });
}

void AppDelegate::hideIfFocusLost(KeyableWindow* window) {
    // Focus counts as lost only if the window is not key, the application is inactive, hiding is
    // not prevented and no mode switch is running. One failed condition keeps the grid open.
    if (!window || window->isKeyWindow() || activation()->isActive() || shouldPreventHiding ||
        isSwitchingWindowMode_) {
        return;
    }
    // No reactivation here: the user has already moved to another app, and activating the previous
    // one would take the focus away from it.
    hideWindow(QStringLiteral("focus_lost"), false);
}

bool AppDelegate::handleDockClick() {
    qCInfo(MosaroLogger::ui(), "Dock icon clicked");
    // Uses isGridVisible rather than plain window visibility, so a grid covered by another app is
    // shown again. Only a hide from the Dock click asks for the previous app back.
    if (isGridVisible()) {
        qCInfo(MosaroLogger::ui(), "Mosaro is already visible - hiding due to dock click");
        hideWindow(QStringLiteral("dock_icon"), true);
    } else {
        qCInfo(MosaroLogger::ui(), "Mosaro is not visible - showing due to dock click");
        showWindow(true, QStringLiteral("dock_icon"));
    }
    return true;
}

void AppDelegate::applyWindowMode() {
    KeyableWindow* window = customWindow_;
    if (!window) {
        return;
    }
    if (window->isVisible() && !isHidingWindow_) {
        // The window takes the keyboard back itself; until the application is
        // active again, or for a short while, a loss of focus is the switch's.
        isSwitchingWindowMode_ = true;
        // Two quick switches get numbers 1 and 2. When the timer of the first fires it finds 2 and
        // leaves the flag set, so the second switch has its full grace period. Becoming active
        // ends the period earlier.
        const qint64 switchNumber = ++windowModeSwitches_;
        QPointer<AppDelegate> self(this);
        MainQueue::asyncAfter(windowModeSwitchGrace, [self, switchNumber] {
            if (self && self->windowModeSwitches_ == switchNumber) {
                self->isSwitchingWindowMode_ = false;
            }
        });
    }
    if (!isFullScreen()) {
        activation()->setMenuBarInsetAndAlpha(0.0, 1.0, 0.005);
        window->setGeometry(screenManager_->windowModeFrame().toRect());
        window->setStyleMask(KeyableWindow::styleFullSizeContentView | KeyableWindow::styleResizable);
        window->setLevel(KeyableWindow::levelNormal);
        window->setCollectionBehavior(KeyableWindow::canJoinAllSpaces);
        window->setHasShadow(true);
        window->setWindowTitle(QStringLiteral("Mosaro"));
        // Follows setGeometry because the minimum depends on the screen the window now lies on. Qt
        // enlarges the window here if the new frame is smaller than that minimum.
        setWindowMinimumSizeForScreen(window);
        window->setWindowDelegate(std::make_unique<WindowResizeDelegate>([this](const KeyableWindow& w) {
            const auto screen = screenManager_->screenForFrame(QRectF(w.geometry()));
            return screen ? std::optional<double>(screen->visibleFrame.width()) : std::nullopt;
        }));
        window->setCornerRadius(16);
    } else {
        activation()->setMenuBarInsetAndAlpha(0.0, 1.0, 1.0);
        // The resize delegate and the minimum from window mode go first, as Qt would hold the new
        // geometry to the old minimum.
        window->setWindowDelegate(nullptr);
        window->setMinimumSize(0, 0);
        if (const auto screen = fullScreenTarget()) {
            window->setGeometry(screen->frame.toRect());
        }
        window->setStyleMask(KeyableWindow::styleFullSizeContentView);
        window->setLevel(KeyableWindow::levelGrid);
        window->setCollectionBehavior(KeyableWindow::canJoinAllSpaces | KeyableWindow::transient);
        window->setHasShadow(false);
        // The title stays: it names the window to the window system.
        window->setCornerRadius(0);
    }
}

void AppDelegate::resetWindowFrame() {
    KeyableWindow* window = customWindow_;
    // In full screen nothing happens, and the saved frames are kept as well.
    if (!window || isFullScreen()) {
        return;
    }
    UserDefaults::standard().remove(QLatin1String(ScreenManager::framesDefaultsKey));
    auto screen = screenManager_->screenUnderMouse();
    if (!screen) {
        screen = screenManager_->currentScreen();
    }
    // Leaves a margin of 50 on each side: a visible area of 1440 by 850 gives a window of 1340 by
    // 750. The fixed size is used only when no screen is found.
    const QRectF frame = screen ? screen->visibleFrame.adjusted(50, 50, -50, -50) : QRectF(0, 0, 1024, 768);
    window->setGeometry(frame.toRect());
}

void AppDelegate::updateWindowMinimumSize() {
    KeyableWindow* window = customWindow_;
    if (!window || isFullScreen()) {
        return;
    }
    // Taken before the minimum is set, because Qt may enlarge the window at that point, and the
    // position below must be worked out from the old width.
    const QRect frame = window->geometry();
    const auto screen = screenOfWindow();
    const QSizeF minimum = Configuration::shared().minimumWindowSize(
        screen ? std::optional<double>(screen->visibleFrame.width()) : std::nullopt);
    const double width = minimum.width();
    window->setMinimumSize(int(std::ceil(width)), int(std::ceil(minimum.height())));
    qCDebug(MosaroLogger::ui(), "Updated window minimum size to %f×%f", width, minimum.height());
    if (frame.width() >= width) {
        return;
    }
    // Grows the window equally on both sides. With x 800, width 600 and a minimum of 800, x
    // becomes 700. On a visible area from 0 to 1440 the right edge then limits it to 1440 - 800 =
    // 640.
    double x = frame.x() - (width - frame.width()) * 0.5;
    if (screen) {
        const QRectF& visible = screen->visibleFrame;
        x = std::min(x, visible.x() + visible.width() - width);
        x = std::max(x, visible.x()); // the left edge wins when the two cross
    }
    window->setGeometry(int(std::lround(x)), frame.y(), int(std::ceil(width)), frame.height());
}

void AppDelegate::installWindowFrameObservers(KeyableWindow* window) {
    // The old connections are removed even when window is null, so calling with null simply ends
    // frame saving.
    if (windowResizeObserver_) {
        disconnect(windowResizeObserver_);
    }
    if (windowMoveObserver_) {
        disconnect(windowMoveObserver_);
    }
    if (!window) {
        return;
    }
    QPointer<AppDelegate> self(this);
    QPointer<KeyableWindow> target(window);
    const auto save = [self, target] {
        MainQueue::async([self, target] {
            // The mode is checked when the task runs. A resize caused by switching to full screen
            // is therefore not saved, and the window-mode frame stays intact for the switch back.
            if (!self || !target || self->isFullScreen()) {
                return;
            }
            // Stored together with the screen the window is on at this moment, which may differ
            // from the one it was opened on.
            self->screenManager_->saveWindowFrame(self->screenOfWindow(), QRectF(target->geometry()));
        });
    };
    windowResizeObserver_ = connect(window, &KeyableWindow::didResize, this, save);
    windowMoveObserver_ = connect(window, &KeyableWindow::didMove, this, save);
}

void AppDelegate::applicationWillTerminate() {
    pinchGestureMonitor_->stopMonitoring(); // the helper is told to quit and ended
    // This event has no sampling rate by default, so unless one was set it reaches the installed
    // client on each quit.
    AnalyticsService::shared().captureEvent(QStringLiteral("mosaromac_app_quit"));
}

} // namespace mosaro
