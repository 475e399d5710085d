/*
 * Changes the toast list from tasks on the main queue, so callers on other threads never touch it
 * directly. Each show() queues an insertion and a timed removal.
 */
#include "views/overlays/ToastManager.h"

#include "platform/Dispatch.h"

#include <QPointer>

#include <algorithm>

namespace mosaro {

void ToastManager::show(const Toast& toast) {
    QPointer<ToastManager> self(this);
    MainQueue::async([self, toast] {
        if (!self) {
            return;
        }
        self->toasts_.push_back(toast);
        emit self->toastsChanged();
    });
    MainQueue::asyncAfter(toast.duration, [self, toast] {
        if (self) {
            self->remove(toast.id);
        }
    });
}

void ToastManager::dismiss(const Toast& toast) {
    QPointer<ToastManager> self(this);
    MainQueue::async([self, id = toast.id] {
        if (self) {
            self->remove(id);
        }
    });
}

void ToastManager::remove(const QUuid& id) {
    // A toast dismissed early is already gone when its timer fires, so no signal follows.
    if (std::erase_if(toasts_, [&](const Toast& t) { return t.id == id; }) > 0) {
        emit toastsChanged();
    }
}

} // namespace mosaro
