#pragma once

// One HTTP exchange within limits, for the calls to the maker's services: no
// redirect is followed (a 3xx answer that names another address comes back
// as such), the body is read up to a size limit and no further, and the
// whole exchange has a deadline, however steadily the server trickles its
// bytes. Only an answer that arrived whole counts as answered: a connection
// that fails after the status, or a body shorter than its announced length,
// is a failure. The outcome comes back once, on the thread of the manager.

#include <QByteArray>
#include <QNetworkRequest>
#include <QString>
#include <QUrl>

#include <chrono>
#include <functional>

class QNetworkAccessManager;
class QNetworkReply;

namespace mosaro::BoundedHttpExchange {

struct Limits {
    qint64 maxBodyBytes = 1024 * 1024;
    std::chrono::milliseconds deadline{10000};
};

struct Result {
    enum class Outcome {
        answered,   // a status and the whole body
        redirected, // a 3xx naming another address, not followed
        tooLarge,   // the body (or its announced length) passed the limit
        timedOut,   // the deadline passed first
        aborted,    // the caller aborted the reply
        noStatus,   // ended without error but without an HTTP status
        failed      // the connection failed or the body came short (errorString says how)
    };
    Outcome outcome = Outcome::failed;
    int statusCode = 0; // answered, redirected
    QByteArray body;    // answered, redirected
    QUrl location;      // redirected: where the server pointed
    QString errorString;
};

// Sends body with verb ("GET", "POST", "PATCH") to request's address. The
// returned reply may be aborted (Outcome::aborted); it deletes itself once
// completion has run.
QNetworkReply* start(QNetworkAccessManager& manager, QNetworkRequest request, const QByteArray& verb,
                     const QByteArray& body, const Limits& limits, std::function<void(Result)> completion);

} // namespace mosaro::BoundedHttpExchange
