#pragma once

// The product-analytics client: events are stamped with the time they were
// captured, queued, and sent in batches as JSON to the configured host
// ("<host>/batch/", one POST per batch). With no project key or no host it
// sends nothing at all. The key is a setting and is never logged. Hosts
// other than loopback must use https.

#include "platform/AnalyticsClient.h"
#include "platform/Dispatch.h"

#include <QDateTime>
#include <QJsonObject>
#include <QObject>
#include <QUrl>

#include <chrono>
#include <mutex>
#include <vector>

namespace mosaro {

class UserDefaults;

class BatchingAnalyticsClient : public QObject, public AnalyticsClient {
    Q_OBJECT
public:
    struct Settings {
        QString projectKey;
        QString host; // "https://eu.example.com"
    };

    static constexpr const char* projectKeyDefaultsKey = "AnalyticsProjectKey";
    static constexpr const char* hostDefaultsKey = "AnalyticsHost";
    static constexpr const char* distinctIdDefaultsKey = "AnalyticsDistinctID";
    static constexpr int batchSize = 20;
    static constexpr Seconds flushDelay = 30.0;
    static constexpr int maxQueued = 1000;
    // What one send may take, and the most of its answer that is read.
    static constexpr std::chrono::milliseconds sendDeadline{10000};
    static constexpr qint64 maxAnswerBytes = 64 * 1024;

    // The user defaults' values, else the build's own (empty unless the
    // build was configured with them).
    static Settings settingsFrom(const UserDefaults& defaults);
    // The host as a URL when it may be used: https, or http on loopback.
    static std::optional<QUrl> acceptedHost(const QString& host);

    // distinctId identifies this installation; empty: taken from (or made
    // and stored in) the standard user defaults when the client is enabled.
    explicit BatchingAnalyticsClient(Settings settings, QString distinctId = {}, QObject* parent = nullptr);
    ~BatchingAnalyticsClient() override;

    bool isEnabled() const { return enabled_; }
    QUrl endpoint() const { return endpoint_; }

    // Any thread.
    void capture(const QString& event, const QVariantMap& properties) override;
    std::size_t queuedCount() const;

    // Main thread: sends everything queued now.
    void flush();
    // Main thread: flushes and waits for the sends in flight (at quit).
    void flushAndWait(int timeoutMs);

    // One event as it goes on the wire.
    QJsonObject eventJson(const QString& event, const QVariantMap& properties,
                          const QDateTime& timestamp) const;

signals:
    // A batch went out; status is the HTTP status, 0 when none came back.
    void batchFinished(int status, int eventCount);

private:
    void scheduleFlush(bool now);

    bool enabled_ = false;
    QString projectKey_;
    QUrl endpoint_;
    QString distinctId_;
    int inFlight_ = 0;

    mutable std::mutex mutex_;
    std::vector<QJsonObject> queue_;
    bool flushScheduled_ = false;
};

} // namespace mosaro
