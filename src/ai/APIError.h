#pragma once

// Why a rearrange call gave no answer. The descriptions are fixed English
// texts, except the usage limit's (the service's own text or our
// translation) and a transport failure's, which is the network layer's own.
// A redirect is an httpError with its own message: it is never followed.

#include <QString>

namespace mosaro {

class APIError {
public:
    enum class Kind {
        httpError,
        decodingError,
        networkError,
        usageLimitReached,
        invalidURL,
        invalidResponse,
        transport,
        responseTooLarge
    };

    Kind kind = Kind::invalidResponse;
    int statusCode = 0; // httpError
    QString detail;     // the message, the underlying description, the reason or the transport text

    static APIError httpError(int statusCode, const QString& message) {
        return {Kind::httpError, statusCode, message};
    }
    static APIError decodingError(const QString& underlying) { return {Kind::decodingError, 0, underlying}; }
    static APIError networkError(const QString& underlying) { return {Kind::networkError, 0, underlying}; }
    static APIError usageLimitReached(const QString& reason) { return {Kind::usageLimitReached, 0, reason}; }
    static APIError invalidURL() { return {Kind::invalidURL, 0, {}}; }
    static APIError invalidResponse() { return {Kind::invalidResponse, 0, {}}; }
    // A failure of the connection itself (no network, time-out, cancelled).
    static APIError transport(const QString& description) { return {Kind::transport, 0, description}; }
    // The answer's body passed the limit; the rest was not read.
    static APIError responseTooLarge(qint64 limitBytes) {
        return {Kind::responseTooLarge, 0, QString::number(limitBytes / (1024 * 1024))};
    }

    QString description() const;
    friend bool operator==(const APIError&, const APIError&) = default;
};

} // namespace mosaro
