#pragma once

// Time and timers of the pinch recogniser, injectable so that tests never
// wait: the clock gives seconds, the timers run repeating ticks and queue
// work for later on the main thread.

#include <functional>
#include <memory>

namespace mosaro {

class PinchClock {
public:
    virtual ~PinchClock() = default;
    // Seconds; 0 lies far in the past.
    virtual double now() const = 0;
};

// Monotonic seconds (so a change of the wall clock bends no timing rule),
// offset so that 0 is long ago even just after boot.
class SystemPinchClock : public PinchClock {
public:
    double now() const override;
};

// Time that moves only when told.
class ManualPinchClock : public PinchClock {
public:
    explicit ManualPinchClock(double start = 1000000.0) : now_(start) {}
    double now() const override { return now_; }
    void set(double seconds) { now_ = seconds; }
    void advance(double seconds) { now_ += seconds; }

private:
    double now_;
};

// A running timer; destroying it stops it (also from inside its own tick).
class PinchTimer {
public:
    virtual ~PinchTimer() = default;
};

class PinchTimers {
public:
    virtual ~PinchTimers() = default;
    // Calls tick every interval seconds until the handle is destroyed.
    virtual std::unique_ptr<PinchTimer> repeat(double interval, std::function<void()> tick) = 0;
    // Runs task on the main thread after the current work.
    virtual void post(std::function<void()> task) = 0;
};

// QTimer and queued calls on the Qt event loop of the calling thread.
class QtPinchTimers : public PinchTimers {
public:
    std::unique_ptr<PinchTimer> repeat(double interval, std::function<void()> tick) override;
    void post(std::function<void()> task) override;
};

} // namespace mosaro
