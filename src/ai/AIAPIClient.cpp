/*
 * Sends rearrangement requests and outcome reports as JSON and turns whatever comes back into a
 * decoded answer or an APIError. Both calls build their address through serviceURL, which refuses
 * one that isAcceptedAddress rejects. For rearrange, a finished exchange goes through answerFor,
 * while a timeout, an abort or a failure goes through transportError. The callbacks capture no
 * client, so a temporary AIAPIClient may be destroyed while its exchange is still running.
 */
#include "ai/AIAPIClient.h"

#include "platform/BoundedHttpExchange.h"
#include "platform/Dispatch.h"
#include "platform/ServiceAddress.h"
#include "settings/LanguageManager.h"

#include <QNetworkRequest>

#include <nlohmann/json.hpp>

namespace mosaro {

namespace {

QNetworkRequest jsonRequest(const QUrl& url) {
    QNetworkRequest request(url);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    return request;
}

// The outcome report's answer is never read; a little of it is enough.
constexpr qint64 maxOutcomeAnswerBytes = 64 * 1024;

} // namespace

// The flag is set even when there is no exchange, as after a refused address. exchange_ is a
// QPointer and becomes null once the exchange object is deleted, so cancelling late does nothing
// more.
void AIAPIClient::Call::cancel() {
    cancelled_ = true;
    if (exchange_) {
        exchange_->abort();
    }
}

bool AIAPIClient::isAcceptedAddress(const QUrl& url) {
    if (!url.isValid() || url.host().isEmpty()) {
        return false;
    }
    return ServiceAddress::isSecureOrLoopback(url);
}

std::optional<QUrl> AIAPIClient::serviceURL(const QString& baseURL, const QString& path) {
    if (baseURL.isEmpty()) {
        return std::nullopt;
    }
    // Strict mode makes a malformed address invalid instead of letting QUrl repair it into
    // something that was not configured.
    const QUrl url(baseURL + path, QUrl::StrictMode);
    if (!isAcceptedAddress(url)) {
        return std::nullopt;
    }
    return url;
}

// Without a reason the key is left out rather than sent as null: {"outcome":"undone"}.
QByteArray AIAPIClient::outcomeBody(const QString& outcome, const std::optional<QString>& reason) {
    nlohmann::json body{{"outcome", outcome.toStdString()}};
    if (reason) {
        body["reason"] = reason->toStdString();
    }
    return QByteArray::fromStdString(body.dump());
}

QString AIAPIClient::usageLimitReason(const QByteArray& body) {
    // The last argument turns exceptions off; text that is not JSON gives a discarded value, which
    // is not an object and so falls through to the localised text.
    const auto document = nlohmann::json::parse(body.constBegin(), body.constEnd(), nullptr, false);
    if (document.is_object()) {
        // A reason of another type, as in {"reason":5}, also gets the localised text, since get
        // would throw on it.
        const auto it = document.find("reason");
        if (it != document.end() && it->is_string()) {
            return QString::fromStdString(it->get<std::string>());
        }
    }
    return localized("ai_error_usage_limit");
}

// 429 has to be tested before the general range, or the service's own explanation would be lost in
// a plain HTTP error. Status 200 to 299 goes to the decoder, so a 204 with an empty body is judged
// by decode like any other.
AIAPIClient::Answer AIAPIClient::answerFor(int statusCode, const QByteArray& body) {
    if (statusCode == 429) {
        return APIError::usageLimitReached(usageLimitReason(body));
    }
    if (statusCode < 200 || statusCode > 299) {
        return APIError::httpError(statusCode, QStringLiteral("AI endpoint error"));
    }
    QString error;
    if (auto answer = AIRearrangeResponse::decode(body, &error)) {
        return std::move(*answer);
    }
    return APIError::decodingError(error);
}

APIError AIAPIClient::transportError(const BoundedHttpExchange::Result& result) {
    using Outcome = BoundedHttpExchange::Result::Outcome;
    using Failure = BoundedHttpExchange::Result::Failure;
    using Transport = APIError::Transport;
    const auto of = [&result](Transport kind) { return APIError::transport(kind, result.errorString); };
    // How the exchange ended decides first; the failure and socket codes are consulted only when
    // it neither timed out nor was aborted.
    if (result.outcome == Outcome::timedOut) {
        return of(Transport::timedOut);
    }
    if (result.outcome == Outcome::aborted) {
        return of(Transport::cancelled);
    }
    switch (result.failure) {
    case Failure::brokenAnswer:
        return of(Transport::brokenAnswer);
    case Failure::cutShort:
        return of(Transport::connectionClosed);
    case Failure::tlsUnavailable:
        return of(Transport::secureConnection);
    case Failure::none:
    case Failure::unsupportedScheme:
        return of(Transport::other);
    // Only a socket failure leaves the switch, as its kind depends on the socket error examined
    // below.
    case Failure::socket:
        break;
    }
    switch (result.socketError) {
    case QAbstractSocket::ConnectionRefusedError:
        return of(Transport::connectionRefused);
    case QAbstractSocket::RemoteHostClosedError:
        return of(Transport::connectionClosed);
    case QAbstractSocket::HostNotFoundError:
        return of(Transport::hostNotFound);
    case QAbstractSocket::SocketTimeoutError:
        return of(Transport::timedOut);
    case QAbstractSocket::NetworkError:
        return of(Transport::networkUnreachable);
    case QAbstractSocket::SslHandshakeFailedError:
    case QAbstractSocket::SslInternalError:
    case QAbstractSocket::SslInvalidUserDataError:
        return of(Transport::secureConnection);
    case QAbstractSocket::ProxyAuthenticationRequiredError:
    case QAbstractSocket::ProxyConnectionRefusedError:
    case QAbstractSocket::ProxyConnectionClosedError:
    case QAbstractSocket::ProxyConnectionTimeoutError:
    case QAbstractSocket::ProxyNotFoundError:
    case QAbstractSocket::ProxyProtocolError:
        return of(Transport::proxy);
    default:
        return of(Transport::other);
    }
}

// An instruction that is blank after trimming is refused with the same invalidURL error as an
// unusable address. The returned Call is never null, even when nothing was sent.
std::shared_ptr<AIAPIClient::Call> AIAPIClient::rearrange(const QString& instruction,
                                                          const AIRearrangeRequest::AIGrid& grid,
                                                          std::optional<qint64> currentPage,
                                                          qint64 maxItemsPerPage,
                                                          std::function<void(Answer)> completion) const {
    auto call = std::make_shared<Call>();
    const QString trimmed = instruction.trimmed();
    const auto url = serviceURL(baseURL, QStringLiteral("/api/ai/rearrange"));
    if (trimmed.isEmpty() || !url) {
        // Queued rather than called directly, so that completion cannot run before the caller has
        // received and stored the Call.
        MainQueue::async([completion] { completion(APIError::invalidURL()); });
        return call;
    }
    const AIRearrangeRequest request{trimmed, grid, currentPage, maxItemsPerPage};
    using Outcome = BoundedHttpExchange::Result::Outcome;
    call->exchange_ = BoundedHttpExchange::start(
        jsonRequest(*url), "POST", request.encode(), {maxAnswerBytes, rearrangeTimeout},
        [completion](BoundedHttpExchange::Result result) {
            switch (result.outcome) {
            case Outcome::answered:
                // An answer with an error status still counts as answered here; answerFor sorts
                // out the status.
                completion(answerFor(result.statusCode, result.body));
                return;
            case Outcome::redirected:
                completion(APIError::httpError(result.statusCode, QString::fromLatin1(redirectMessage)));
                return;
            case Outcome::tooLarge:
                // The limit is 4 * 1024 * 1024 = 4194304 bytes, and the error carries it in place
                // of a partial body.
                completion(APIError::responseTooLarge(maxAnswerBytes));
                return;
            case Outcome::noStatus:
                completion(APIError::invalidResponse());
                return;
            case Outcome::timedOut:
            case Outcome::aborted: // cancelled
            case Outcome::failed:
                completion(transportError(result));
                return;
            }
        });
    return call;
}

void AIAPIClient::reportOutcome(const QString& executionId, const QString& outcome,
                                const std::optional<QString>& reason) const {
    if (executionId.isEmpty()) {
        return;
    }
    // Percent-encoding keeps the id a single path segment: "a/b" becomes "a%2Fb" and cannot add a
    // level to the path.
    const QString segment = QString::fromLatin1(QUrl::toPercentEncoding(executionId));
    const auto url =
        serviceURL(baseURL, QStringLiteral("/api/ai/rearrange/") + segment + QStringLiteral("/outcome"));
    if (!url) {
        return;
    }
    // Nothing keeps the exchange or looks at its result, so a report cannot be cancelled and a
    // failed one goes unnoticed by the caller.
    BoundedHttpExchange::start(jsonRequest(*url), "PATCH", outcomeBody(outcome, reason),
                               {maxOutcomeAnswerBytes, outcomeTimeout},
                               [](const BoundedHttpExchange::Result&) {});
}

} // namespace mosaro
