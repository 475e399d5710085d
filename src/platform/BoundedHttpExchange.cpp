#include "platform/BoundedHttpExchange.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTimer>

#include <memory>
#include <optional>

namespace mosaro::BoundedHttpExchange {

namespace {

struct Exchange {
    QByteArray body;
    // Set when we end the exchange ourselves, before the abort.
    std::optional<Result::Outcome> endedBy;
    bool completed = false;
};

Result::Outcome outcomeOf(QNetworkReply::NetworkError error) {
    switch (error) {
    case QNetworkReply::NoError:
        return Result::Outcome::noStatus;
    case QNetworkReply::OperationCanceledError:
        return Result::Outcome::aborted;
    case QNetworkReply::TimeoutError:
        return Result::Outcome::timedOut;
    default:
        return Result::Outcome::failed;
    }
}

// The errors that say no more than an HTTP status of 400 or above.
bool saysOnlyTheStatus(QNetworkReply::NetworkError error) {
    switch (error) {
    case QNetworkReply::ProtocolInvalidOperationError:
    case QNetworkReply::AuthenticationRequiredError:
    case QNetworkReply::ContentAccessDenied:
    case QNetworkReply::ContentNotFoundError:
    case QNetworkReply::ContentOperationNotPermittedError:
    case QNetworkReply::ProxyAuthenticationRequiredError:
    case QNetworkReply::ContentConflictError:
    case QNetworkReply::ContentGoneError:
    case QNetworkReply::UnknownContentError:
    case QNetworkReply::InternalServerError:
    case QNetworkReply::OperationNotImplementedError:
    case QNetworkReply::ServiceUnavailableError:
    case QNetworkReply::UnknownServerError:
        return true;
    default:
        return false;
    }
}

// Why an answer with a status did not arrive whole, if it did not: the
// connection failed after the status (closed early, timed out, reset), or
// the body is shorter than its announced length (a connection closed at
// once after a short body can end the reply without an error).
std::optional<Result> brokenAnswer(QNetworkReply* reply, int statusCode, const QByteArray& body) {
    Result result;
    const QNetworkReply::NetworkError error = reply->error();
    if (error != QNetworkReply::NoError && !(statusCode >= 400 && saysOnlyTheStatus(error))) {
        result.outcome = outcomeOf(error);
        result.errorString = reply->errorString();
        return result;
    }
    // The length of a compressed body is that of its compressed form.
    const QByteArray encoding = reply->rawHeader("Content-Encoding").trimmed().toLower();
    const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
    const bool carriesBody = statusCode >= 200 && statusCode != 204 && statusCode != 304;
    if (carriesBody && (encoding.isEmpty() || encoding == "identity") && length.isValid() &&
        body.size() < length.toLongLong()) {
        result.outcome = Result::Outcome::failed;
        result.errorString = QStringLiteral("The answer ended after %1 of its %2 bytes")
                                 .arg(body.size())
                                 .arg(length.toLongLong());
        return result;
    }
    return std::nullopt;
}

Result resultOf(QNetworkReply* reply, Exchange& exchange) {
    Result result;
    if (exchange.endedBy) {
        result.outcome = *exchange.endedBy;
        return result;
    }
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (status.isValid()) {
        // A transfer that did not end whole is a failure, whatever its status.
        if (std::optional<Result> broken = brokenAnswer(reply, status.toInt(), exchange.body)) {
            return *broken;
        }
        result.statusCode = status.toInt();
        result.body = std::move(exchange.body);
        const QByteArray location = reply->rawHeader("Location");
        const bool redirect = result.statusCode >= 300 && result.statusCode <= 399 && !location.isEmpty();
        result.outcome = redirect ? Result::Outcome::redirected : Result::Outcome::answered;
        if (redirect) {
            result.location = reply->url().resolved(QUrl::fromEncoded(location));
        }
        return result;
    }
    result.errorString = reply->errorString();
    result.outcome = outcomeOf(reply->error());
    return result;
}

} // namespace

QNetworkReply* start(QNetworkAccessManager& manager, QNetworkRequest request, const QByteArray& verb,
                     const QByteArray& body, const Limits& limits, std::function<void(Result)> completion) {
    // A redirect could take the request (and what it carries) to any address.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    QNetworkReply* reply =
        verb == "GET" ? manager.get(request) : manager.sendCustomRequest(request, verb, body);
    auto exchange = std::make_shared<Exchange>();
    const qint64 limit = limits.maxBodyBytes;
    const auto end = [reply, exchange](Result::Outcome outcome) {
        if (!exchange->endedBy) {
            exchange->endedBy = outcome;
            exchange->body.clear();
            reply->abort();
        }
    };

    QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, [reply, limit, end] {
        const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
        if (length.isValid() && length.toLongLong() > limit) {
            end(Result::Outcome::tooLarge);
        }
    });
    const auto take = [reply, exchange, limit, end] {
        if (exchange->endedBy) {
            return;
        }
        // One byte past the limit is enough to know.
        exchange->body.append(reply->read(limit - exchange->body.size() + 1));
        if (exchange->body.size() > limit) {
            end(Result::Outcome::tooLarge);
        }
    };
    QObject::connect(reply, &QNetworkReply::readyRead, reply, take);

    auto* deadline = new QTimer(reply);
    deadline->setSingleShot(true);
    QObject::connect(deadline, &QTimer::timeout, reply, [end] { end(Result::Outcome::timedOut); });
    deadline->start(limits.deadline);

    QObject::connect(reply, &QNetworkReply::finished, reply,
                     [reply, exchange, deadline, take, completion = std::move(completion)] {
                         if (exchange->completed) {
                             return;
                         }
                         exchange->completed = true;
                         deadline->stop();
                         take();
                         reply->deleteLater();
                         completion(resultOf(reply, *exchange));
                     });
    return reply;
}

} // namespace mosaro::BoundedHttpExchange
