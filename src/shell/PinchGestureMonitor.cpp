/*
 * Turns the helper client's callbacks into opacity, focus and visibility of the grid window. The
 * start of a gesture answers with the current opacity, progress moves it, and the release picks 0
 * or 1, upon which finishGesture() hides the grid or completes it with a timed fade. The
 * delegate's shouldPreventHiding is set when the gesture starts and cleared when it is finished,
 * after the fade if there is one. fadeGeneration_ voids a delayed completion once another gesture
 * begins. Around this the monitor starts and stops the client by finger count and reacts to
 * activation and wake.
 */
#include "shell/PinchGestureMonitor.h"

#include "platform/AccessibilityPermission.h"
#include "platform/AppActivation.h"
#include "platform/Dispatch.h"
#include "platform/UserDefaults.h"
#include "settings/Configuration.h"
#include "settings/MosaroLogger.h"
#include "shell/ActivationAndWakeObservers.h"
#include "shell/AppDelegate.h"
#include "shell/KeyableWindow.h"

#include <QtWidgets/QWidget>

#include <QEasingCurve>
#include <QPropertyAnimation>

#include <algorithm>

namespace mosaro {
namespace {

bool isFullScreen() {
    return Configuration::shared().windowMode() == WindowMode::fullScreen;
}

// The full-screen menu-bar call with its third number.
void menuBarCall(double third) {
    // Callers pass 1.0 when a hidden grid starts to appear, and 0.005 when the progress is back at
    // 0 or the release hides the grid.
    AppActivation::shared()->setMenuBarInsetAndAlpha(0.0, 1.0, third);
}

} // namespace

const std::array<PinchFingerCount, 3>& allPinchFingerCounts() {
    static const std::array<PinchFingerCount, 3> counts{PinchFingerCount::three, PinchFingerCount::four,
                                                        PinchFingerCount::disabled};
    return counts;
}

// Compares with the known values instead of casting, so 3 gives three while 2 gives nothing rather
// than an enum value without a name.
std::optional<PinchFingerCount> pinchFingerCountFromRaw(int raw) {
    for (const PinchFingerCount count : allPinchFingerCounts()) {
        if (rawValue(count) == raw) {
            return count;
        }
    }
    return std::nullopt;
}

// The range is tested on the 64-bit number before it is narrowed to int: 4294967299 would
// otherwise turn into 3. A stored 1 or 2 passes the range but matches no count, and the monitor
// stays disabled.
PinchGestureMonitor::PinchGestureMonitor(std::unique_ptr<PinchHelperClient> client, QObject* parent)
    : QObject(parent), monitor_(client ? std::move(client) : std::make_unique<PinchHelperClient>()) {
    const qint64 stored = UserDefaults::standard().integer(QLatin1String(defaultsKey));
    if (stored >= 0 && stored <= 4) {
        if (const auto count = pinchFingerCountFromRaw(int(stored))) {
            setFingerCount(*count);
        }
    }

    observeActivationAndWake(this);
}

PinchGestureMonitor::~PinchGestureMonitor() {
    // The client calls nothing of ours on its way out.
    monitor_->onGestureStart = nullptr;
    monitor_->onProgress = nullptr;
    monitor_->onRelease = nullptr;
    stopFinishingFade();
}

// Never deleted, so the destructor does not stop its helper; stopMonitoring() has to.
PinchGestureMonitor& PinchGestureMonitor::shared() {
    static auto* monitor = new PinchGestureMonitor; // lives until exit
    return *monitor;
}

void PinchGestureMonitor::setDelegate(AppDelegate* delegate) {
    delegate_ = delegate;
}

// The QPointer clears itself when an assigned delegate is destroyed, and the shared one takes
// over. The result can be null, which the gesture methods check for.
AppDelegate* PinchGestureMonitor::delegate() const {
    if (delegate_) {
        return delegate_;
    }
    return AppDelegate::hasShared() ? &AppDelegate::shared() : nullptr;
}

void PinchGestureMonitor::setIsMonitoring(bool monitoring) {
    if (isMonitoring_ == monitoring) {
        return;
    }
    isMonitoring_ = monitoring;
    emit isMonitoringChanged(monitoring);
}

void PinchGestureMonitor::setHasAccessibilityPermission(bool granted) {
    if (hasAccessibilityPermission_ == granted) {
        return;
    }
    hasAccessibilityPermission_ = granted;
    emit hasAccessibilityPermissionChanged(granted);
}

// The new count is stored before the restart, because startMonitoring() hands fingerCount_ to the
// client. Assigning the same count emits nothing but still restarts, which also gives a client
// that had given up a fresh set of attempts.
void PinchGestureMonitor::setFingerCount(PinchFingerCount count) {
    const bool changed = fingerCount_ != count;
    fingerCount_ = count;
    if (changed) {
        emit fingerCountChanged(count);
    }
    restartMonitoring();
}

void PinchGestureMonitor::stopMonitoring() {
    monitor_->stop();
    setIsMonitoring(false);
}

// The stop is needed even for a mere change of count: a running client ignores startSupervision(),
// and the helper learns its count only at launch.
void PinchGestureMonitor::restartMonitoring() {
    stopMonitoring();
    if (fingerCount_ != PinchFingerCount::disabled) {
        startMonitoring();
    }
}

// The permission check can call back into this method when trust has just appeared. The flag is
// set by then, so the inner call does not recurse again, and the outer one finds the client
// running and keeps it.
void PinchGestureMonitor::startMonitoring() {
    if (fingerCount_ == PinchFingerCount::disabled) {
        return;
    }
    // Without the permission the helper still runs and waits for trust.
    checkAccessibilityPermission();

    QPointer<PinchGestureMonitor> self(this);
    PinchHelperClient& client = *monitor_;
    // Set before startSupervision(), which may launch the helper with it at once.
    client.fingerCount = rawValue(fingerCount_);
    client.onGestureStart = [self] { return self ? self->gestureDidStart() : 0.0; };
    client.onProgress = [self](double progress) {
        if (self) {
            self->applyGestureProgress(progress);
        }
    };
    client.onRelease = [self](double value) {
        if (self) {
            self->releaseGesture(value);
        }
    };
    client.startSupervision(); // a running client keeps its helper
    // Says that monitoring is switched on, not that the helper is ready.
    setIsMonitoring(true);
    qCInfo(MosaroLogger::general(), "Pinch gesture monitoring started (%d fingers)", rawValue(fingerCount_));
}

// Starts monitoring only on the step from not granted to granted; later checks with the permission
// still in place leave the client alone.
void PinchGestureMonitor::checkAccessibilityPermission() {
    const bool before = hasAccessibilityPermission_;
    setHasAccessibilityPermission(AccessibilityPermission::isProcessTrusted());
    if (!before && hasAccessibilityPermission_ && fingerCount_ != PinchFingerCount::disabled) {
        startMonitoring();
    }
}

void PinchGestureMonitor::requestAccessibilityPermission() {
    AccessibilityPermission::requestAccess();
}

void PinchGestureMonitor::handleAppBecameActive() {
    checkAccessibilityPermission();
}

void PinchGestureMonitor::handleDidWake() {
    if (!isMonitoring_) {
        return;
    }
    qCInfo(MosaroLogger::pinch(), "didWakeNotification: respawning pinch helper");
    monitor_->respawn();
}

// ---------------------------------------------------------------- the gesture

void PinchGestureMonitor::stopFinishingFade() {
    ++fadeGeneration_; // its completion does nothing now
    // Stopping deletes the animation, and the QPointer becomes null. The window keeps the opacity
    // reached so far, which gestureDidStart() then reports as the anchor.
    if (finishingFade_) {
        finishingFade_->stop();
    }
}

// The fade is stopped before the opacity is read, so that the anchor cannot move afterwards. A
// fade caught at 0.6 gives the anchor 0.6, which is below 1 and so needs 0.25 at release.
double PinchGestureMonitor::gestureDidStart() {
    stopFinishingFade();
    AppDelegate* shell = delegate();
    if (!shell) {
        return 0;
    }
    // Focus changes during the pinch do not hide the grid on their own.
    shell->shouldPreventHiding = true;
    KeyableWindow* window = shell->customWindow();
    return window ? window->windowOpacity() : 0.0;
}

void PinchGestureMonitor::applyGestureProgress(double progress) {
    AppDelegate* shell = delegate();
    KeyableWindow* window = shell ? shell->customWindow() : nullptr;
    if (!window) {
        return;
    }
    // The helper clamps already; an opacity outside 0...1 is never set.
    const double p = std::clamp(progress, 0.0, 1.0);
    if (p > 0.01 && !window->isVisible()) {
        // Has to come before the activation further down, which makes this application the
        // frontmost one.
        shell->rememberFrontmostApp();
        if (isFullScreen()) {
            menuBarCall(1.0);
        }
        // In front, without taking the focus from the active application.
        window->setWindowOpacity(0);
        // The attribute is changed for this one show() and then put back, so later shows behave as
        // before.
        const bool withoutActivating = window->testAttribute(Qt::WA_ShowWithoutActivating);
        window->setAttribute(Qt::WA_ShowWithoutActivating, true);
        window->show();
        window->raise();
        window->setAttribute(Qt::WA_ShowWithoutActivating, withoutActivating);
    }
    window->setWindowOpacity(p);
    // From a quarter on the grid takes the keyboard, and the application
    // comes to the front with it.
    const auto platform = AppActivation::shared();
    // At 0.2 the grid is only visible; at 0.3 it takes the focus. Once the window is key and the
    // application active, further progress skips the calls.
    if (p >= showThreshold && (!window->isKeyWindow() || !platform->isActive())) {
        window->makeKeyAndOrderFront();
        platform->activateIgnoringOtherApps();
    }
    if (p <= 0 && isFullScreen()) {
        menuBarCall(0.005);
    }
}

// From a fully shown grid, a release at 0.7 gives 0 and at 0.8 gives 1. From a hidden one, 0.3 is
// enough for 1.
double PinchGestureMonitor::releaseTarget(double anchor, double value) {
    const double threshold = anchor >= 1 ? stayVisibleThreshold : showThreshold;
    return value >= threshold ? 1.0 : 0.0;
}

void PinchGestureMonitor::releaseGesture(double value) {
    finishGesture(releaseTarget(monitor_->anchorProgress(), value));
}

void PinchGestureMonitor::finishGesture(double target) {
    AppDelegate* shell = delegate();
    KeyableWindow* window = shell ? shell->customWindow() : nullptr;
    if (!window) {
        return;
    }
    stopFinishingFade();
    // The hold on hiding ends before the shell is asked to hide. A pinch too small to have shown
    // the window leaves nothing to hide.
    if (target < 1) {
        shell->shouldPreventHiding = false;
        if (isFullScreen()) {
            menuBarCall(0.005);
        }
        if (window->isVisible()) {
            shell->hideWindow(QStringLiteral("pinch_gesture"), true);
        }
        return;
    }
    const double opacity = window->windowOpacity();
    if (!window->isVisible() || opacity < 0.99) {
        shell->trackGridShown(QStringLiteral("pinch_gesture"));
        // The rest of the shell's fade, shortened by how far the fingers got.
        const double duration = (1.0 - opacity) * fadeDuration;
        // Released at 0.5, the fade takes 0.5 * 0.3 = 0.15 s, or 150 ms. At 0.97 only 0.009 s
        // would be left, so the opacity is set directly below.
        if (duration > 0.01) {
            auto* animation = new QPropertyAnimation(window, "windowOpacity", window);
            animation->setDuration(int(duration * 1000));
            animation->setStartValue(opacity);
            animation->setEndValue(1.0);
            animation->setEasingCurve(QEasingCurve::OutCubic);
            animation->start(QAbstractAnimation::DeleteWhenStopped);
            finishingFade_ = animation;
            // Taken after stopFinishingFade() has raised it, so it matches until the next gesture
            // starts or finishes. In that case the completion leaves shouldPreventHiding to the
            // newer gesture.
            const quint64 generation = fadeGeneration_;
            const qint64 shellGeneration = shell->animationGeneration();
            QPointer<PinchGestureMonitor> self(this);
            QPointer<AppDelegate> owner(shell);
            QPointer<KeyableWindow> guard(window);
            // The animation draws the fade; the clock decides when it is over.
            MainQueue::asyncAfter(duration, [self, owner, guard, generation, shellGeneration] {
                if (!self || self->fadeGeneration_ != generation) {
                    return; // a new gesture took over
                }
                if (self->finishingFade_) {
                    self->finishingFade_->stop();
                }
                if (!owner) {
                    return;
                }
                // A fade of the shell started since then decides the opacity.
                if (guard && owner->animationGeneration() == shellGeneration) {
                    guard->setWindowOpacity(1.0);
                }
                owner->shouldPreventHiding = false;
            });
            // Returns with shouldPreventHiding still set; the completion clears it when the fade
            // is over.
            return;
        }
        window->setWindowOpacity(1.0);
    }
    shell->shouldPreventHiding = false;
}

} // namespace mosaro
