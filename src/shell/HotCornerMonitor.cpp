/*
 * Turns pointer motion into showing or hiding the grid. The corner choice is read from and written
 * to the user defaults; while a corner is chosen and accessibility permission is held, a global
 * and a local monitor feed each motion to one zone test. Entering the corner sets a latch and
 * queues one toggle through the shell bridge, and the latch clears once the pointer is outside the
 * exit zone or monitoring stops, so resting in the corner toggles once.
 */
#include "shell/HotCornerMonitor.h"

#include "platform/AccessibilityPermission.h"
#include "platform/Dispatch.h"
#include "platform/PointerMotionSource.h"
#include "platform/ScreenSource.h"
#include "platform/UserDefaults.h"
#include "settings/MosaroLogger.h"
#include "shell/ActivationAndWakeObservers.h"
#include "shell/ShellBridge.h"

#include <QPointer>

namespace mosaro {

// These strings are the stored form of the choice, so changing one makes a value saved earlier
// unreadable to hotCornerFromRaw.
QString rawValue(HotCorner corner) {
    switch (corner) {
    case HotCorner::topLeft:
        return QStringLiteral("Top Left");
    case HotCorner::topRight:
        return QStringLiteral("Top Right");
    case HotCorner::bottomLeft:
        return QStringLiteral("Bottom Left");
    case HotCorner::bottomRight:
        return QStringLiteral("Bottom Right");
    case HotCorner::disabled:
        break;
    }
    return QStringLiteral("Disabled");
}

// The match is exact and case-sensitive: "Top Left" gives topLeft, while "top left" gives nullopt.
std::optional<HotCorner> hotCornerFromRaw(const QString& raw) {
    for (const HotCorner corner : allHotCorners()) {
        if (rawValue(corner) == raw) {
            return corner;
        }
    }
    return std::nullopt;
}

const std::array<HotCorner, 5>& allHotCorners() {
    static const std::array<HotCorner, 5> corners{HotCorner::topLeft, HotCorner::topRight,
                                                  HotCorner::bottomLeft, HotCorner::bottomRight,
                                                  HotCorner::disabled};
    return corners;
}

// The zone is a square of side t inside the frame, with y growing downwards and all bounds
// inclusive. For a 1000 by 800 frame at the origin and t = 5, bottomRight needs x from 995 to 1000
// and y from 795 to 800. Points off the frame are rejected first, so a neighbouring screen cannot
// match.
bool hotCornerZoneContains(HotCorner corner, const QRectF& frame, const QPointF& point, double t) {
    const double minX = frame.left();
    const double maxX = frame.left() + frame.width();
    const double minY = frame.top();
    const double maxY = frame.top() + frame.height();
    const double x = point.x();
    const double y = point.y();
    if (x < minX || x > maxX || y < minY || y > maxY) {
        return false;
    }
    switch (corner) {
    case HotCorner::topLeft:
        return x <= minX + t && y <= minY + t;
    case HotCorner::topRight:
        return x >= maxX - t && y <= minY + t;
    case HotCorner::bottomLeft:
        return x <= minX + t && y >= maxY - t;
    case HotCorner::bottomRight:
        return x >= maxX - t && y >= maxY - t;
    case HotCorner::disabled:
        break;
    }
    return false;
}

HotCornerMonitor::HotCornerMonitor(std::shared_ptr<PointerMotionSource> pointer,
                                   std::shared_ptr<ScreenSource> screens, QObject* parent)
    : QObject(parent), pointer_(std::move(pointer)), screens_(std::move(screens)) {
    UserDefaults& defaults = UserDefaults::standard();
    const auto stored = defaults.string(QLatin1String(defaultsKey));
    const auto corner = stored ? hotCornerFromRaw(*stored) : std::nullopt;
    if (corner) {
        activeCorner_ = *corner;
    } else {
        // A missing or unknown stored value is overwritten, so later readers find a valid one.
        defaults.setObject(QLatin1String(defaultsKey), rawValue(HotCorner::disabled));
    }

    observeActivationAndWake(this);
}

HotCornerMonitor::~HotCornerMonitor() {
    // Removes the monitors without going through stopMonitoring, so destruction emits no
    // isMonitoringChanged.
    removeMonitors();
}

HotCornerMonitor& HotCornerMonitor::shared() {
    static auto* monitor = new HotCornerMonitor; // lives until exit
    return *monitor;
}

std::shared_ptr<PointerMotionSource> HotCornerMonitor::pointer() const {
    return pointer_ ? pointer_ : PointerMotionSource::shared();
}

std::shared_ptr<ScreenSource> HotCornerMonitor::screens() const {
    return screens_ ? screens_ : ScreenSource::shared();
}

void HotCornerMonitor::setIsMonitoring(bool monitoring) {
    if (isMonitoring_ == monitoring) {
        return;
    }
    isMonitoring_ = monitoring;
    emit isMonitoringChanged(monitoring);
}

void HotCornerMonitor::setHasAccessibilityPermission(bool granted) {
    if (hasAccessibilityPermission_ == granted) {
        return;
    }
    hasAccessibilityPermission_ = granted;
    emit hasAccessibilityPermissionChanged(granted);
}

// The choice is stored before the signal goes out, so a slot reads the new value in both places.
// Choosing the same corner again emits nothing but still renews the monitors.
void HotCornerMonitor::setCorner(HotCorner corner) {
    const bool changed = activeCorner_ != corner;
    activeCorner_ = corner;
    UserDefaults::standard().setObject(QLatin1String(defaultsKey), rawValue(corner));
    if (changed) {
        emit activeCornerChanged(corner);
    }
    if (corner == HotCorner::disabled) {
        stopMonitoring();
    } else {
        startMonitoring();
    }
}

void HotCornerMonitor::startMonitoring() {
    if (activeCorner_ == HotCorner::disabled) {
        qCInfo(MosaroLogger::general(), "Hot corner is disabled - not starting monitoring");
        return;
    }
    checkAccessibilityPermission();
    if (!hasAccessibilityPermission_) {
        qCCritical(MosaroLogger::general(), "No accessibility permission - cannot monitor hot corners");
        return;
    }
    // This also matters within a single call: when the check above sees permission newly granted,
    // it calls startMonitoring itself and has already installed a pair, which would be left behind
    // without this removal. That nested call goes no deeper, because permission then no longer
    // changes.
    stopMonitoring(); // at most one pair of monitors
    QPointer<HotCornerMonitor> self(this);
    const auto handler = [self] {
        if (self) {
            self->handleMouseMoved();
        }
    };
    // The source is kept because the ids belong to it, and pointer() may return another one by the
    // time they are removed.
    installedOn_ = pointer();
    globalEventMonitor_ = installedOn_->addGlobalMonitor(handler);
    localEventMonitor_ = installedOn_->addLocalMonitor(handler); // the event goes on unchanged
    // Counts as monitoring only when both installs gave a nonzero id; a lone id stays stored, and
    // removeMonitors can still release it.
    setIsMonitoring(globalEventMonitor_ != 0 && localEventMonitor_ != 0);
    qCInfo(MosaroLogger::general(), "Hot corner monitoring started for %s",
           qUtf8Printable(rawValue(activeCorner_)));
}

void HotCornerMonitor::removeMonitors() {
    if (installedOn_) {
        if (globalEventMonitor_) {
            installedOn_->removeMonitor(globalEventMonitor_);
        }
        if (localEventMonitor_) {
            installedOn_->removeMonitor(localEventMonitor_);
        }
    }
    globalEventMonitor_ = 0;
    localEventMonitor_ = 0;
    installedOn_.reset();
}

void HotCornerMonitor::stopMonitoring() {
    removeMonitors();
    setIsMonitoring(false);
    // Clears the latch so that the next start can trigger even if the pointer never left the
    // corner.
    isInTriggerZone_ = false;
    qCInfo(MosaroLogger::general(), "Hot corner monitoring stopped");
}

void HotCornerMonitor::checkAccessibilityPermission() {
    const bool before = hasAccessibilityPermission_;
    setHasAccessibilityPermission(AccessibilityPermission::isProcessTrusted());
    if (!before && hasAccessibilityPermission_ && activeCorner_ != HotCorner::disabled) {
        qCInfo(MosaroLogger::general(), "Accessibility permission granted - starting hot corner monitoring");
        startMonitoring();
    }
}

void HotCornerMonitor::requestAccessibilityPermission() {
    AccessibilityPermission::requestAccess();
}

void HotCornerMonitor::handleMouseMoved() {
    const auto source = screens();
    // The focused window's screen; with none of ours focused, the primary
    // screen, as the platform's main screen falls back to the menu-bar one.
    auto main = source->mainScreen();
    if (!main) {
        const auto all = source->screens();
        if (all.empty()) {
            return;
        }
        main = all.front();
    }
    const QPointF location = source->mouseLocation();
    // Two thresholds keep jitter at the border from toggling repeatedly: a latched pointer that
    // leaves the trigger zone but is still in the exit zone changes nothing, and must leave the
    // exit zone before it can trigger again.
    const bool inTrigger = hotCornerZoneContains(activeCorner_, main->frame, location, triggerThreshold);
    const bool inExit = hotCornerZoneContains(activeCorner_, main->frame, location, exitThreshold);
    if (inTrigger && !isInTriggerZone_) {
        isInTriggerZone_ = true;
        triggerHotCorner();
    } else if (!inExit) {
        isInTriggerZone_ = false;
    }
}

void HotCornerMonitor::triggerHotCorner() {
    QPointer<HotCornerMonitor> self(this);
    // The toggle runs later on the main queue, outside the pointer callback, so the grid's
    // visibility is tested at that time and the monitor may be gone by then.
    MainQueue::async([self] {
        if (self) {
            self->lastTriggerTime_ = QDateTime::currentDateTime();
            emit self->lastTriggerTimeChanged();
        }
        qCInfo(MosaroLogger::general(), "Hot corner triggered at %s",
               self ? qUtf8Printable(rawValue(self->activeCorner_)) : "unknown");
        // Tested again because a slot of the signal above may have destroyed the monitor.
        if (!self) {
            return;
        }
        const auto shell = ShellBridge::shared();
        if (shell->isGridVisible()) {
            shell->hideWindow(QStringLiteral("hot_corner"), true);
        } else {
            shell->showWindow(true, QStringLiteral("hot_corner"));
        }
    });
}

void HotCornerMonitor::handleAppBecameActive() {
    checkAccessibilityPermission();
    // The check may just have started monitoring on a new grant; this start covers permission that
    // was already known while no monitors were running.
    if (!isMonitoring_ && activeCorner_ != HotCorner::disabled) {
        startMonitoring();
    }
}

void HotCornerMonitor::handleDidWake() {
    if (isMonitoring_) {
        startMonitoring(); // fresh monitors
    }
}

} // namespace mosaro
