// Background work stopped and waited for, as at quitting: a task running
// when its group finishes ends at its next item and the finish returns only
// after it; a task that waits for the main queue meanwhile still ends.

#include "platform/TaskGroup.h"
#include "platform/Dispatch.h"

#include <QCoreApplication>
#include <QThreadPool>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

using namespace mosaro;

namespace {

// What a long loop of items records.
struct Loop {
    std::atomic<bool> started{false};
    std::atomic<bool> ended{false};
    std::atomic<int> items{0};
};
constexpr int manyItems = 1000000;

void spinUntil(const std::atomic<bool>& flag) {
    while (!flag.load()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

TEST(TaskGroup, FinishingStopsTheRunningTaskAtItsNextItemAndWaitsForIt) {
    for (const bool hopsToMain : {false, true}) {
        SCOPED_TRACE(hopsToMain ? "each item hops to the main queue" : "items of its own");
        TaskGroup group;
        auto loop = std::make_shared<Loop>();
        group.async([loop, hopsToMain](const TaskGroup::StopFlag& stop) {
            loop->started = true;
            for (int i = 0; i < manyItems && !stop.load(); ++i) {
                if (hopsToMain) {
                    MainQueue::sync([] {});
                }
                std::this_thread::sleep_for(std::chrono::microseconds(200));
                ++loop->items;
            }
            loop->ended = true;
        });
        spinUntil(loop->started);
        EXPECT_FALSE(group.isStopping());
        group.cancelAndWait();
        EXPECT_TRUE(group.isStopping());
        EXPECT_TRUE(loop->ended) << "finish returned while the task still ran";
        EXPECT_LT(loop->items.load(), manyItems) << "the task never looked at the stop flag";
    }
}

TEST(TaskGroup, TasksHandedOverAfterFinishingNeverRun) {
    TaskGroup group;
    group.cancelAndWait();
    std::atomic<bool> ran{false};
    group.async([&ran](const TaskGroup::StopFlag&) { ran = true; });
    QThreadPool::globalInstance()->waitForDone();
    EXPECT_FALSE(ran);
}

// A task handed over before the quit but not yet started by the pool (every
// thread of it busy) does nothing once the group finishes.
TEST(TaskGroup, ATaskThePoolHadNotStartedWhenTheGroupFinishedNeverRuns) {
    struct Gate {
        std::mutex mutex;
        std::condition_variable changed;
        int busy = 0;
        bool open = false;
    };
    auto gate = std::make_shared<Gate>();
    const int threads = QThreadPool::globalInstance()->maxThreadCount();
    for (int i = 0; i < threads; ++i) {
        GlobalQueue::async([gate] {
            std::unique_lock lock(gate->mutex);
            ++gate->busy;
            gate->changed.notify_all();
            gate->changed.wait_for(lock, std::chrono::seconds(30), [&] { return gate->open; });
        });
    }
    {
        std::unique_lock lock(gate->mutex);
        ASSERT_TRUE(
            gate->changed.wait_for(lock, std::chrono::seconds(30), [&] { return gate->busy == threads; }));
    }
    TaskGroup group;
    auto ran = std::make_shared<std::atomic<bool>>(false);
    group.async([ran](const TaskGroup::StopFlag&) { *ran = true; });
    // The pool is let go from the main queue, which the finish serves while it waits.
    MainQueue::async([gate] {
        std::lock_guard lock(gate->mutex);
        gate->open = true;
        gate->changed.notify_all();
    });
    group.cancelAndWait();
    QThreadPool::globalInstance()->waitForDone();
    EXPECT_FALSE(ran->load()) << "a task queued before the finish ran after it";
}

TEST(TaskGroup, WaitingForASerialQueueLetsItsHopToTheMainQueueRun) {
    SerialQueue queue("com.mosaro.test.finish");
    auto loop = std::make_shared<Loop>();
    queue.async([loop] {
        loop->started = true;
        MainQueue::sync([] {}); // waits for the main thread, which waits for the queue
        loop->ended = true;
    });
    queue.async([loop] { ++loop->items; });
    spinUntil(loop->started);
    TaskGroup::waitForQueue(queue);
    EXPECT_TRUE(loop->ended);
    EXPECT_EQ(loop->items.load(), 1) << "a task queued before the wait had not run";
}

} // namespace
