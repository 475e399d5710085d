#pragma once

// The one entry point for analytics events. Events with a sampling rate are
// dropped unless a uniform draw in [0, 1) falls below the rate; the rest go to
// the installed client with their properties (an empty map when none). The
// caller never waits and is never told about delivery.

#include "platform/AnalyticsClient.h"

#include <QHash>
#include <QString>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <mutex>
#include <optional>

namespace mosaro {

class AnalyticsService {
public:
    static AnalyticsService& shared();

    // The events thinned out from the start, and their rate.
    static constexpr const char* sampledEvents[] = {"mosaromac_grid_shown", "mosaromac_grid_hidden",
                                                    "mosaromac_page_navigated"};
    static constexpr double sampledEventRate = 0.1;

    void captureEvent(const QString& event, const QVariantMap& properties = {});

    void setClient(std::shared_ptr<AnalyticsClient> client);
    void setSamplingRate(const QString& event, double rate);
    // The rate of an event; nothing when it is always sent.
    std::optional<double> samplingRate(const QString& event) const;
    // The draw in [0, 1) used for sampling; tests make it fixed.
    void setRandomSource(std::function<double()> draw);

private:
    AnalyticsService();

    mutable std::mutex mutex_;
    std::shared_ptr<AnalyticsClient> client_;
    QHash<QString, double> samplingRates_;
    std::function<double()> draw_;
};

} // namespace mosaro
