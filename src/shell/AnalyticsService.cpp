/*
 * Filters events by a per-event sampling rate and hands the survivors to a replaceable client. One
 * mutex guards the rates, the draw and the client pointer, so they can be changed while events
 * arrive.
 */
#include "shell/AnalyticsService.h"

#include <QRandomGenerator>

namespace mosaro {

AnalyticsService::AnalyticsService() {
    draw_ = [] { return QRandomGenerator::global()->generateDouble(); };
    // The three frequent events: one in ten is kept.
    for (const char* event : sampledEvents) {
        samplingRates_.insert(QString::fromLatin1(event), sampledEventRate);
    }
}

AnalyticsService& AnalyticsService::shared() {
    static auto* instance = new AnalyticsService; // lives until exit
    return *instance;
}

void AnalyticsService::captureEvent(const QString& event, const QVariantMap& properties) {
    std::shared_ptr<AnalyticsClient> client;
    {
        std::lock_guard lock(mutex_);
        auto rate = samplingRates_.constFind(event);
        // With rate 0.1 a draw of 0.07 passes and 0.1 is dropped. An event without a rate skips
        // the draw.
        if (rate != samplingRates_.constEnd() && !(draw_() < *rate)) {
            return;
        }
        // The copy keeps the client alive if setClient replaces it meanwhile. Calling it after the
        // lock is released lets it call back into this service without deadlock.
        client = client_;
    }
    if (client) {
        client->capture(event, properties);
    }
}

void AnalyticsService::setClient(std::shared_ptr<AnalyticsClient> client) {
    std::lock_guard lock(mutex_);
    client_ = std::move(client);
}

void AnalyticsService::setSamplingRate(const QString& event, double rate) {
    std::lock_guard lock(mutex_);
    samplingRates_.insert(event, rate);
}

std::optional<double> AnalyticsService::samplingRate(const QString& event) const {
    std::lock_guard lock(mutex_);
    const auto rate = samplingRates_.constFind(event);
    return rate == samplingRates_.constEnd() ? std::nullopt : std::optional<double>(*rate);
}

void AnalyticsService::setRandomSource(std::function<double()> draw) {
    std::lock_guard lock(mutex_);
    draw_ = std::move(draw);
}

} // namespace mosaro
