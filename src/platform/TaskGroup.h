#pragma once

// Work on the global queue that can be told to stop and be waited for: each
// task gets the group's stop flag and looks at it between its items. Once
// cancelled, the group takes no more tasks.

#include "platform/Dispatch.h"

#include <atomic>
#include <functional>
#include <memory>

namespace mosaro {

class TaskGroup {
public:
    using StopFlag = std::atomic<bool>;
    using GroupTask = std::function<void(const StopFlag& stop)>;

    TaskGroup();
    // Raises the stop flag without waiting: a task still running ends at its
    // next item, on what it holds itself.
    ~TaskGroup();
    TaskGroup(const TaskGroup&) = delete;
    TaskGroup& operator=(const TaskGroup&) = delete;

    // Dropped once the group is cancelled.
    void async(GroupTask task, QualityOfService qos = QualityOfService::Default);
    bool isStopping() const;
    // Raises the stop flag without waiting; the group takes no more tasks.
    void cancel();
    // Raises the stop flag and waits until no task of the group runs; a
    // task the pool had not started does nothing. From the main thread, a
    // task waiting for the main queue gets its turn.
    void cancelAndWait();

    // Waits until done() holds. On the main thread the main queue's work
    // runs meanwhile, so a background task that hops there synchronously
    // can end.
    static void waitUntil(const std::function<bool()>& done);
    // Waits, as waitUntil does, until every task handed to queue so far has
    // run.
    static void waitForQueue(SerialQueue& queue);

private:
    struct State;
    std::shared_ptr<State> state_;
};

} // namespace mosaro
