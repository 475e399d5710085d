/*
 * Turns changes of the pointer position into calls to the installed monitors. Adding a monitor
 * starts a chain of delayed main-queue blocks; each block compares positions, calls the local or
 * the global monitors on a change and schedules its successor while monitors remain. Removing the
 * last monitor breaks the chain by raising the generation number. The mutex covers only the shared
 * instance; monitors and polling state have no lock and belong to the thread that runs the main
 * queue.
 */
#include "platform/PointerMotionSource.h"

#include "platform/Dispatch.h"
#include "platform/ScreenSource.h"

#include <QGuiApplication>
#include <QPointer>

#include <mutex>
#include <vector>

namespace mosaro {
namespace {

std::mutex sharedMutex;
std::shared_ptr<PointerMotionSource>& sharedSource() {
    static std::shared_ptr<PointerMotionSource> source;
    return source;
}

} // namespace

PointerMotionSource::PointerMotionSource(bool poll) : polling_(poll) {}

PointerMotionSource::~PointerMotionSource() = default;

std::shared_ptr<PointerMotionSource> PointerMotionSource::shared() {
    std::lock_guard lock(sharedMutex);
    auto& source = sharedSource();
    // Created on first use, and again on the first call after setShared(nullptr).
    if (!source) {
        source = std::make_shared<PointerMotionSource>();
    }
    return source;
}

void PointerMotionSource::setShared(std::shared_ptr<PointerMotionSource> source) {
    std::lock_guard lock(sharedMutex);
    sharedSource() = std::move(source);
}

PointerMotionSource::Token PointerMotionSource::addGlobalMonitor(Handler handler) {
    return add(false, std::move(handler));
}

PointerMotionSource::Token PointerMotionSource::addLocalMonitor(Handler handler) {
    return add(true, std::move(handler));
}

PointerMotionSource::Token PointerMotionSource::add(bool local, Handler handler) {
    const Token token = nextToken_++;
    monitors_[token] = Monitor{local, std::move(handler)};
    schedulePoll();
    return token;
}

void PointerMotionSource::removeMonitor(Token token) {
    monitors_.erase(token);
    if (monitors_.empty()) {
        // A block scheduled under generation 0 finds 1 here and returns before touching
        // pollScheduled_, which may by then belong to a new chain started by a later add.
        ++pollGeneration_; // the pending poll does nothing
        pollScheduled_ = false;
        hasLastPosition_ = false;
    }
}

void PointerMotionSource::deliverMouseMoved(bool local) {
    // A handler may add or remove monitors.
    std::vector<Token> tokens;
    for (const auto& [token, monitor] : monitors_) {
        if (monitor.local == local) {
            tokens.push_back(token);
        }
    }
    for (const Token token : tokens) {
        // Looked up again by token, because an earlier handler may have removed this monitor.
        const auto it = monitors_.find(token);
        if (it != monitors_.end()) {
            // The copy keeps the callable alive while it runs, even when the handler removes its
            // own monitor.
            const Handler handler = it->second.handler;
            handler();
        }
    }
}

void PointerMotionSource::schedulePoll() {
    if (!polling_ || pollScheduled_ || monitors_.empty()) {
        return;
    }
    pollScheduled_ = true;
    const quint64 generation = pollGeneration_;
    QPointer<PointerMotionSource> self(this);
    MainQueue::asyncAfter(pollInterval, [self, generation] {
        if (!self || self->pollGeneration_ != generation) {
            return;
        }
        // Cleared before polling so that a handler which removes the last monitor and adds another
        // can start a new chain. The schedulePoll() below then sees the flag set and does not
        // start a second one.
        self->pollScheduled_ = false;
        self->poll();
        self->schedulePoll();
    });
}

void PointerMotionSource::poll() {
    const QPointF position = ScreenSource::shared()->mouseLocation();
    const bool moved = !hasLastPosition_ || position.x() != lastX_ || position.y() != lastY_;
    // The first sample only sets the baseline: a poll at (10, 10) is silent, and the next one at
    // (10, 12) delivers an event.
    const bool first = !hasLastPosition_;
    hasLastPosition_ = true;
    lastX_ = position.x();
    lastY_ = position.y();
    if (!moved || first) {
        return;
    }
    // Our own windows get the events while one of them has the focus.
    const auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    deliverMouseMoved(app && QGuiApplication::focusWindow() != nullptr);
}

} // namespace mosaro
