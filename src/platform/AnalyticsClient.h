#pragma once

// Where analytics events go. The product's client (batching events to the
// configured host) is one implementation; tests record events instead.

#include <QString>
#include <QVariantMap>

namespace mosaro {

class AnalyticsClient {
public:
    virtual ~AnalyticsClient() = default;
    virtual void capture(const QString& event, const QVariantMap& properties) = 0;
};

} // namespace mosaro
