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
        MainQueue::asyncAfter(toast.duration, [self, id = toast.id] {
            if (!self) {
                return;
            }
            std::erase_if(self->toasts_, [&](const Toast& t) { return t.id == id; });
            emit self->toastsChanged();
        });
    });
}

} // namespace mosaro
