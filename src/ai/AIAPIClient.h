#pragma once

// The client of the rearrangement service: rearrange sends an instruction
// with the grid and hands back the answer or an APIError; reportOutcome tells
// the service, without waiting, what became of one run's changes. Only https
// addresses are used, and http to a loopback host; no redirect is followed,
// since it could take the grid anywhere. An answer may be at most
// maxAnswerBytes long, and each call has a deadline for the whole exchange.
// Calls run on the caller's (main) thread's event loop and may overlap.

#include "ai/AIRearrangeRequest.h"
#include "ai/AIRearrangeResponse.h"
#include "ai/APIError.h"
#include "platform/BoundedHttpExchange.h"

#include <QPointer>
#include <QString>
#include <QUrl>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <variant>

namespace mosaro {

class AIAPIClient {
public:
    using Answer = std::variant<AIRearrangeResponse, APIError>;

    // A running rearrange call; cancel ends it as a transport failure.
    class Call {
    public:
        void cancel();
        bool isCancelled() const { return cancelled_; }

    private:
        friend class AIAPIClient;
        QPointer<BoundedHttpExchange::Exchange> exchange_;
        bool cancelled_ = false;
    };

    explicit AIAPIClient(QString baseURL = {}) : baseURL(std::move(baseURL)) {}

    static constexpr qint64 maxAnswerBytes = 4 * 1024 * 1024;
    // What a redirect's httpError says.
    static constexpr const char* redirectMessage =
        "AI endpoint redirected the request; redirects are not followed";

    QString baseURL; // scheme and host, no path, no trailing slash
    // Deadlines of the whole exchange, from sending to the last byte.
    std::chrono::milliseconds rearrangeTimeout{60000};
    std::chrono::milliseconds outcomeTimeout{10000};

    // completion runs once, later, on the calling thread.
    std::shared_ptr<Call> rearrange(const QString& instruction, const AIRearrangeRequest::AIGrid& grid,
                                    std::optional<qint64> currentPage, qint64 maxItemsPerPage,
                                    std::function<void(Answer)> completion) const;
    // Returns at once; an empty id reports nothing.
    void reportOutcome(const QString& executionId, const QString& outcome,
                       const std::optional<QString>& reason = std::nullopt) const;

    // baseURL followed by path, when that is an address we send to.
    static std::optional<QUrl> serviceURL(const QString& baseURL, const QString& path);
    // Whether url is https, or http to a loopback host.
    static bool isAcceptedAddress(const QUrl& url);
    // The outcome report's body.
    static QByteArray outcomeBody(const QString& outcome, const std::optional<QString>& reason);
    // The text of a usage-limit refusal.
    static QString usageLimitReason(const QByteArray& body);
    // The answer for a finished HTTP exchange.
    static Answer answerFor(int statusCode, const QByteArray& body);
    // The transport error of an exchange that timed out, was aborted or
    // failed: its kind from how it ended, the network layer's text as detail.
    static APIError transportError(const BoundedHttpExchange::Result& result);
};

} // namespace mosaro
