#pragma once

// The maker's message feed: fetched 10 s after start-up and every 300 s after
// that; each message whose id is above the highest one announced before is
// announced once with "ShowMessage" (the Message as object), after the new
// highest id is stored under "LastSeenMessageID". Every outcome is logged; a
// failed fetch changes nothing and the next tick tries again.
//
// The feed's host is a setting ("MessageFeedHost" in the user defaults, else
// the build's own), an origin such as "https://example.com"; the path is
// fixed. Only https is fetched, or http to a loopback address, and no
// redirect is followed. Certificates are verified, a fetch gives up when it
// has not ended within 10 s and a body over 1 MiB is dropped.

#include "platform/BoundedHttpExchange.h"
#include "platform/Dispatch.h"
#include "shell/Message.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QUrl>

#include <chrono>

namespace mosaro {

class UserDefaults;

class MessageService : public QObject {
    Q_OBJECT
public:
    static constexpr const char* messagePath = "/mosaro/messages-dovozi.json";
    static constexpr const char* lastSeenIDKey = "LastSeenMessageID";
    static constexpr const char* hostDefaultsKey = "MessageFeedHost";
    static constexpr Seconds firstFetchDelay = 10;
    static constexpr Seconds pollInterval = 300;
    static constexpr int timeoutMilliseconds = 10000;

    explicit MessageService(UserDefaults& defaults, QObject* parent = nullptr);
    ~MessageService() override;

    static MessageService& shared();

    // The feed's address from the host setting; invalid when the host is
    // missing or not acceptable.
    static QUrl messageURLFrom(const UserDefaults& defaults);
    QUrl messageURL() const;

    // Once, at the end of start-up: the first fetch 10 s later, then the timer.
    void start();
    void setupTimer();
    void fetchMessages();
    void processMessages(const QList<Message>& messages);

    const QList<Message>& newMessages() const { return newMessages_; }
    bool isTimerRunning() const { return timerRunning_; }
    // How long one fetch may take, from sending to the last byte.
    void setFetchTimeout(std::chrono::milliseconds timeout) { fetchTimeout_ = timeout; }

signals:
    void newMessagesChanged();
    // Every fetch ends here, whatever its outcome.
    void fetchFinished();

private:
    void scheduleTick();
    void finishFetch(const BoundedHttpExchange::Result& result);

    UserDefaults& defaults_;
    QList<Message> newMessages_;
    bool timerRunning_ = false;
    std::chrono::milliseconds fetchTimeout_{timeoutMilliseconds};
};

} // namespace mosaro
