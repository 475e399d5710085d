#pragma once

// Queues in the shape the rest of the code expects: the main queue (the Qt
// event loop), labelled serial queues with one worker thread each, and the
// global queue (Qt's thread pool). Every delay goes through a Clock, which
// tests replace with a ManualClock so that nothing has to sleep.

#include <atomic>
#include <functional>
#include <memory>
#include <string>

namespace mosaro {

using Task = std::function<void()>;
using Seconds = double;

// A task that can be cancelled before it runs.
class WorkItem {
public:
    explicit WorkItem(Task task) : task_(std::move(task)) {}
    void cancel() { cancelled_.store(true); }
    bool isCancelled() const { return cancelled_.load(); }
    // Runs the task unless it was cancelled.
    void perform();

private:
    Task task_;
    std::atomic<bool> cancelled_{false};
};
using WorkItemPtr = std::shared_ptr<WorkItem>;

class Clock {
public:
    virtual ~Clock() = default;
    // Monotonic seconds.
    virtual Seconds now() const = 0;
    // Calls fire once, on any thread, when delay has passed. fire must be quick:
    // it only hands work to a queue.
    virtual void schedule(Seconds delay, Task fire) = 0;
};

// Real time: one timer thread for the whole process.
class SystemClock : public Clock {
public:
    SystemClock();
    ~SystemClock() override;
    Seconds now() const override;
    void schedule(Seconds delay, Task fire) override;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// Time that moves only when a test says so.
class ManualClock : public Clock {
public:
    ManualClock();
    ~ManualClock() override;
    Seconds now() const override;
    void schedule(Seconds delay, Task fire) override;
    // Moves time forward, firing every due timer in time order (timers due at
    // the same time fire in the order they were scheduled). Timers scheduled
    // while advancing fire too when they fall inside the step.
    void advance(Seconds seconds);
    // Number of timers not yet fired.
    std::size_t pendingCount() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

namespace Dispatch {
// The clock every asyncAfter uses. Tests install a ManualClock.
Clock& clock();
void setClock(std::shared_ptr<Clock> clock);
bool isMainThread();
} // namespace Dispatch

namespace MainQueue {
void async(Task task);
void async(WorkItemPtr item);
void asyncAfter(Seconds delay, Task task);
void asyncAfter(Seconds delay, WorkItemPtr item);
// Runs task on the main thread and waits for it; inline when already there.
void sync(const Task& task);
// Runs every task already posted to the main queue (tests and shutdown).
void drain();
} // namespace MainQueue

enum class QualityOfService { Background, Utility, Default, UserInitiated, UserInteractive };

namespace GlobalQueue {
void async(Task task, QualityOfService qos = QualityOfService::Default);
// Calls work(0) .. work(count - 1) spread over the pool's threads and the
// calling thread, and returns when every call has returned. Pool threads busy
// with other tasks are not waited for: the calling thread does what they do
// not take. work must not wait for the calling thread.
void concurrentPerform(std::size_t count, const std::function<void(std::size_t)>& work);
} // namespace GlobalQueue

// A labelled queue that runs its tasks one at a time, in order, on its own
// thread. Destroying it runs the tasks already queued, then joins the thread;
// delayed tasks that come due after that are dropped.
class SerialQueue {
public:
    explicit SerialQueue(std::string label, QualityOfService qos = QualityOfService::Default);
    ~SerialQueue();
    SerialQueue(const SerialQueue&) = delete;
    SerialQueue& operator=(const SerialQueue&) = delete;

    const std::string& label() const;
    void async(Task task);
    void async(WorkItemPtr item);
    void asyncAfter(Seconds delay, Task task);
    void asyncAfter(Seconds delay, WorkItemPtr item);
    // Runs task on the queue and waits for it; inline when called on the queue.
    void sync(const Task& task);
    bool isCurrent() const;

private:
    struct State;
    std::shared_ptr<State> state_;
};

} // namespace mosaro
