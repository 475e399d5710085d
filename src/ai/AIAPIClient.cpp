#include "ai/AIAPIClient.h"

#include "platform/Dispatch.h"
#include "settings/LanguageManager.h"

#include <QCoreApplication>
#include <QHostAddress>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

#include <nlohmann/json.hpp>

namespace mosaro {

namespace {

// One manager for the whole process, on the main thread; it goes with the application.
QNetworkAccessManager& network() {
    static QPointer<QNetworkAccessManager> manager;
    if (!manager) {
        manager = new QNetworkAccessManager(QCoreApplication::instance());
    }
    return *manager;
}

QNetworkRequest jsonRequest(const QUrl& url, std::chrono::milliseconds timeout) {
    QNetworkRequest request(url);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    request.setTransferTimeout(int(timeout.count()));
    return request;
}

} // namespace

void AIAPIClient::Call::cancel() {
    cancelled_ = true;
    if (reply_) {
        reply_->abort();
    }
}

bool AIAPIClient::isAcceptedAddress(const QUrl& url) {
    if (!url.isValid() || url.host().isEmpty()) {
        return false;
    }
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("https")) {
        return true;
    }
    if (scheme != QLatin1String("http")) {
        return false;
    }
    const QString host = url.host();
    return host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0 ||
           QHostAddress(host).isLoopback();
}

std::optional<QUrl> AIAPIClient::serviceURL(const QString& baseURL, const QString& path) {
    if (baseURL.isEmpty()) {
        return std::nullopt;
    }
    const QUrl url(baseURL + path, QUrl::StrictMode);
    if (!isAcceptedAddress(url)) {
        return std::nullopt;
    }
    return url;
}

QByteArray AIAPIClient::outcomeBody(const QString& outcome, const std::optional<QString>& reason) {
    nlohmann::json body{{"outcome", outcome.toStdString()}};
    if (reason) {
        body["reason"] = reason->toStdString();
    }
    return QByteArray::fromStdString(body.dump());
}

QString AIAPIClient::usageLimitReason(const QByteArray& body) {
    const auto document = nlohmann::json::parse(body.constBegin(), body.constEnd(), nullptr, false);
    if (document.is_object()) {
        const auto it = document.find("reason");
        if (it != document.end() && it->is_string()) {
            return QString::fromStdString(it->get<std::string>());
        }
    }
    return localized("ai_error_usage_limit");
}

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

std::shared_ptr<AIAPIClient::Call> AIAPIClient::rearrange(const QString& instruction,
                                                          const AIRearrangeRequest::AIGrid& grid,
                                                          std::optional<qint64> currentPage,
                                                          qint64 maxItemsPerPage,
                                                          std::function<void(Answer)> completion) const {
    auto call = std::make_shared<Call>();
    const QString trimmed = instruction.trimmed();
    const auto url = serviceURL(baseURL, QStringLiteral("/api/ai/rearrange"));
    if (trimmed.isEmpty() || !url) {
        MainQueue::async([completion] { completion(APIError::invalidURL()); });
        return call;
    }
    const AIRearrangeRequest request{trimmed, grid, currentPage, maxItemsPerPage};
    QNetworkReply* reply = network().post(jsonRequest(*url, rearrangeTimeout), request.encode());
    call->reply_ = reply;
    QObject::connect(reply, &QNetworkReply::finished, reply, [reply, call, completion] {
        reply->deleteLater();
        const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        if (status.isValid()) {
            completion(answerFor(status.toInt(), reply->readAll()));
        } else if (reply->error() == QNetworkReply::TimeoutError ||
                   (reply->error() == QNetworkReply::OperationCanceledError && !call->isCancelled())) {
            completion(APIError::transport(QStringLiteral("The request timed out.")));
        } else if (reply->error() != QNetworkReply::NoError) {
            completion(APIError::transport(reply->errorString()));
        } else {
            completion(APIError::invalidResponse());
        }
    });
    return call;
}

void AIAPIClient::reportOutcome(const QString& executionId, const QString& outcome,
                                const std::optional<QString>& reason) const {
    if (executionId.isEmpty()) {
        return;
    }
    const QString segment = QString::fromLatin1(QUrl::toPercentEncoding(executionId));
    const auto url =
        serviceURL(baseURL, QStringLiteral("/api/ai/rearrange/") + segment + QStringLiteral("/outcome"));
    if (!url) {
        return;
    }
    QNetworkReply* reply =
        network().sendCustomRequest(jsonRequest(*url, outcomeTimeout), "PATCH", outcomeBody(outcome, reason));
    QObject::connect(reply, &QNetworkReply::finished, reply, &QObject::deleteLater);
}

} // namespace mosaro
