#include "platform/Dispatch.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>
#include <QThreadPool>

#include <atomic>
#include <chrono>
#include <climits>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <pthread.h>
#include <thread>

#if defined(__SANITIZE_THREAD__)
#include <sanitizer/tsan_interface.h>
#endif

namespace mosaro {
namespace {

// Under ThreadSanitizer: what one thread did before handing over at address
// happens before what another does after taking over there. Nothing
// otherwise.
void handOverAt([[maybe_unused]] void* address) {
#if defined(__SANITIZE_THREAD__)
    __tsan_release(address);
#endif
}
void takeOverAt([[maybe_unused]] void* address) {
#if defined(__SANITIZE_THREAD__)
    __tsan_acquire(address);
#endif
}

// A task handed to another thread through Qt's queues. Qt is not built with
// the thread checker, which therefore cannot see that the queue orders what
// the poster did before what the task does; the task says so itself, on its
// own address: handed over at the end of each construction (the last one is
// the copy Qt keeps), taken over where it runs and where it goes.
class HandedTask {
public:
    explicit HandedTask(Task task) : task_(std::move(task)) { handOverAt(this); }
    HandedTask(const HandedTask& other) : task_(other.task_) { handOverAt(this); }
    HandedTask(HandedTask&& other) noexcept : task_(std::move(other.task_)) { handOverAt(this); }
    HandedTask& operator=(const HandedTask&) = delete;
    HandedTask& operator=(HandedTask&&) = delete;
    ~HandedTask() { takeOverAt(this); }

    void operator()() {
        takeOverAt(this);
        if (task_) {
            task_();
        }
        handOverAt(this);
    }

private:
    Task task_;
};

} // namespace

void WorkItem::perform() {
    if (!isCancelled() && task_) {
        task_();
    }
}

// ---------------------------------------------------------------- SystemClock

struct SystemClock::Impl {
    using TimePoint = std::chrono::steady_clock::time_point;
    std::mutex mutex;
    std::condition_variable wake;
    std::multimap<TimePoint, Task> timers;
    bool stopping = false;
    std::thread thread;

    void run() {
        pthread_setname_np(pthread_self(), "mosaro.timers");
        std::unique_lock lock(mutex);
        while (!stopping) {
            if (timers.empty()) {
                wake.wait(lock);
                continue;
            }
            auto first = timers.begin();
            if (std::chrono::steady_clock::now() < first->first) {
                wake.wait_until(lock, first->first);
                continue;
            }
            Task fire = std::move(first->second);
            timers.erase(first);
            lock.unlock();
            fire();
            lock.lock();
        }
    }
};

SystemClock::SystemClock() : impl_(std::make_unique<Impl>()) {
    impl_->thread = std::thread([impl = impl_.get()] { impl->run(); });
}

SystemClock::~SystemClock() {
    {
        std::lock_guard lock(impl_->mutex);
        impl_->stopping = true;
    }
    impl_->wake.notify_all();
    impl_->thread.join();
}

Seconds SystemClock::now() const {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

void SystemClock::schedule(Seconds delay, Task fire) {
    auto due =
        std::chrono::steady_clock::now() + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                               std::chrono::duration<double>(delay > 0 ? delay : 0));
    {
        std::lock_guard lock(impl_->mutex);
        impl_->timers.emplace(due, std::move(fire));
    }
    impl_->wake.notify_all();
}

// ---------------------------------------------------------------- ManualClock

struct ManualClock::Impl {
    mutable std::mutex mutex;
    Seconds now = 0;
    std::multimap<Seconds, Task> timers; // equal keys keep insertion order
};

ManualClock::ManualClock() : impl_(std::make_unique<Impl>()) {}
ManualClock::~ManualClock() = default;

Seconds ManualClock::now() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->now;
}

void ManualClock::schedule(Seconds delay, Task fire) {
    std::lock_guard lock(impl_->mutex);
    impl_->timers.emplace(impl_->now + (delay > 0 ? delay : 0), std::move(fire));
}

void ManualClock::advance(Seconds seconds) {
    std::unique_lock lock(impl_->mutex);
    const Seconds target = impl_->now + seconds;
    while (!impl_->timers.empty() && impl_->timers.begin()->first <= target) {
        auto first = impl_->timers.begin();
        impl_->now = std::max(impl_->now, first->first);
        Task fire = std::move(first->second);
        impl_->timers.erase(first);
        lock.unlock();
        fire();
        lock.lock();
    }
    impl_->now = target;
}

std::size_t ManualClock::pendingCount() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->timers.size();
}

// ---------------------------------------------------------------- Dispatch

namespace {
std::mutex clockMutex;
std::shared_ptr<Clock>& clockSlot() {
    static std::shared_ptr<Clock> slot;
    return slot;
}
} // namespace

Clock& Dispatch::clock() {
    std::lock_guard lock(clockMutex);
    auto& slot = clockSlot();
    if (!slot) {
        slot = std::make_shared<SystemClock>();
    }
    return *slot;
}

void Dispatch::setClock(std::shared_ptr<Clock> clock) {
    std::lock_guard lock(clockMutex);
    clockSlot() = std::move(clock);
}

bool Dispatch::isMainThread() {
    auto* app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

// ---------------------------------------------------------------- MainQueue

void MainQueue::async(Task task) {
    auto* app = QCoreApplication::instance();
    if (!app) {
        return; // no event loop: the process is shutting down
    }
    QMetaObject::invokeMethod(app, HandedTask(std::move(task)), Qt::QueuedConnection);
}

void MainQueue::async(WorkItemPtr item) {
    async([item = std::move(item)] { item->perform(); });
}

void MainQueue::asyncAfter(Seconds delay, Task task) {
    Dispatch::clock().schedule(delay,
                               [task = std::move(task)]() mutable { MainQueue::async(std::move(task)); });
}

void MainQueue::asyncAfter(Seconds delay, WorkItemPtr item) {
    asyncAfter(delay, [item = std::move(item)] { item->perform(); });
}

void MainQueue::sync(const Task& task) {
    auto* app = QCoreApplication::instance();
    if (!app || Dispatch::isMainThread()) {
        task();
        return;
    }
    // What the task did is handed back here when it returns.
    int handedBack = 0;
    QMetaObject::invokeMethod(app, HandedTask([&task, &handedBack] {
                                  task();
                                  handOverAt(&handedBack);
                              }),
                              Qt::BlockingQueuedConnection);
    takeOverAt(&handedBack);
}

void MainQueue::drain() {
    if (Dispatch::isMainThread()) {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::MetaCall);
    }
}

// ---------------------------------------------------------------- GlobalQueue

void GlobalQueue::async(Task task, QualityOfService qos) {
    int priority = 0;
    switch (qos) {
    case QualityOfService::Background:
        priority = -2;
        break;
    case QualityOfService::Utility:
        priority = -1;
        break;
    case QualityOfService::Default:
        priority = 0;
        break;
    case QualityOfService::UserInitiated:
        priority = 1;
        break;
    case QualityOfService::UserInteractive:
        priority = 2;
        break;
    }
    QThreadPool::globalInstance()->start(HandedTask(std::move(task)), priority);
}

void GlobalQueue::concurrentPerform(std::size_t count, const std::function<void(std::size_t)>& work) {
    struct Shared {
        std::atomic<std::size_t> next{0};
        std::mutex mutex;
        std::condition_variable finished;
        std::size_t helpersDone = 0;
    } shared;
    const auto takeTurns = [&shared, &work, count] {
        for (std::size_t index = shared.next.fetch_add(1); index < count; index = shared.next.fetch_add(1)) {
            work(index);
        }
    };
    QThreadPool* pool = QThreadPool::globalInstance();
    const std::size_t helpers =
        count < 2 ? 0 : std::min(count - 1, std::size_t(std::max(pool->maxThreadCount() - 1, 0)));
    std::vector<std::unique_ptr<QRunnable>> started;
    handOverAt(&shared); // what the caller did before is seen by the helpers
    for (std::size_t i = 0; i < helpers; ++i) {
        started.emplace_back(QRunnable::create([&shared, takeTurns] {
            takeOverAt(&shared);
            takeTurns();
            const std::lock_guard lock(shared.mutex);
            ++shared.helpersDone;
            shared.finished.notify_all();
        }));
        started.back()->setAutoDelete(false);
        pool->start(started.back().get(), INT_MAX);
    }
    takeTurns();
    // A helper the pool has not started yet is taken back; one that started
    // is waited for (it has at most its current call left).
    std::size_t running = 0;
    for (const auto& helper : started) {
        running += pool->tryTake(helper.get()) ? 0 : 1;
    }
    std::unique_lock lock(shared.mutex);
    shared.finished.wait(lock, [&] { return shared.helpersDone == running; });
}

// ---------------------------------------------------------------- SerialQueue

struct SerialQueue::State {
    std::string label;
    std::mutex mutex;
    std::condition_variable wake;
    std::deque<Task> tasks;
    bool stopping = false;
    std::thread thread;
    std::thread::id threadId;

    bool push(Task task) {
        {
            std::lock_guard lock(mutex);
            if (stopping) {
                return false;
            }
            tasks.push_back(std::move(task));
        }
        wake.notify_one();
        return true;
    }

    void run() {
        // Thread names are limited to 15 characters; keep the end of the label.
        std::string name = label.size() > 15 ? label.substr(label.size() - 15) : label;
        pthread_setname_np(pthread_self(), name.c_str());
        std::unique_lock lock(mutex);
        for (;;) {
            wake.wait(lock, [this] { return stopping || !tasks.empty(); });
            if (tasks.empty()) {
                return; // stopping and drained
            }
            Task task = std::move(tasks.front());
            tasks.pop_front();
            lock.unlock();
            task();
            // What the task captured goes before the lock is taken again: it
            // may hold the last reference to this queue's owner.
            task = nullptr;
            lock.lock();
        }
    }
};

SerialQueue::SerialQueue(std::string label, QualityOfService /*qos*/) : state_(std::make_shared<State>()) {
    state_->label = std::move(label);
    // The thread keeps its state alive, also when the queue goes away from
    // one of its own tasks.
    state_->thread = std::thread([state = state_] { state->run(); });
    state_->threadId = state_->thread.get_id();
}

SerialQueue::~SerialQueue() {
    {
        std::lock_guard lock(state_->mutex);
        state_->stopping = true;
    }
    state_->wake.notify_all();
    if (state_->thread.get_id() == std::this_thread::get_id()) {
        state_->thread.detach(); // destroyed from one of its own tasks
    } else {
        state_->thread.join();
    }
}

const std::string& SerialQueue::label() const {
    return state_->label;
}

void SerialQueue::async(Task task) {
    state_->push(std::move(task));
}

void SerialQueue::async(WorkItemPtr item) {
    state_->push([item = std::move(item)] { item->perform(); });
}

void SerialQueue::asyncAfter(Seconds delay, Task task) {
    std::weak_ptr<State> weak = state_;
    Dispatch::clock().schedule(delay, [weak, task = std::move(task)]() mutable {
        if (auto state = weak.lock()) {
            state->push(std::move(task));
        }
    });
}

void SerialQueue::asyncAfter(Seconds delay, WorkItemPtr item) {
    asyncAfter(delay, [item = std::move(item)] { item->perform(); });
}

void SerialQueue::sync(const Task& task) {
    if (isCurrent()) {
        task();
        return;
    }
    std::mutex doneMutex;
    std::condition_variable doneWake;
    bool done = false;
    const bool queued = state_->push([&] {
        task();
        // Notified under the lock: the waiter returns, and its condition
        // variable goes, only after this task has let go of both.
        std::lock_guard lock(doneMutex);
        done = true;
        doneWake.notify_one();
    });
    if (!queued) {
        task(); // the queue is shutting down
        return;
    }
    std::unique_lock lock(doneMutex);
    doneWake.wait(lock, [&] { return done; });
}

bool SerialQueue::isCurrent() const {
    return std::this_thread::get_id() == state_->threadId;
}

} // namespace mosaro
