/*
 * Decides for each event whether the touches form a pinch and whether the event is swallowed. The
 * tap's callbacks are static and find the object through current_, so one monitor at a time
 * receives events. A gesture opens when enough fingers are down, waits for provideAnchor with its
 * id, is classified as pinch or swipe, and once committed reports progress until a finger lifts or
 * the gesture is handed over. The closing paths copy what they report, reset the state and only
 * then call back. After yielding to a swipe, touch events pass through until the fingers lift or a
 * long pause comes.
 */
#include "pinch_helper/TrackpadMonitor.h"

#include "pinch_helper/PinchLog.h"
#include "platform/gesture/GestureTap.h"
#include "platform/gesture/ShowDesktop.h"

#include <cmath>
#include <cstdio>

namespace mosaro {

TrackpadMonitor* TrackpadMonitor::current_ = nullptr;

TrackpadMonitor::TrackpadMonitor(GestureTap& tap, ShowDesktop& desktop, const PinchClock& clock,
                                 PinchTimers& timers)
    : tap_(tap), desktop_(desktop), clock_(clock), timers_(timers) {}

TrackpadMonitor::~TrackpadMonitor() {
    // The tap outlives us: make sure it can no longer reach this monitor.
    if (current_ == this) {
        current_ = nullptr;
    }
    if (tapInstalled_) {
        tap_.remove();
    }
}

// On a stopped monitor the new count takes effect at the next start.
void TrackpadMonitor::setFingerCount(int count) {
    fingerCount_ = count;
    if (running_) {
        stop();
        start();
    }
}

void TrackpadMonitor::start() {
    if (running_) {
        return;
    }
    running_ = true;
    installTap();
}

// Drops a gesture in progress without calling onRelease or onGestureCancel. It also starts the
// cool-down, so after a restart no gesture opens for 0.3 s.
void TrackpadMonitor::stop() {
    if (!running_) {
        return;
    }
    running_ = false;
    removeTap();
    resetState(true);
}

// Unlike stop and start, this leaves the gesture state as it is.
void TrackpadMonitor::reinstallTap() {
    if (!running_) {
        return;
    }
    removeTap();
    installTap();
}

void TrackpadMonitor::installTap() {
    // Set before the install, so that an event delivered at once already finds its monitor.
    current_ = this;
    // Four fingers ask for a tap that may swallow events; other counts only listen.
    const bool installed =
        tap_.install(fingerCount_ == 4, &TrackpadMonitor::tapCallback, &TrackpadMonitor::tapLost);
    if (installed) {
        tapInstalled_ = true;
        permissionTimer_.reset();
        if (onTapInstalled) {
            onTapInstalled();
        }
        return;
    }
    qCDebug(pinchLog(), "[Pinch] no readable touchpad; retrying every second");
    if (!permissionTimer_) {
        permissionTimer_ = timers_.repeat(retryInterval, [this] { retryTick(); });
    }
    if (onTapFailed) {
        onTapFailed();
    }
}

void TrackpadMonitor::removeTap() {
    if (tapInstalled_) {
        tap_.remove();
        tapInstalled_ = false;
    }
    if (current_ == this) {
        current_ = nullptr;
    }
    permissionTimer_.reset();
}

void TrackpadMonitor::retryTick() {
    // Silent until a touchpad can be read; then one attempt, which reports.
    if (!tap_.isAvailable()) {
        return;
    }
    // This destroys the timer whose tick is running, which PinchTimer allows. If the attempt
    // fails, installTap creates a new timer and calls onTapFailed again.
    permissionTimer_.reset();
    installTap();
}

bool TrackpadMonitor::tapCallback(const GestureEvent& event) {
    TrackpadMonitor* monitor = current_;
    if (!monitor) {
        return false;
    }
    return monitor->handleCGEvent(event);
}

void TrackpadMonitor::tapLost() {
    TrackpadMonitor* monitor = current_;
    if (!monitor) {
        return;
    }
    qCInfo(pinchLog(), "[Pinch] touchpad lost; installing the tap again");
    // Not from inside the tap's own delivery: queue the re-install.
    monitor->timers_.post([] {
        // The task captures nothing and looks the monitor up again, because it may have been
        // stopped or destroyed while the task was queued.
        TrackpadMonitor* again = current_;
        if (again && again->running_) {
            again->removeTap();
            again->installTap();
        }
    });
}

bool TrackpadMonitor::isDesktopActive() const {
    return desktop_.isActive();
}

void TrackpadMonitor::setDesktopShown(bool show) {
    desktop_.set(show);
}

// Takes one answer per gesture, and only for the current id: if gesture 7 was cancelled and 8 is
// waiting, a late answer for 7 is dropped. lastProgress_ is set as well, so a lift before the
// first progress releases at the anchor.
void TrackpadMonitor::provideAnchor(std::uint64_t id, double progress) {
    if (!gestureActive_ || !pendingAnchor_ || id != gestureID_) {
        return;
    }
    anchorProgress_ = progress;
    lastProgress_ = progress;
    pendingAnchor_ = false;
}

void TrackpadMonitor::resetState(bool markRelease) {
    resetState(markRelease, clock_.now());
}

// gestureID_ stays, so a late answer cannot match the next gesture. The yielding state and the
// time limits for swallowing also survive.
void TrackpadMonitor::resetState(bool markRelease, double now) {
    gestureActive_ = false;
    pendingAnchor_ = false;
    committed_ = false;
    desktopActiveAtAnchor_ = false;
    anchorSpread_ = 0;
    lastProgress_ = 0;
    anchorProgress_ = 0;
    anchorPositions_.clear();
    if (markRelease) {
        lastReleaseTime_ = now;
    }
}

void TrackpadMonitor::abandonGesture(double now) {
    ignoringUntilLift_ = true;
    lastIgnoredEventTime_ = now;
    // Closes the recent-fingers window, or the following events would still be swallowed for up to
    // 0.5 s.
    lastEnoughFingersTime_ = 0;
    if (!gestureActive_) {
        return;
    }
    // Copied before the reset clears them. The release reports the anchor, not the last progress:
    // a closed grid drawn to 0.4 goes back to 0.
    const bool wasWaiting = pendingAnchor_;
    const double anchor = anchorProgress_;
    // No cool-down after yielding: the fingers have to lift instead.
    resetState(false, now);
    if (wasWaiting) {
        if (onGestureCancel) {
            onGestureCancel();
        }
    } else if (onRelease) {
        onRelease(anchor);
    }
}

bool TrackpadMonitor::handleCGEvent(const GestureEvent& event) {
    const double now = clock_.now();

    // Judged ahead of the yielding check, since handleDockSwipe has its own rules for that state.
    if (event.type == GestureEvent::dockSwipeEventType && event.hidType == dockSwipeHidType) {
        return handleDockSwipe(event.swipeMotion, now);
    }

    if (ignoringUntilLift_) {
        // Measured from the previous ignored event, not from the yield, so a long swipe with
        // steady events stays ignored.
        const double gap = now - lastIgnoredEventTime_;
        lastIgnoredEventTime_ = now;
        if (event.touches) {
            bool touching = false;
            bool ended = false;
            for (const Touch& touch : *event.touches) {
                touching = touching || touch.isTouching();
                ended = ended || touch.phase == TouchPhase::Ended;
            }
            // A lift needs an ended touch and no finger left on the pad; resting fingers count as
            // touching here. An empty touch list alone does not end the yield.
            if (!touching && ended) {
                ignoringUntilLift_ = false;
                return false;
            }
        }
        if (gap <= yieldGap) {
            return false;
        }
        // A long pause: the yielded gesture is over; judge this event afresh.
        ignoringUntilLift_ = false;
    }

    // The answer when touches decide nothing: swallow during a gesture and for 0.5 s after enough
    // fingers were last seen.
    const auto defaultAnswer = [&] {
        return gestureActive_ || now - lastEnoughFingersTime_ < recentFingersWindow;
    };
    if (!event.touches) {
        return defaultAnswer();
    }

    std::vector<Touch> active;
    std::size_t ended = 0;
    for (const Touch& touch : *event.touches) {
        if (touch.isTouching() && !touch.resting) {
            active.push_back(touch);
        }
        if (touch.phase == TouchPhase::Ended) {
            ++ended;
        }
    }
    const std::size_t n = active.size();
    // A negative count would wrap to a huge unsigned number. Four also accepts five or more
    // fingers; other counts must match exactly.
    const auto count = static_cast<std::size_t>(fingerCount_ < 0 ? 0 : fingerCount_);
    // No finger on the pad is never a gesture, whatever the configured count.
    const bool enoughFingers = n > 0 && fingerCount_ > 0 && (n == count || (fingerCount_ == 4 && n >= 5));

    if (enoughFingers) {
        lastEnoughFingersTime_ = now;
        // One lifted finger ends the gesture even if enough remain, as when five fingers become
        // four.
        if (ended == 0) {
            return handleEnoughFingers(active, now);
        }
        return handleTouchEnded(n, now, defaultAnswer());
    }
    if (ended == 0) {
        if (n == 0) {
            return defaultAnswer();
        }
        // Fewer or more fingers for a moment: a gesture in progress goes on.
        return gestureActive_;
    }
    return handleTouchEnded(n, now, defaultAnswer());
}

bool TrackpadMonitor::handleDockSwipe(std::int64_t motion, double now) {
    if (motion == dockSwipeHorizontal || motion == dockSwipeVertical) {
        // The swipe is kept from the system while the anchor is awaited, while the grid was open
        // at the start, or when it is vertical during a committed pinch. A horizontal one during a
        // pinch from a closed grid still makes the gesture yield.
        if (gestureActive_ &&
            ((motion == dockSwipeVertical && committed_) || pendingAnchor_ || anchorProgress_ > 0)) {
            return true;
        }
        if (shownGestureTailUntil_ > now) {
            return true;
        }
        // Already yielding, so there is nothing to abandon or log again.
        if (ignoringUntilLift_) {
            return false;
        }
        qCInfo(pinchLog(), "[Pinch] system dock swipe (motion %lld) — yielding gesture",
               static_cast<long long>(motion));
        abandonGesture(now);
        return false;
    }
    if (motion == dockSwipePinch) {
        // With four fingers the system's own pinch would compete with ours, so it is swallowed.
        return fingerCount_ == 4;
    }
    return false;
}

bool TrackpadMonitor::handleEnoughFingers(const std::vector<Touch>& active, double now) {
    if (!gestureActive_) {
        // Fingers still down just after a release open no new gesture, but their events stay
        // swallowed.
        if (now - lastReleaseTime_ < postReleaseCooldown) {
            return true;
        }
        anchorSpread_ = meanPairwiseDistance(active);
        anchorPositions_ = positions(active);
        committed_ = false;
        gestureActive_ = true;
        desktopActiveAtAnchor_ = isDesktopActive();
        ++gestureID_;
        // Set before the callback, so that an answer given from inside onGestureStart is accepted.
        pendingAnchor_ = true;
        if (onGestureStart) {
            onGestureStart(gestureID_);
        }
        return true;
    }
    // Movement during the wait is not lost: spread is measured from the start of the gesture and
    // shows in the first progress.
    if (pendingAnchor_) {
        return true;
    }

    const double spreadChange = meanPairwiseDistance(active) - anchorSpread_;
    if (!committed_) {
        switch (classify(active)) {
        case Classification::undecided:
            return true;
        case Classification::swipe:
            // On an open grid a swipe does not yield. The gesture stays uncommitted, and a later
            // frame can still make it a pinch.
            if (anchorProgress_ > 0) {
                return true;
            }
            abandonGesture(now);
            return false;
        case Classification::pinch:
            committed_ = true;
            break;
        }
    }

    // Four fingers spreading from a hidden grid: hand over to show-desktop.
    if (fingerCount_ == 4 && anchorProgress_ == 0) {
        // The desktop was already showing: report no progress and let handleTouchEnded hide it on
        // the lift.
        if (desktopActiveAtAnchor_) {
            return true;
        }
        if (spreadChange > showDesktopThreshold) {
            // Read before resetState zeroes it. The reset also starts the cool-down, so the
            // fingers still down do not open a new gesture at once.
            const double progress = lastProgress_;
            resetState(true, now);
            setDesktopShown(true);
            if (onRelease) {
                onRelease(progress);
            }
            return true;
        }
    }

    // Drawing the fingers together opens, spreading closes. From anchor 0, a spread going from
    // 0.30 to 0.24 gives 0 + 0.06 / 0.15 = 0.4; from anchor 1, spreading by 0.03 gives 0.8. An
    // anchor above 1 counts as 1, or the first part of the spread would change nothing.
    const double base = anchorProgress_ >= 1.0 ? 1.0 : anchorProgress_;
    double progress = base - spreadChange / gestureRange;
    if (progress <= 0) {
        progress = 0;
    } else if (progress > 1) {
        progress = 1;
    }
    lastProgress_ = progress;
    if (onProgress) {
        onProgress(progress);
    }
    return true;
}

bool TrackpadMonitor::handleTouchEnded(std::size_t n, double now, bool defaultAnswer) {
    // This comes before the reset below, which clears gestureActive_ and anchorProgress_.
    if (n == 0) {
        shownGestureTailUntil_ = 0;
    } else if (gestureActive_ && anchorProgress_ > 0) {
        // Fingers still down after a gesture on an open grid: keep the Dock's
        // swipes away from them for a moment.
        shownGestureTailUntil_ = now + shownGestureTail;
    }
    if (!gestureActive_) {
        return defaultAnswer;
    }
    // Without an anchor there is no progress to release, so the gesture is cancelled.
    if (pendingAnchor_) {
        resetState(true, now);
        if (onGestureCancel) {
            onGestureCancel();
        }
        return true;
    }
    // Asks again whether the desktop is showing, as it may have been left since the gesture began.
    // The pinch need not have been committed.
    if (fingerCount_ == 4 && desktopActiveAtAnchor_ && anchorProgress_ == 0 && isDesktopActive()) {
        setDesktopShown(false);
    }
    const double progress = lastProgress_;
    resetState(true, now);
    if (onRelease) {
        onRelease(progress);
    }
    return true;
}

TrackpadMonitor::Classification TrackpadMonitor::classify(const std::vector<Touch>& active) const {
    return classify(anchorPositions_, active).classification;
}

// Compares the same fingers at the start and now, matched by identity, so that a finger added or
// lifted does not look like movement. With fewer than two matches the verdict stays undecided.
TrackpadMonitor::Verdict TrackpadMonitor::classify(const PositionMap& anchorPositions,
                                                   const std::vector<Touch>& active) {
    Verdict verdict;
    std::vector<TouchPoint> anchors;
    std::vector<TouchPoint> currents;
    for (const Touch& touch : active) {
        if (!touch.identity) {
            continue;
        }
        const auto found = anchorPositions.find(*touch.identity);
        if (found == anchorPositions.end()) {
            continue; // a finger added after the start
        }
        anchors.push_back(found->second);
        currents.push_back(touch.position);
    }
    const std::size_t m = anchors.size();
    verdict.pairs = m;
    if (m < 2) {
        return verdict;
    }
    const double spread = meanPairwiseDistance(currents) - meanPairwiseDistance(anchors);
    double sumX = 0;
    double sumY = 0;
    double sumLengths = 0;
    for (std::size_t i = 0; i < m; ++i) {
        const double dx = currents[i].x - anchors[i].x;
        const double dy = currents[i].y - anchors[i].y;
        sumX += dx;
        sumY += dy;
        sumLengths += std::hypot(dx, dy);
    }
    const double count = static_cast<double>(m);
    // The length of the average movement. Coherence divides it by the average length of the
    // movements: 1 when all fingers go the same way, 0 when they cancel out. Four fingers each
    // moving 0.05 to the right give travel 0.05, coherence 1 and spread 0, a swipe.
    const double travel = std::hypot(sumX / count, sumY / count);
    const double meanLength = sumLengths / count;
    const double coherence = meanLength > 0 ? travel / meanLength : 0;
    verdict.travel = travel;
    verdict.coherence = coherence;
    verdict.spreadChange = spread;

    const double absSpread = std::fabs(spread);
    // The order matters: a large spread change is a pinch however far the hand travels. Two
    // fingers closing by 0.025 each change the spread by 0.05 and commit here. Between the rules
    // the verdict stays undecided: travel 0.05 with spread 0.02 is too much spread for a swipe,
    // yet below the 0.6 * 0.05 = 0.03 a pinch needs.
    if (absSpread >= forceCommitSpreadDelta) {
        verdict.classification = Classification::pinch;
    } else if (travel >= swipeTranslation && coherence >= swipeCoherence && absSpread < commitSpreadDelta) {
        char message[160];
        std::snprintf(message, sizeof message,
                      "[Pinch] swipe: fingers=%ld travel=%.*f coherence=%.*f spread=%.*f — yielding gesture",
                      static_cast<long>(m), 3, travel, 2, coherence, 3, spread);
        qCInfo(pinchLog(), "%s", message);
        verdict.classification = Classification::swipe;
    } else if (absSpread >= commitSpreadDelta && absSpread >= pinchSpreadToTravel * travel) {
        verdict.classification = Classification::pinch;
    }
    return verdict;
}

// Averages over n * (n - 1) / 2 pairs, six for four fingers, so the result does not grow with the
// number of fingers. Fewer than two points give 0, which avoids dividing by zero.
double TrackpadMonitor::meanPairwiseDistance(const std::vector<TouchPoint>& points) {
    const std::size_t n = points.size();
    if (n < 2) {
        return 0;
    }
    double sum = 0;
    for (std::size_t i = 0; i < n; ++i) {
        for (std::size_t j = i + 1; j < n; ++j) {
            sum += std::hypot(points[i].x - points[j].x, points[i].y - points[j].y);
        }
    }
    return sum / (static_cast<double>(n) * static_cast<double>(n - 1) / 2.0);
}

double TrackpadMonitor::meanPairwiseDistance(const std::vector<Touch>& touches) {
    std::vector<TouchPoint> points;
    points.reserve(touches.size());
    for (const Touch& touch : touches) {
        points.push_back(touch.position);
    }
    return meanPairwiseDistance(points);
}

// Touches without an identity are left out, as classify could not match them later. If an identity
// occurs twice, the last position stays.
TrackpadMonitor::PositionMap TrackpadMonitor::positions(const std::vector<Touch>& touches) {
    PositionMap map;
    for (const Touch& touch : touches) {
        if (touch.identity) {
            map[*touch.identity] = touch.position;
        }
    }
    return map;
}

} // namespace mosaro
