/*
 * Sorts scroll events into trackpad gestures and wheel steps and reports both through the same
 * left and right callbacks. The monitor passes each wheel event to scrollMonitorHandler;
 * ScrollEvent::from translates it, and handleScrollEvent sends it by phase to handleTrackpadPhase
 * or handleMouseWheel, or drops it. A gesture's state lives in isTracking and accumulatedDeltaX
 * from began to ended or cancelled, while the wheel path keeps only the time of its last vertical
 * turn.
 */
#include "shell/SwipeGestureHandler.h"

#include <QCoreApplication>
#include <QPointer>
#include <QWheelEvent>
#include <QWindow>

#include <algorithm>
#include <cmath>

namespace mosaro {
namespace {

// Calls a copy, so a callback may replace or clear the handler's own.
template <typename F, typename... Args> void call(const F& callback, Args... args) {
    if (callback) {
        F copy = callback;
        copy(args...);
    }
}

bool hasGesturePhase(SwipeGestureHandler::Phase phase) {
    using P = SwipeGestureHandler::Phase;
    return phase == P::began || phase == P::changed || phase == P::ended || phase == P::cancelled;
}

// Hands every wheel event to the handler where it reaches its window, so an
// event that travels up through several widgets counts once.
class ScrollMonitor : public QObject {
public:
    explicit ScrollMonitor(SwipeGestureHandler& handler) : handler_(&handler) {
        QCoreApplication::instance()->installEventFilter(this);
    }
    ~ScrollMonitor() override {
        // The monitor can outlive the application object, in which case there is no filter left to
        // remove.
        if (auto* app = QCoreApplication::instance()) {
            app->removeEventFilter(this);
        }
    }

    bool eventFilter(QObject* watched, QEvent* event) override {
        // isWindowType is true for a QWindow and false for widgets, which picks the one delivery
        // to count. The guarded pointer covers a handler destroyed before its monitor.
        if (event->type() == QEvent::Wheel && watched->isWindowType() && handler_) {
            handler_->scrollMonitorHandler(*static_cast<QWheelEvent*>(event));
        }
        return false;
    }

private:
    QPointer<SwipeGestureHandler> handler_;
};

} // namespace

SwipeGestureHandler::ScrollEvent SwipeGestureHandler::ScrollEvent::from(const QWheelEvent& event) {
    ScrollEvent e;
    switch (event.phase()) {
    case Qt::NoScrollPhase:
        break;
    case Qt::ScrollBegin:
        e.phase = Phase::began;
        break;
    case Qt::ScrollUpdate:
        e.phase = Phase::changed;
        break;
    case Qt::ScrollEnd:
        e.phase = Phase::ended;
        break;
    // Only momentumPhase is set here, so handleScrollEvent drops the event and the glide after the
    // fingers lift turns no further page.
    case Qt::ScrollMomentum:
        e.momentumPhase = Phase::changed;
        break;
    }
    // Pixel deltas are preferred where the device gives them. Otherwise an angle of 240 becomes 2
    // lines.
    if (!event.pixelDelta().isNull()) {
        e.scrollingDeltaX = event.pixelDelta().x();
        e.scrollingDeltaY = event.pixelDelta().y();
    } else {
        // One wheel notch is 120 eighths of a degree: one line.
        e.scrollingDeltaX = event.angleDelta().x() / 120.0;
        e.scrollingDeltaY = event.angleDelta().y() / 120.0;
    }
    // Milliseconds to seconds, the unit of mouseWheelNavigationInterval.
    e.timestamp = double(event.timestamp()) / 1000.0;
    return e;
}

SwipeGestureHandler::SwipeGestureHandler(QObject* parent) : QObject(parent) {}

SwipeGestureHandler::~SwipeGestureHandler() {
    stopMonitoring();
    clearCallbacks();
}

void SwipeGestureHandler::setIsEnabled(bool enabled) {
    isEnabled_ = enabled;
    if (enabled) {
        return;
    }
    // Remembered before the reset, so that onSwipeEnd runs only for a swipe in progress and finds
    // the handler already idle.
    const bool wasTracking = isTracking;
    isTracking = false;
    accumulatedDeltaX = 0;
    lastMouseWheelNavigationTime = -std::numeric_limits<double>::infinity();
    if (wasTracking) {
        call(onSwipeEnd);
    }
}

void SwipeGestureHandler::handleScrollEvent(const QWheelEvent& event) {
    handleScrollEvent(ScrollEvent::from(event));
}

void SwipeGestureHandler::handleScrollEvent(const ScrollEvent& event) {
    if (!isEnabled_) {
        return;
    }
    if (hasGesturePhase(event.phase)) {
        // The closing event often has no movement, and 0 > 0 would fail the horizontal test; a
        // tracked swipe must still get its end, or isTracking would stay set.
        const bool endsTrackedSwipe =
            isTracking && (event.phase == Phase::ended || event.phase == Phase::cancelled);
        if (std::abs(event.scrollingDeltaX) > std::abs(event.scrollingDeltaY) || endsTrackedSwipe) {
            handleTrackpadPhase(event);
        }
        return;
    }
    if (event.momentumPhase == Phase::none) {
        handleMouseWheel(event.scrollingDeltaX, event.scrollingDeltaY, event.timestamp);
    }
}

void SwipeGestureHandler::handleTrackpadPhase(const ScrollEvent& event) {
    switch (event.phase) {
    case Phase::began:
        isTracking = true;
        accumulatedDeltaX = 0;
        call(onSwipeBegin);
        break;
    case Phase::changed:
        if (isTracking) {
            accumulatedDeltaX += event.scrollingDeltaX;
            // The total is reported, not the step: 30 points give 0.3, and anything past 100 stays
            // at 1.
            call(onSwipeProgress, std::clamp(accumulatedDeltaX / progressDivisor, -1.0, 1.0));
        }
        break;
    case Phase::ended:
        if (isTracking) {
            // Saved because the state is cleared before the callbacks run. A travel of 60 calls
            // onSwipeAttempted and then onSwipeRight, without onSwipeEnd; exactly 50 does not
            // commit and calls onSwipeEnd alone.
            const double travel = accumulatedDeltaX;
            isTracking = false;
            accumulatedDeltaX = 0;
            if (std::abs(travel) > commitThreshold) {
                call(onSwipeAttempted);
                call(travel > 0 ? onSwipeRight : onSwipeLeft);
            } else {
                call(onSwipeEnd);
            }
        }
        break;
    case Phase::cancelled:
        isTracking = false;
        accumulatedDeltaX = 0;
        call(onSwipeEnd);
        break;
    default:
        break;
    }
}

void SwipeGestureHandler::handleMouseWheel(double deltaX, double deltaY, double timestamp) {
    if (!isEnabled_) {
        return;
    }
    // Sideways steps turn a page each time; the interval below applies to vertical ones. Equal
    // deltas, zero included, do nothing.
    if (std::abs(deltaX) > std::abs(deltaY)) {
        call(deltaX > 0 ? onSwipeRight : onSwipeLeft);
        return;
    }
    if (std::abs(deltaY) > std::abs(deltaX) && deltaY != 0) {
        // After a turn at 10.0 s, a step at 10.1 is ignored and one at 10.3 turns again. Ignored
        // steps do not extend the wait, and the initial minus infinity lets the first step
        // through.
        if (timestamp - lastMouseWheelNavigationTime < mouseWheelNavigationInterval) {
            return;
        }
        lastMouseWheelNavigationTime = timestamp;
        call(deltaY > 0 ? onSwipeRight : onSwipeLeft);
    }
}

void SwipeGestureHandler::stopMonitoring() {
    monitor.reset();
}

void SwipeGestureHandler::clearCallbacks() {
    onSwipeLeft = nullptr;
    onSwipeRight = nullptr;
    onSwipeProgress = nullptr;
    onSwipeBegin = nullptr;
    onSwipeEnd = nullptr;
    onSwipeAttempted = nullptr;
}

bool SwipeGestureHandler::scrollMonitorHandler(const QWheelEvent& event) {
    handleScrollEvent(event);
    return false;
}

// The caller owns the result; kept in the handler's monitor member, it is removed by
// stopMonitoring.
std::unique_ptr<QObject> SwipeGestureHandler::installScrollMonitor(SwipeGestureHandler& handler) {
    return std::make_unique<ScrollMonitor>(handler);
}

} // namespace mosaro
