#pragma once

// The application delegate: the only owner of the grid window. Every part of
// the program shows, hides and tests the grid through showWindow, hideWindow
// and isGridVisible, each show or hide naming its trigger. Both directions
// fade the window over 0.3 s; a generation counter lets a newer fade cancel
// the completion of an older one, so a show during a fade-out ends visible.
// It also reacts to the platform: focus loss hides the grid (unless hiding
// is prevented), another instance's request shows it, and window mode keeps
// its minimum size and saves its frame per screen.
//
// Every delay (fades, re-focus, observers, the shown event) runs on the
// dispatch clock, so tests drive it with a manual clock.

#include "model/MosaroState.h"
#include "platform/Dispatch.h"
#include "platform/Workspace.h"
#include "settings/SettingsEnums.h"
#include "shell/KeyableWindow.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantMap>
#include <QtWidgets/QWidget>

#include <functional>
#include <memory>
#include <optional>

class QPropertyAnimation;

namespace mosaro {

class AppActivation;
class HotCornerMonitor;
class HotkeyManager;
class PinchGestureMonitor;
class ScreenManager;
class ShellBridge;
class Updater;
class UpdateWindowProxy;
struct ScreenInfo;

class AppDelegate : public QObject {
    Q_OBJECT
public:
    static constexpr double fadeDuration = 0.3;
    static constexpr double shownEventDelay = 1.0;
    static constexpr double refocusDelay = 0.2;
    static constexpr double resignKeyObserverDelay = 1.0;
    static constexpr double showObserverDelay = 0.5;
    static constexpr double focusLostCheckDelay = 0.05;
    static constexpr double activationShowDelay = 0.1;
    // How long a window mode switch may take the keyboard focus away.
    static constexpr double windowModeSwitchGrace = 1.0;

    // What goes into a new window; the default is the window content of the
    // launcher (which creates the window's MosaroState).
    using ContentFactory = std::function<QWidget*(AppDelegate&)>;

    // hotkeys and screens: the managers to use; nothing takes the shared ones.
    explicit AppDelegate(HotkeyManager* hotkeys = nullptr, ScreenManager* screens = nullptr,
                         QObject* parent = nullptr);
    ~AppDelegate() override;

    // The one delegate of the process, created on first use.
    static AppDelegate& shared();
    static bool hasShared();

    // Installs this delegate as the shell bridge and the window-size hook.
    void installHooks();
    // A bridge that forwards to this delegate while it exists.
    std::shared_ptr<ShellBridge> makeBridge();

    void setContentFactory(ContentFactory factory) { contentFactory_ = std::move(factory); }

    // Fields.
    std::optional<RunningApplication> previousApp;
    std::optional<RunningApplication> lastExternalApp;
    bool shouldPreventHiding = false;
    qint64 animationGeneration() const { return animationGeneration_; }
    bool isHidingWindow() const { return isHidingWindow_; }
    // While a shown window changes its mode, the focus it loses for a moment
    // (its native window is made anew) hides nothing.
    bool isSwitchingWindowMode() const { return isSwitchingWindowMode_; }
    qint64 sessionGridShowCount() const { return sessionGridShowCount_; }
    MosaroState* appState() const { return appState_; }
    void setAppState(MosaroState* state) { appState_ = state; }
    KeyableWindow* customWindow() const { return customWindow_; }
    HotkeyManager& hotkeyManager() const { return *hotkeyManager_; }
    ScreenManager& screenManager() const { return *screenManager_; }
    HotCornerMonitor& hotCornerMonitor() const { return *hotCornerMonitor_; }
    PinchGestureMonitor& pinchGestureMonitor() const { return *pinchGestureMonitor_; }
    Updater& updaterController() const { return *updaterController_; }
    UpdateWindowProxy& updateWindowProxy() const { return *updateWindowProxy_; }

    // Showing and hiding.
    void showWindow(bool show, const QString& trigger);
    void hideWindow(const QString& trigger, bool reactivatePrevious);
    bool isGridVisible() const;
    void presentWindow(KeyableWindow* window);
    void refocusAfterPresent(KeyableWindow* window);
    void animateAlpha(KeyableWindow* window, double target, std::function<void()> completion = {});
    void trackGridShown(const QString& trigger);
    void rememberFrontmostApp();

    // Activation, focus and window mode.
    void setupObservers();
    void handleAppBecameActive();
    void observeResignKey(KeyableWindow* window);
    void hideIfFocusLost(KeyableWindow* window);
    bool handleDockClick();
    void applyWindowMode();
    void resetWindowFrame();
    void updateWindowMinimumSize();
    void installWindowFrameObservers(KeyableWindow* window);
    void applicationWillTerminate();
    void handleShowWindowRequest();

    // The ten properties of "mosaromac_grid_shown".
    static QVariantMap gridShownProperties(const QString& trigger, double memoryMegabytes,
                                           qint64 sessionShowCount, const MosaroState* state);
    static QVariantMap gridShownProperties(const QString& trigger, double memoryMegabytes,
                                           qint64 sessionShowCount, const RootPtr& root, qint64 scanCount,
                                           const MosaroState::ScannerCumulativeDiagnostics& diagnostics);
    // Megabytes rounded half away from zero to one decimal.
    static double roundedMegabytes(double megabytes);

signals:
    // The fade-in of a presentation reached alpha 1.
    void windowPresented();
    // A fade-out ended and the window was ordered out.
    void windowHidden();

private:
    struct Fade;

    bool isFullScreen() const;
    std::optional<ScreenInfo> screenOfWindow() const;
    std::optional<ScreenInfo> fullScreenTarget() const;
    void createWindow(bool show);
    void replaceWindow();
    void applyWindowModeParameters(KeyableWindow* window, bool creating);
    void setWindowMinimumSizeForScreen(KeyableWindow* window);
    void setActivationPolicyFromSettings();
    void noteFirstPresentation();

    std::shared_ptr<AppActivation> activation() const;

    qint64 animationGeneration_ = 0;
    bool isHidingWindow_ = false;
    bool isSwitchingWindowMode_ = false;
    qint64 windowModeSwitches_ = 0;
    qint64 sessionGridShowCount_ = 0;
    QPointer<MosaroState> appState_;
    HotkeyManager* hotkeyManager_;
    ScreenManager* screenManager_;
    HotCornerMonitor* hotCornerMonitor_;
    PinchGestureMonitor* pinchGestureMonitor_;
    std::unique_ptr<UpdateWindowProxy> updateWindowProxy_; // outlives the updater
    std::unique_ptr<Updater> updaterController_;
    QPointer<KeyableWindow> customWindow_;
    ContentFactory contentFactory_;
    bool observersInstalled_ = false;
    bool firstPresentationLogged_ = false;

    QMetaObject::Connection windowObserver_;
    QMetaObject::Connection windowResizeObserver_;
    QMetaObject::Connection windowMoveObserver_;
    QPointer<QPropertyAnimation> fadeAnimation_;
};

} // namespace mosaro
