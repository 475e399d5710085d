/*
 * Hands queued messages out one at a time. show() appends and processQueue() takes the first,
 * setting isProcessingQueue_; only the delayed step of dismiss() clears it and calls
 * processQueue() again. isShowing_ falls earlier, so during the pause nothing shows, yet new
 * arrivals still wait.
 */
#include "shell/MessageNotificationManager.h"

#include <QPointer>

namespace mosaro {

MessageNotificationManager::MessageNotificationManager(QObject* parent) : QObject(parent) {}

void MessageNotificationManager::show(const Message& message) {
    QPointer<MessageNotificationManager> self(this);
    MainQueue::async([self, message] {
        if (self) {
            self->messageQueue_.append(message);
            self->processQueue();
        }
    });
}

void MessageNotificationManager::processQueue() {
    if (isProcessingQueue_ || messageQueue_.isEmpty()) {
        return;
    }
    isProcessingQueue_ = true;
    currentMessage_ = messageQueue_.takeFirst();
    emit currentMessageChanged();
    isShowing_ = true;
    emit isShowingChanged(true);
}

void MessageNotificationManager::dismiss() {
    QPointer<MessageNotificationManager> self(this);
    MainQueue::async([self] {
        // A second dismissal finds isShowing_ false and stops here, so one message starts one
        // delay.
        if (!self || !self->isShowing_) {
            return;
        }
        self->isShowing_ = false;
        emit self->isShowingChanged(false);
        MainQueue::asyncAfter(nextMessageDelay, [self] {
            if (!self) {
                return;
            }
            self->currentMessage_.reset();
            self->isProcessingQueue_ = false;
            emit self->currentMessageChanged();
            self->processQueue();
        });
    });
}

} // namespace mosaro
