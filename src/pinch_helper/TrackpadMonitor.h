#pragma once

// The pinch helper's watcher of the trackpad: installs the gesture tap, waits
// for a readable touchpad when there is none, and recognises a pinch with the
// configured number of fingers beside the system's own swipes. It reports a
// gesture through its callbacks: its start (then it waits for the anchor, the
// grid's openness, from the application), its progress and its end.
//
// Everything runs on one thread; time comes from the injected clock and the
// retry timer from the injected timers, so tests drive it frame by frame.

#include "pinch_helper/PinchClock.h"
#include "platform/gesture/GestureEvent.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <vector>

namespace mosaro {

class GestureTap;
class ShowDesktop;

class TrackpadMonitor {
public:
    enum class Classification { pinch, swipe, undecided };
    using PositionMap = std::map<std::uint64_t, TouchPoint>;

    // The classify verdict with the numbers behind it.
    struct Verdict {
        Classification classification = Classification::undecided;
        std::size_t pairs = 0;
        double travel = 0;
        double coherence = 0;
        double spreadChange = 0;
    };

    TrackpadMonitor(GestureTap& tap, ShowDesktop& desktop, const PinchClock& clock, PinchTimers& timers);
    ~TrackpadMonitor();
    TrackpadMonitor(const TrackpadMonitor&) = delete;
    TrackpadMonitor& operator=(const TrackpadMonitor&) = delete;

    std::function<void(double)> onProgress;
    std::function<void(double)> onRelease;
    std::function<void(std::uint64_t)> onGestureStart;
    std::function<void()> onGestureCancel;
    std::function<void()> onTapInstalled;
    std::function<void()> onTapFailed;

    // Thresholds, in the unit square of normalised positions, and times in seconds.
    static constexpr double gestureRange = 0.15;
    static constexpr double showDesktopThreshold = 0.12;
    static constexpr double commitSpreadDelta = 0.015;
    static constexpr double forceCommitSpreadDelta = 0.04;
    static constexpr double swipeTranslation = 0.04;
    static constexpr double swipeCoherence = 0.8;
    static constexpr double pinchSpreadToTravel = 0.6;
    static constexpr double postReleaseCooldown = 0.3;
    static constexpr double yieldGap = 1.0;
    static constexpr double recentFingersWindow = 0.5;
    static constexpr double shownGestureTail = 1.0;
    static constexpr double retryInterval = 1.0;

    // Event fields of the Dock's swipes.
    static constexpr std::int64_t dockSwipeHidType = 23;
    static constexpr std::int64_t dockSwipeHorizontal = 1;
    static constexpr std::int64_t dockSwipeVertical = 2;
    static constexpr std::int64_t dockSwipePinch = 3;

    int fingerCount() const { return fingerCount_; }
    // Stores the count; a running monitor is stopped and started again, so the
    // tap comes back with the options of the new count.
    void setFingerCount(int count);

    void start();
    void stop();
    void reinstallTap();
    bool isRunning() const { return running_; }
    // 1 while the tap is installed, else 0.
    int deviceCount() const { return tapInstalled_ ? 1 : 0; }
    bool isDesktopActive() const;

    // One event from the tap; true swallows it.
    bool handleCGEvent(const GestureEvent& event);
    // The application's anchor answer for gesture id.
    void provideAnchor(std::uint64_t id, double progress);
    void resetState(bool markRelease);

    Classification classify(const std::vector<Touch>& active) const;
    static Verdict classify(const PositionMap& anchorPositions, const std::vector<Touch>& active);
    static double meanPairwiseDistance(const std::vector<TouchPoint>& points);
    static double meanPairwiseDistance(const std::vector<Touch>& touches);
    static PositionMap positions(const std::vector<Touch>& touches);

    // The monitor that owns the tap, if any.
    static TrackpadMonitor* current() { return current_; }

    // State, for tests and logs.
    bool gestureActive() const { return gestureActive_; }
    bool pendingAnchor() const { return pendingAnchor_; }
    bool committed() const { return committed_; }
    bool ignoringUntilLift() const { return ignoringUntilLift_; }
    bool desktopActiveAtAnchor() const { return desktopActiveAtAnchor_; }
    std::uint64_t gestureID() const { return gestureID_; }
    double anchorProgress() const { return anchorProgress_; }
    double anchorSpread() const { return anchorSpread_; }
    double lastProgress() const { return lastProgress_; }
    double lastReleaseTime() const { return lastReleaseTime_; }
    double lastEnoughFingersTime() const { return lastEnoughFingersTime_; }
    double shownGestureTailUntil() const { return shownGestureTailUntil_; }
    bool isWaitingForPermission() const { return permissionTimer_ != nullptr; }

private:
    void installTap();
    void removeTap();
    void retryTick();
    static bool tapCallback(const GestureEvent& event);
    static void tapLost();

    bool handleDockSwipe(std::int64_t motion, double now);
    bool handleEnoughFingers(const std::vector<Touch>& active, double now);
    bool handleTouchEnded(std::size_t n, double now, bool defaultAnswer);
    void resetState(bool markRelease, double now);
    void abandonGesture(double now);
    void setDesktopShown(bool show);

    GestureTap& tap_;
    ShowDesktop& desktop_;
    const PinchClock& clock_;
    PinchTimers& timers_;

    int fingerCount_ = 3;
    double anchorProgress_ = 0;
    bool tapInstalled_ = false;
    bool running_ = false;
    std::unique_ptr<PinchTimer> permissionTimer_;
    double anchorSpread_ = 0;
    double lastProgress_ = 0;
    std::uint64_t gestureID_ = 0;
    bool pendingAnchor_ = false;
    bool desktopActiveAtAnchor_ = false;
    bool gestureActive_ = false;
    double lastReleaseTime_ = 0;
    double lastEnoughFingersTime_ = 0;
    bool ignoringUntilLift_ = false;
    double shownGestureTailUntil_ = 0;
    double lastIgnoredEventTime_ = 0;
    bool committed_ = false;
    PositionMap anchorPositions_;

    static TrackpadMonitor* current_;
};

} // namespace mosaro
