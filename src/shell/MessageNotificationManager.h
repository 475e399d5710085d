#pragma once

// The queue of announced messages of one grid window: the first is shown at
// once, the others wait in arrival order until the one on screen is
// dismissed; the next follows half a second after a dismissal. Messages live
// only in memory, for the life of the window's content.

#include "platform/Dispatch.h"
#include "shell/Message.h"

#include <QList>
#include <QObject>

#include <optional>

namespace mosaro {

class MessageNotificationManager : public QObject {
    Q_OBJECT
public:
    static constexpr Seconds nextMessageDelay = 0.5;

    explicit MessageNotificationManager(QObject* parent = nullptr);

    // Queues a message; the work happens on a later turn of the main queue.
    void show(const Message& message);
    // Shows the next waiting message unless one is on screen or leaving.
    void processQueue();
    // Hides the message on screen and moves on 0.5 s later.
    void dismiss();

    const std::optional<Message>& currentMessage() const { return currentMessage_; }
    bool isShowing() const { return isShowing_; }
    const QList<Message>& messageQueue() const { return messageQueue_; }
    bool isProcessingQueue() const { return isProcessingQueue_; }

signals:
    // isShowing changed; entering and leaving are animated by the view.
    void isShowingChanged(bool showing);
    void currentMessageChanged();

private:
    std::optional<Message> currentMessage_;
    bool isShowing_ = false;
    QList<Message> messageQueue_;
    bool isProcessingQueue_ = false;
};

} // namespace mosaro
