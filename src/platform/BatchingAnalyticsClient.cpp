/*
 * Queues analytics events and posts them as JSON batches. capture() may fill the queue from any
 * thread under mutex_; a full batch is flushed on the main queue at once, a smaller one after
 * flushDelay. flush() empties the queue, splits it into requests and counts them in inFlight_, and
 * batchFinished reports each one's end. flushAndWait() uses that count and signal to wait. If the
 * constructor does not accept the settings, the client stays off and capture() drops events.
 */
#include "platform/BatchingAnalyticsClient.h"

#include "platform/BoundedHttpExchange.h"
#include "platform/ServiceAddress.h"
#include "platform/UserDefaults.h"
#include "settings/MosaroLogger.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkRequest>
#include <QPointer>
#include <QTimer>
#include <QUuid>

#ifndef MOSARO_ANALYTICS_PROJECT_KEY
#define MOSARO_ANALYTICS_PROJECT_KEY ""
#endif
#ifndef MOSARO_ANALYTICS_HOST
#define MOSARO_ANALYTICS_HOST ""
#endif

namespace mosaro {

// A string in the defaults wins over the one compiled in. Trimming makes a value of nothing but
// spaces count as not set.
BatchingAnalyticsClient::Settings BatchingAnalyticsClient::settingsFrom(const UserDefaults& defaults) {
    Settings settings;
    settings.projectKey = defaults.string(QLatin1String(projectKeyDefaultsKey))
                              .value_or(QStringLiteral(MOSARO_ANALYTICS_PROJECT_KEY))
                              .trimmed();
    settings.host = defaults.string(QLatin1String(hostDefaultsKey))
                        .value_or(QStringLiteral(MOSARO_ANALYTICS_HOST))
                        .trimmed();
    return settings;
}

// Takes a full URL, not a bare name: without a scheme, the text parses as a path with an empty
// host and is refused. A path is allowed, since the constructor builds the endpoint on it.
std::optional<QUrl> BatchingAnalyticsClient::acceptedHost(const QString& host) {
    const QUrl url(host, QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty() || !url.userInfo().isEmpty() || url.hasQuery() ||
        url.hasFragment()) {
        return std::nullopt;
    }
    if (ServiceAddress::isSecureOrLoopback(url)) {
        return url;
    }
    return std::nullopt;
}

BatchingAnalyticsClient::BatchingAnalyticsClient(Settings settings, QString distinctId, QObject* parent)
    : QObject(parent), projectKey_(std::move(settings.projectKey)) {
    if (projectKey_.isEmpty() || settings.host.isEmpty()) {
        qCInfo(MosaroLogger::analytics(), "Analytics off: no project key or host set");
        return;
    }
    const auto host = acceptedHost(settings.host);
    if (!host) {
        qCWarning(MosaroLogger::analytics(), "Analytics off: the host %s is not https",
                  qUtf8Printable(settings.host));
        return;
    }
    QUrl endpoint = *host;
    QString path = endpoint.path();
    // Makes the join come out right with or without a final slash: "/in" and "/in/" both give
    // "/in/batch/", and an empty path gives "/batch/".
    if (!path.endsWith(QLatin1Char('/'))) {
        path += QLatin1Char('/');
    }
    endpoint.setPath(path + QStringLiteral("batch/"));
    endpoint_ = endpoint;
    distinctId_ = std::move(distinctId);
    // An id given by the caller is used as it is and not stored. Otherwise the stored one is used,
    // or a new one is made and saved so that later runs report under the same id.
    if (distinctId_.isEmpty()) {
        UserDefaults& defaults = UserDefaults::standard();
        distinctId_ = defaults.string(QLatin1String(distinctIdDefaultsKey)).value_or(QString());
        if (distinctId_.isEmpty()) {
            distinctId_ = QUuid::createUuid().toString(QUuid::WithoutBraces);
            defaults.setObject(QLatin1String(distinctIdDefaultsKey), distinctId_);
        }
    }
    enabled_ = true;
    qCInfo(MosaroLogger::analytics(), "Analytics to %s", qUtf8Printable(endpoint_.host()));
}

BatchingAnalyticsClient::~BatchingAnalyticsClient() = default;

QJsonObject BatchingAnalyticsClient::eventJson(const QString& event, const QVariantMap& properties,
                                               const QDateTime& timestamp) const {
    QJsonObject props = QJsonObject::fromVariantMap(properties);
    // Inserted after the caller's properties, so it replaces a "distinct_id" among them.
    props.insert(QStringLiteral("distinct_id"), distinctId_);
    QJsonObject json;
    json.insert(QStringLiteral("event"), event);
    json.insert(QStringLiteral("properties"), props);
    json.insert(QStringLiteral("timestamp"), timestamp.toUTC().toString(Qt::ISODateWithMs));
    return json;
}

void BatchingAnalyticsClient::capture(const QString& event, const QVariantMap& properties) {
    if (!enabled_) {
        return;
    }
    const QJsonObject json = eventJson(event, properties, QDateTime::currentDateTimeUtc());
    bool full = false;
    {
        std::lock_guard lock(mutex_);
        // Keeps the queue bounded when events arrive faster than the main queue flushes them.
        if (queue_.size() >= std::size_t(maxQueued)) {
            queue_.erase(queue_.begin()); // the oldest goes first
        }
        queue_.push_back(json);
        full = queue_.size() >= std::size_t(batchSize);
    }
    // Must come after the lock is released, because scheduleFlush takes the same mutex.
    scheduleFlush(full);
}

std::size_t BatchingAnalyticsClient::queuedCount() const {
    std::lock_guard lock(mutex_);
    return queue_.size();
}

void BatchingAnalyticsClient::scheduleFlush(bool now) {
    // The client may be destroyed before the queued task runs; the guarded pointer is then null
    // and the task does nothing.
    QPointer<BatchingAnalyticsClient> self(this);
    // Several immediate flushes can be waiting at once. The first takes the whole queue, and the
    // later ones return if they find it empty.
    if (now) {
        MainQueue::async([self] {
            if (self) {
                self->flush();
            }
        });
        return;
    }
    {
        std::lock_guard lock(mutex_);
        // One delayed flush is enough for all events that arrive before it runs.
        if (flushScheduled_) {
            return;
        }
        flushScheduled_ = true;
    }
    MainQueue::asyncAfter(flushDelay, [self] {
        if (self) {
            self->flush();
        }
    });
}

void BatchingAnalyticsClient::flush() {
    std::vector<QJsonObject> batch;
    {
        std::lock_guard lock(mutex_);
        // Swapping keeps the lock short, so capture() is not held up while requests are built. The
        // flag is cleared under the same lock, so an event that comes after the swap schedules a
        // new flush.
        batch.swap(queue_);
        flushScheduled_ = false;
    }
    if (!enabled_ || batch.empty()) {
        return;
    }
    // With a batchSize of 20, for example, 45 events would go out as requests of 20, 20 and 5.
    for (std::size_t start = 0; start < batch.size(); start += batchSize) {
        QJsonArray events;
        const std::size_t end = std::min(batch.size(), start + batchSize);
        for (std::size_t i = start; i < end; ++i) {
            events.append(batch[i]);
        }
        QJsonObject body;
        body.insert(QStringLiteral("api_key"), projectKey_);
        body.insert(QStringLiteral("batch"), events);
        QNetworkRequest request(endpoint_);
        request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
        // Raised before the exchange starts, so the callback's decrement always has a matching
        // increment.
        ++inFlight_;
        const int count = int(events.size());
        QPointer<BatchingAnalyticsClient> self(this);
        BoundedHttpExchange::start(
            request, "POST", QJsonDocument(body).toJson(QJsonDocument::Compact),
            {maxAnswerBytes, sendDeadline}, [self, count](const BoundedHttpExchange::Result& result) {
                if (!self) {
                    return;
                }
                --self->inFlight_;
                using Outcome = BoundedHttpExchange::Result::Outcome;
                const bool hasStatus =
                    result.outcome == Outcome::answered || result.outcome == Outcome::redirected;
                // Listeners get status 0 when no HTTP answer came. A redirect keeps its status
                // and, at 300 or above, counts as a failure.
                const int status = hasStatus ? result.statusCode : 0;
                // A failure is logged and the batch is not put back in the queue.
                if (!hasStatus || status >= 300) {
                    const QString reason =
                        result.outcome == Outcome::tooLarge
                            ? QStringLiteral("the answer is larger than %1 bytes").arg(maxAnswerBytes)
                        : hasStatus ? QStringLiteral("the server answered HTTP %1").arg(status)
                                    : result.errorString;
                    qCWarning(MosaroLogger::analytics(), "Sending %d analytics events failed: %s", count,
                              qUtf8Printable(reason));
                }
                // Emitted after the count has dropped, because flushAndWait reads inFlight_ in its
                // slot to see whether this was the last one.
                emit self->batchFinished(status, count);
            });
    }
}

void BatchingAnalyticsClient::flushAndWait(int timeoutMs) {
    flush();
    // With nothing under way no batchFinished would come, and the loop would run for the whole
    // timeout.
    if (inFlight_ == 0) {
        return;
    }
    // Runs a nested event loop, so other events of this thread are handled while it waits. It ends
    // at the timeout or when no request is left, including those from earlier flushes.
    QEventLoop loop;
    QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
    // The loop is the context object, so the connection goes away with it and the captured
    // reference is not used after the return.
    connect(this, &BatchingAnalyticsClient::batchFinished, &loop, [this, &loop] {
        if (inFlight_ == 0) {
            loop.quit();
        }
    });
    loop.exec();
}

} // namespace mosaro
