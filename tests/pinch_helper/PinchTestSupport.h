#pragma once

// Fakes and touch builders for the pinch recogniser's tests.

#include "pinch_helper/PinchClock.h"
#include "platform/gesture/GestureTap.h"
#include "platform/gesture/ShowDesktop.h"

#include <cmath>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

namespace mosaro::test {

// One callback or desktop call, in the order they happened.
struct Out {
    std::string verb; // "ANCHOR", "PROGRESS", "RELEASE", "CANCEL", "READY", "TAPFAIL", "DESKTOP"
    double value = 0; // id, progress, or 1/0 for showing/hiding the desktop
};

class FakeTap : public GestureTap {
public:
    bool available = true;
    bool installSucceeds = true;
    int installs = 0;
    int removes = 0;
    bool installed = false;
    bool lastActiveFilter = false;
    Handler handler;
    LostHandler lost;

    bool isAvailable() override { return available; }
    bool install(bool activeFilter, Handler h, LostHandler l) override {
        ++installs;
        lastActiveFilter = activeFilter;
        if (!installSucceeds) {
            return false;
        }
        installed = true;
        handler = std::move(h);
        lost = std::move(l);
        return true;
    }
    void remove() override {
        ++removes;
        installed = false;
    }
    // Delivers through the installed handler, as the system would.
    bool send(const GestureEvent& event) { return handler ? handler(event) : false; }
};

class FakeDesktop : public ShowDesktop {
public:
    explicit FakeDesktop(std::vector<Out>& out) : out_(out) {}
    bool active = false;
    int queries = 0;
    bool isActive() override {
        ++queries;
        return active;
    }
    void set(bool show) override {
        out_.push_back({"DESKTOP", show ? 1.0 : 0.0});
        active = show;
    }

private:
    std::vector<Out>& out_;
};

// Timers that fire only when told.
class ManualTimers : public PinchTimers {
public:
    struct Entry {
        double interval;
        std::function<void()> tick;
        bool alive = true;
    };
    class Handle : public PinchTimer {
    public:
        explicit Handle(std::shared_ptr<Entry> entry) : entry_(std::move(entry)) {}
        ~Handle() override { entry_->alive = false; }

    private:
        std::shared_ptr<Entry> entry_;
    };

    std::unique_ptr<PinchTimer> repeat(double interval, std::function<void()> tick) override {
        auto entry = std::make_shared<Entry>(Entry{interval, std::move(tick)});
        timers_.push_back(entry);
        return std::make_unique<Handle>(entry);
    }
    void post(std::function<void()> task) override { posted_.push_back(std::move(task)); }

    // Fires every live repeating timer once.
    void fire() {
        const auto timers = timers_;
        for (const auto& entry : timers) {
            if (entry->alive) {
                const auto tick = entry->tick; // the tick may end its own timer
                tick();
            }
        }
    }
    std::size_t liveTimers() const {
        std::size_t count = 0;
        for (const auto& entry : timers_) {
            count += entry->alive ? 1 : 0;
        }
        return count;
    }
    std::size_t postedCount() const { return posted_.size(); }
    void runPosted() {
        while (!posted_.empty()) {
            auto task = std::move(posted_.front());
            posted_.pop_front();
            task();
        }
    }

private:
    std::vector<std::shared_ptr<Entry>> timers_;
    std::deque<std::function<void()>> posted_;
};

// Mean pairwise distance of n points evenly spread on a circle of radius 1.
inline double unitRingSpread(int n) {
    double sum = 0;
    int pairs = 0;
    for (int i = 0; i < n; ++i) {
        for (int j = i + 1; j < n; ++j) {
            const double a = 2 * std::numbers::pi * i / n;
            const double b = 2 * std::numbers::pi * j / n;
            sum += std::hypot(std::cos(a) - std::cos(b), std::sin(a) - std::sin(b));
            ++pairs;
        }
    }
    return pairs ? sum / pairs : 0;
}

// n fingers (ids 1...n) evenly on a circle whose mean pairwise distance is
// spread, centred at (cx, cy), all in one phase.
inline std::vector<Touch> ring(int n, double spread, TouchPhase phase = TouchPhase::Moved, double cx = 0.5,
                               double cy = 0.5) {
    const double radius = spread / unitRingSpread(n);
    std::vector<Touch> touches;
    for (int i = 0; i < n; ++i) {
        const double angle = 2 * std::numbers::pi * i / n;
        Touch touch;
        touch.identity = static_cast<std::uint64_t>(i + 1);
        touch.position = {cx + radius * std::cos(angle), cy + radius * std::sin(angle)};
        touch.phase = phase;
        touches.push_back(touch);
    }
    return touches;
}

// The same ring with its last `lifted` fingers in the phase ended.
inline std::vector<Touch> lifting(std::vector<Touch> touches, int lifted = 1) {
    for (int i = 0; i < lifted && i < static_cast<int>(touches.size()); ++i) {
        touches[touches.size() - 1 - static_cast<std::size_t>(i)].phase = TouchPhase::Ended;
    }
    return touches;
}

inline std::vector<Touch> withRestingThumb(std::vector<Touch> touches) {
    Touch thumb;
    thumb.identity = 99;
    thumb.position = {0.5, 0.95};
    thumb.phase = TouchPhase::Stationary;
    thumb.resting = true;
    touches.push_back(thumb);
    return touches;
}

inline GestureEvent touchEvent(std::vector<Touch> touches) {
    GestureEvent event;
    event.type = GestureEvent::gestureType;
    event.touches = std::move(touches);
    return event;
}

inline GestureEvent untouchedEvent() {
    GestureEvent event;
    event.type = GestureEvent::gestureType;
    return event;
}

inline GestureEvent dockSwipe(std::int64_t motion) {
    GestureEvent event;
    event.type = GestureEvent::dockSwipeEventType;
    event.hidType = 23;
    event.swipeMotion = motion;
    return event;
}

inline Touch touchAt(std::uint64_t id, double x, double y, TouchPhase phase = TouchPhase::Moved) {
    Touch touch;
    touch.identity = id;
    touch.position = {x, y};
    touch.phase = phase;
    return touch;
}

} // namespace mosaro::test
