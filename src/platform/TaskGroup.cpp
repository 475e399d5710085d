/*
 * Counts the tasks a group has handed to the global queue and lets callers stop them and wait for
 * the count to reach zero. Flag, mutex and count live in a State that the tasks share, so a task
 * can outlast its group.
 */
#include "platform/TaskGroup.h"

#include <chrono>
#include <mutex>
#include <thread>

namespace mosaro {

struct TaskGroup::State {
    StopFlag stop{false};
    std::mutex mutex;
    int running = 0; // handed to the pool and not yet returned
};

TaskGroup::TaskGroup() : state_(std::make_shared<State>()) {}

TaskGroup::~TaskGroup() {
    cancel();
}

void TaskGroup::async(GroupTask task, QualityOfService qos) {
    {
        // Flag and count are handled under the mutex that cancel() takes too. Once cancel()
        // returns, the count can therefore only fall.
        std::lock_guard lock(state_->mutex);
        if (state_->stop.load()) {
            return;
        }
        ++state_->running;
    }
    GlobalQueue::async(
        [state = state_, task = std::move(task)]() mutable {
            {
                // What the task holds goes before the group counts it done.
                const GroupTask run = std::move(task);
                // Catches a task that was queued before the cancel but starts after it.
                if (!state->stop.load()) {
                    run(state->stop);
                }
            }
            std::lock_guard lock(state->mutex);
            --state->running;
        },
        qos);
}

bool TaskGroup::isStopping() const {
    return state_->stop.load();
}

void TaskGroup::cancel() {
    std::lock_guard lock(state_->mutex);
    state_->stop.store(true);
}

void TaskGroup::cancelAndWait() {
    cancel();
    waitUntil([state = state_.get()] {
        std::lock_guard lock(state->mutex);
        return state->running == 0;
    });
}

void TaskGroup::waitUntil(const std::function<bool()>& done) {
    const bool onMain = Dispatch::isMainThread();
    while (!done()) {
        if (onMain) {
            MainQueue::drain();
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

void TaskGroup::waitForQueue(SerialQueue& queue) {
    // Waiting here would block the very queue that has to set the flag.
    if (queue.isCurrent()) {
        return; // what runs now is the caller itself
    }
    auto reached = std::make_shared<std::atomic<bool>>(false);
    // The queue is serial, so this marker runs after everything queued before it.
    queue.async([reached] { reached->store(true); });
    waitUntil([&reached] { return reached->load(); });
}

} // namespace mosaro
