#pragma once

// Turns horizontal two-finger swipes and mouse-wheel steps into two
// callbacks, onSwipeLeft and onSwipeRight, with which the pages containers
// turn pages. A trackpad swipe is accumulated over its phases and commits
// past 50 points; vertical wheel steps turn at most one page per 0.25 s. The
// handler installs no monitor of its own: its creator feeds it the
// application's scroll-wheel events (installScrollMonitor does that).

#include <QObject>

#include <functional>
#include <limits>
#include <memory>

class QWheelEvent;

namespace mosaro {

class SwipeGestureHandler : public QObject {
    Q_OBJECT
public:
    enum class Phase { none, mayBegin, began, changed, stationary, ended, cancelled };

    // What the handler reads of a scroll event. Deltas are in points for
    // precise devices and in lines for wheels, positive to the right and up.
    struct ScrollEvent {
        Phase phase = Phase::none;
        Phase momentumPhase = Phase::none;
        double scrollingDeltaX = 0;
        double scrollingDeltaY = 0;
        double timestamp = 0; // seconds
        static ScrollEvent from(const QWheelEvent& event);
    };

    static constexpr double commitThreshold = 50;
    static constexpr double progressDivisor = 100;
    static constexpr double mouseWheelNavigationInterval = 0.25;

    explicit SwipeGestureHandler(QObject* parent = nullptr);
    // Stops monitoring and drops the callbacks.
    ~SwipeGestureHandler() override;

    bool isEnabled() const { return isEnabled_; }
    // Switching off ends a tracked swipe (onSwipeEnd) and forgets the wheel's last turn.
    void setIsEnabled(bool enabled);

    void handleScrollEvent(const ScrollEvent& event);
    void handleScrollEvent(const QWheelEvent& event);
    void handleMouseWheel(double deltaX, double deltaY, double timestamp);
    void handleTrackpadPhase(const ScrollEvent& event);
    void stopMonitoring();
    void clearCallbacks();
    // The body of the installed monitor: feeds the handler and leaves the
    // event to the views (never consumes it).
    bool scrollMonitorHandler(const QWheelEvent& event);

    // An application-wide scroll-wheel monitor feeding handler; each event is
    // seen once, where it reaches its window. Destroying the object removes it.
    static std::unique_ptr<QObject> installScrollMonitor(SwipeGestureHandler& handler);

    // The installed monitor, kept here by the creator.
    std::unique_ptr<QObject> monitor;
    double accumulatedDeltaX = 0;
    bool isTracking = false;
    double lastMouseWheelNavigationTime = -std::numeric_limits<double>::infinity();

    std::function<void()> onSwipeLeft;
    std::function<void()> onSwipeRight;
    std::function<void(double)> onSwipeProgress; // travel as a fraction in [-1, 1]
    std::function<void()> onSwipeBegin;
    std::function<void()> onSwipeEnd;
    std::function<void()> onSwipeAttempted;

private:
    bool isEnabled_ = true;
};

} // namespace mosaro
