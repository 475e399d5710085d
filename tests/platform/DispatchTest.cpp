/*
 * Exercises the clock, the serial queue, the main queue and the global queue, each by what its
 * tasks leave behind in local variables. Delayed work depends on a manual clock that moves only
 * when a test advances it, so no test waits for a real delay. Work handed to the main thread needs
 * that thread to drain its queue or process events. Tasks capture locals by reference, so each
 * test makes sure they have run, or can no longer run, before those locals go.
 */
#include "platform/Dispatch.h"
#include "support/TestEnvironment.h"

#include <QCoreApplication>
#include <QThread>
#include <QThreadPool>

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

using namespace mosaro;

TEST(ManualClock, FiresDueTimersInTimeThenSchedulingOrder) {
    ManualClock clock;
    std::vector<int> fired;
    clock.schedule(2.0, [&] { fired.push_back(3); });
    clock.schedule(1.0, [&] { fired.push_back(1); });
    clock.schedule(1.0, [&] { fired.push_back(2); });
    clock.schedule(5.0, [&] { fired.push_back(4); });

    clock.advance(0.99);
    EXPECT_TRUE(fired.empty());
    // The clock reaches 2.0: the two timers due at 1.0 fire in the order they were scheduled, then
    // the one due exactly at 2.0. The one due at 5.0 stays pending.
    clock.advance(1.01);
    EXPECT_EQ(fired, (std::vector<int>{1, 2, 3}));
    EXPECT_DOUBLE_EQ(clock.now(), 2.0);
    EXPECT_EQ(clock.pendingCount(), 1u);
}

TEST(ManualClock, TimersScheduledWhileAdvancingFireWithinTheSameStep) {
    ManualClock clock;
    std::vector<double> firedAt;
    clock.schedule(1.0, [&] {
        // During a callback now() is that timer's due time, 1.0, and not the 2.0 being advanced
        // to. The nested timer is therefore due at 1.5, still inside this step.
        firedAt.push_back(clock.now());
        clock.schedule(0.5, [&] { firedAt.push_back(clock.now()); });
    });
    clock.advance(2.0);
    EXPECT_EQ(firedAt, (std::vector<double>{1.0, 1.5}));
}

TEST(SerialQueue, RunsTasksOneAtATimeInOrderOnItsOwnThread) {
    SerialQueue queue("com.mosaro.test");
    std::vector<int> order;
    std::atomic<int> running{0};
    std::atomic<bool> overlapped{false};
    std::thread::id worker;
    for (int i = 0; i < 200; ++i) {
        queue.async([&, i] {
            // fetch_add returns the count before the addition, so anything but 0 means another
            // task is between its own add and subtract.
            if (running.fetch_add(1) != 0) {
                overlapped = true;
            }
            order.push_back(i);
            worker = std::this_thread::get_id();
            running.fetch_sub(1);
        });
    }
    // Queued behind the 200 tasks, this empty one returns only after they have run. The plain
    // variables order and worker may be read from here on.
    queue.sync([] {});
    ASSERT_EQ(order.size(), 200u);
    for (int i = 0; i < 200; ++i) {
        EXPECT_EQ(order[i], i);
    }
    EXPECT_FALSE(overlapped);
    EXPECT_NE(worker, std::this_thread::get_id());
    EXPECT_EQ(queue.label(), "com.mosaro.test");
}

TEST(SerialQueue, SyncFromItsOwnTaskRunsInlineInsteadOfDeadlocking) {
    SerialQueue queue("com.mosaro.test.inline");
    bool inner = false;
    bool wasCurrent = false;
    queue.sync([&] {
        wasCurrent = queue.isCurrent();
        // Waiting in line here would never end, because the queue cannot reach a new task until
        // the current one returns.
        queue.sync([&] { inner = true; });
    });
    EXPECT_TRUE(wasCurrent);
    EXPECT_TRUE(inner);
    EXPECT_FALSE(queue.isCurrent());
}

TEST(SerialQueue, DelayedTasksWaitForTheClockAndCancelledItemsNeverRun) {
    test::ManualClockScope time;
    SerialQueue queue("com.mosaro.test.delay");
    std::atomic<int> ran{0};
    // Adds 100 rather than 1, so a cancelled item that ran anyway would show in the total.
    auto cancelled = std::make_shared<WorkItem>([&] { ran += 100; });
    queue.asyncAfter(2.0, [&] { ran += 1; });
    queue.asyncAfter(2.0, cancelled);
    cancelled->cancel();

    time.advance(1.9);
    // Advancing the clock may only hand a due task to the queue's thread; the empty sync lets that
    // thread catch up before ran is read.
    queue.sync([] {});
    EXPECT_EQ(ran.load(), 0);
    time.advance(0.2);
    queue.sync([] {});
    EXPECT_EQ(ran.load(), 1);
}

TEST(SerialQueue, DestroyingRunsQueuedTasksAndDropsLaterTimers) {
    test::ManualClockScope time;
    std::atomic<int> ran{0};
    {
        SerialQueue queue("com.mosaro.test.shutdown");
        queue.async([&] { ran += 1; });
        queue.asyncAfter(1.0, [&] { ran += 10; });
    }
    // No sync is needed before this check: the destructor itself waits for the task already
    // queued.
    EXPECT_EQ(ran.load(), 1);
    time.advance(5.0); // the queue is gone: nothing may run or crash
    EXPECT_EQ(ran.load(), 1);
}

TEST(MainQueue, AsyncAfterRunsOnTheMainThreadWhenTheClockSaysSo) {
    test::ManualClockScope time;
    std::vector<std::string> events;
    MainQueue::asyncAfter(0.3, [&] {
        EXPECT_TRUE(Dispatch::isMainThread());
        events.push_back("late");
    });
    MainQueue::async([&] { events.push_back("soon"); });
    MainQueue::drain();
    EXPECT_EQ(events, (std::vector<std::string>{"soon"}));
    time.advance(0.3);
    EXPECT_EQ(events, (std::vector<std::string>{"soon", "late"}));
}

TEST(MainQueue, SyncFromAnotherThreadRunsOnTheMainThreadAndWaits) {
    std::atomic<bool> onMain{false};
    std::atomic<bool> returned{false};
    std::thread worker([&] {
        MainQueue::sync([&] { onMain = Dispatch::isMainThread(); });
        returned = true;
    });
    // The worker's sync needs this thread to run its task, so events are processed until it
    // returns. Joining straight away would leave the two threads waiting for each other.
    while (!returned) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    worker.join();
    EXPECT_TRUE(onMain);
}

TEST(GlobalQueue, RunsOffTheMainThreadAndHandsResultsBack) {
    std::atomic<bool> offMain{false};
    std::atomic<bool> done{false};
    GlobalQueue::async(
        [&] {
            offMain = !Dispatch::isMainThread();
            // Set through the main queue, so done turns true only if the loop below processes the
            // event, and by then offMain has been written.
            MainQueue::async([&] { done = true; });
        },
        QualityOfService::Utility);
    while (!done) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    EXPECT_TRUE(offMain);
}

TEST(GlobalQueue, ConcurrentPerformCallsEachIndexOnceAndReturnsWhenAllHaveReturned) {
    // Includes no calls at all, a single one, and 500, likely more than there are threads.
    for (std::size_t count : {0u, 1u, 2u, 7u, 500u}) {
        std::vector<std::atomic<int>> calls(count);
        std::atomic<int> inside{0};
        std::atomic<bool> overlapSeenAtReturn{false};
        GlobalQueue::concurrentPerform(count, [&](std::size_t index) {
            ++inside;
            std::this_thread::yield();
            ++calls[index];
            --inside;
        });
        overlapSeenAtReturn = inside != 0;
        for (std::size_t i = 0; i < count; ++i) {
            EXPECT_EQ(calls[i].load(), 1) << "index " << i << " of " << count;
        }
        EXPECT_FALSE(overlapSeenAtReturn) << count; // no call still running
    }
}

TEST(GlobalQueue, ConcurrentPerformDoesNotWaitForAPoolBusyWithOtherWork) {
    // Every pool thread blocked by a task that ends only after the call
    // returns: the calling thread has to do all of the work itself.
    QThreadPool* pool = QThreadPool::globalInstance();
    const int threads = pool->maxThreadCount();
    std::mutex mutex;
    std::condition_variable changed;
    int blocked = 0;
    bool release = false;
    for (int i = 0; i < threads; ++i) {
        GlobalQueue::async([&] {
            std::unique_lock lock(mutex);
            ++blocked;
            changed.notify_all();
            changed.wait(lock, [&] { return release; });
            --blocked;
            changed.notify_all();
        });
    }
    {
        // Until every pool thread is held, a free one could take some of the indices and byCaller
        // would fall short of 64.
        std::unique_lock lock(mutex);
        changed.wait(lock, [&] { return blocked == threads; });
    }
    const std::thread::id caller = std::this_thread::get_id();
    std::atomic<int> byCaller{0};
    GlobalQueue::concurrentPerform(64,
                                   [&](std::size_t) { byCaller += std::this_thread::get_id() == caller; });
    EXPECT_EQ(byCaller.load(), 64);

    // The blocked tasks still use the mutex, the condition variable and the counters on this
    // stack, so the test releases them and waits for blocked to fall to 0 before it returns.
    std::unique_lock lock(mutex);
    release = true;
    changed.notify_all();
    changed.wait(lock, [&] { return blocked == 0; });
}
