/*
 * Appends each captured event to a list in call order and gives the list out as a copy, both under
 * one mutex, so capture and reading may happen on different threads.
 */
#pragma once

// An analytics client that keeps every event it is given.

#include "platform/AnalyticsClient.h"

#include <mutex>
#include <vector>

namespace mosaro::test {

class RecordingAnalytics : public AnalyticsClient {
public:
    struct Event {
        QString name;
        QVariantMap properties;
    };

    void capture(const QString& event, const QVariantMap& properties) override {
        std::lock_guard lock(mutex_);
        events_.push_back({event, properties});
    }
    // The copy keeps its contents while later captures go on.
    std::vector<Event> events() const {
        std::lock_guard lock(mutex_);
        return events_;
    }

private:
    mutable std::mutex mutex_;
    std::vector<Event> events_;
};

} // namespace mosaro::test
