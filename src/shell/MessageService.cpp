/*
 * Polls the feed and announces what is new. start() runs the first fetch after a delay and its end
 * sets off the timer, whose ticks each schedule the next one and fetch again. A fetch goes from
 * fetchMessages() through finishFetch(), which logs and drops failures, to processMessages(),
 * which compares ids with the one stored in the user defaults. fetchFinished must follow every
 * fetch, even one without a valid address, because the timer waits for it.
 */
#include "shell/MessageService.h"

#include "platform/BoundedHttpExchange.h"
#include "platform/NotificationCenter.h"
#include "platform/Updater.h"
#include "platform/UserDefaults.h"
#include "settings/MosaroLogger.h"
#include "shell/MessageFeed.h"

#include <QNetworkRequest>

#include <algorithm>
#include <chrono>

#ifndef MOSARO_MESSAGE_FEED_HOST
#define MOSARO_MESSAGE_FEED_HOST ""
#endif

namespace mosaro {

// defaults is kept by reference and has to outlive the service.
MessageService::MessageService(UserDefaults& defaults, QObject* parent)
    : QObject(parent), defaults_(defaults) {}

MessageService::~MessageService() = default;

MessageService& MessageService::shared() {
    static auto* instance = new MessageService(UserDefaults::standard()); // lives until exit
    return *instance;
}

QUrl MessageService::messageURLFrom(const UserDefaults& defaults) {
    QString host = defaults.string(QLatin1String(hostDefaultsKey)).value_or(QString());
    // An empty setting counts as none and falls back to the build's host.
    if (host.isEmpty()) {
        host = QStringLiteral(MOSARO_MESSAGE_FEED_HOST);
    }
    // messagePath begins with a slash, so those at the end of the host go first; otherwise the
    // path would not match below.
    while (host.endsWith(QLatin1Char('/'))) {
        host.chop(1);
    }
    QUrl url(host + QLatin1String(messagePath), QUrl::StrictMode);
    // Comparing the whole path refuses a host setting that brings its own: one ending in "/a"
    // gives "/a" before messagePath. A query or fragment in the setting is refused too.
    if (!Updater::isAcceptableFeedURL(url) || url.path() != QLatin1String(messagePath) || url.hasQuery() ||
        url.hasFragment()) {
        return {};
    }
    return url;
}

QUrl MessageService::messageURL() const {
    return messageURLFrom(defaults_);
}

void MessageService::start() {
    QPointer<MessageService> self(this);
    MainQueue::asyncAfter(firstFetchDelay, [self] {
        if (!self) {
            return;
        }
        // The timer starts once the first fetch has ended, however it ended.
        auto once = std::make_shared<QMetaObject::Connection>();
        *once = connect(self, &MessageService::fetchFinished, self, [self, once] {
            // Disconnected at the first end, so later fetches do not come back here. The handle is
            // shared because it exists only after connect() has returned, when the lambda already
            // holds its copy.
            disconnect(*once);
            self->setupTimer();
        });
        // Called after connecting, so the end of this fetch cannot be missed. If it takes 2 s, the
        // second fetch starts about 312 s after start().
        self->fetchMessages();
    });
}

void MessageService::setupTimer() {
    // Nothing clears the flag, so a second call cannot start a second chain of ticks.
    if (timerRunning_) {
        return;
    }
    timerRunning_ = true;
    scheduleTick();
}

void MessageService::scheduleTick() {
    QPointer<MessageService> self(this);
    MainQueue::asyncAfter(pollInterval, [self] {
        if (self) {
            // A tick does not wait for a fetch still under way.
            self->scheduleTick();
            self->fetchMessages();
        }
    });
}

void MessageService::fetchMessages() {
    // Read anew for each fetch, so a changed host setting takes effect at the next tick.
    const QUrl url = messageURL();
    if (!url.isValid()) {
        qCCritical(MosaroLogger::general(), "Invalid message URL");
        // Queued, so the signal comes after this call has returned. Without it a bad address at
        // start-up would keep the timer from ever starting.
        QMetaObject::invokeMethod(this, &MessageService::fetchFinished, Qt::QueuedConnection);
        return;
    }
    // Each fetch has its own connection and no cache: the answer always comes from the host.
    const QNetworkRequest request(url);
    QPointer<MessageService> self(this);
    BoundedHttpExchange::start(request, "GET", {}, {MessageFeed::maxBodyBytes, fetchTimeout_},
                               [self](const BoundedHttpExchange::Result& result) {
                                   if (self) {
                                       self->finishFetch(result);
                                       // Sent after the result is handled, so listeners find
                                       // newMessages() and the stored id up to date.
                                       emit self->fetchFinished();
                                   }
                               });
}

void MessageService::finishFetch(const BoundedHttpExchange::Result& result) {
    using Outcome = BoundedHttpExchange::Result::Outcome;
    switch (result.outcome) {
    case Outcome::tooLarge:
        qCCritical(
            MosaroLogger::general(), "Error fetching messages: %s",
            qUtf8Printable(
                QStringLiteral("the response is larger than %1 bytes").arg(MessageFeed::maxBodyBytes)));
        return;
    case Outcome::timedOut:
        qCCritical(
            MosaroLogger::general(), "Error fetching messages: %s",
            qUtf8Printable(QStringLiteral("no complete response within %1 ms").arg(fetchTimeout_.count())));
        return;
    case Outcome::aborted:
    case Outcome::failed:
        qCCritical(MosaroLogger::general(), "Error fetching messages: %s",
                   qUtf8Printable(result.errorString));
        return;
    case Outcome::noStatus:
        qCCritical(MosaroLogger::general(), "Failed to fetch messages: invalid response type");
        return;
    case Outcome::redirected:
        qCCritical(MosaroLogger::general(), "Failed to fetch messages: HTTP %ld (redirect not followed)",
                   long(result.statusCode));
        return;
    case Outcome::answered:
        break;
    }
    // Only 200 goes on; a 204 is logged as a failure although its body is empty.
    if (result.statusCode != 200) {
        qCCritical(MosaroLogger::general(), "Failed to fetch messages: HTTP %ld", long(result.statusCode));
        return;
    }
    // Not a failure, though decode() would report an empty body as invalid JSON.
    if (result.body.isEmpty()) {
        qCInfo(MosaroLogger::general(), "No messages available");
        return;
    }
    auto decoded = MessageFeed::decode(result.body);
    if (auto* error = std::get_if<MessageFeed::DecodeError>(&decoded)) {
        qCCritical(MosaroLogger::general(), "Error fetching messages: %s",
                   qUtf8Printable(error->description));
        return;
    }
    processMessages(std::get<QList<Message>>(decoded));
}

// With 4 stored, a feed of 7, 3, 5 stores 7 and posts 7, then 5. A 6 that turns up later is not
// announced, so new messages need ids above all earlier ones.
void MessageService::processMessages(const QList<Message>& messages) {
    const qint64 lastSeen = defaults_.integer(QLatin1String(lastSeenIDKey));
    const QList<Message> selected = MessageFeed::newMessages(messages, lastSeen);
    if (selected.isEmpty()) {
        qCInfo(MosaroLogger::general(), "No new messages");
        return;
    }
    qCInfo(MosaroLogger::general(), "Found %ld new message(s)", long(selected.size()));
    // The feed need not be sorted, hence the search. The early return above guarantees an element
    // to dereference.
    const qint64 highest =
        std::max_element(selected.begin(), selected.end(), [](const Message& a, const Message& b) {
            return a.id < b.id;
        })->id;
    // Stored first: a message counts as announced once it was posted.
    defaults_.setInteger(QLatin1String(lastSeenIDKey), highest);
    // Holds the latest selection that was not empty; a fetch without news leaves it as it was.
    newMessages_ = selected;
    emit newMessagesChanged();
    // Goes through the local list, so an observer that causes newMessages_ to be replaced does not
    // disturb the loop.
    for (const Message& message : selected) {
        NotificationCenter::defaultCenter().post(QStringLiteral("ShowMessage"), QVariant::fromValue(message));
    }
}

} // namespace mosaro
