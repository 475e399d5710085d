#pragma once

// Why a rearrange call gave no answer. description() is what the user is
// shown: a text of the error's kind in the interface's language (the usage
// limit's is the service's own text or our translation). logDescription()
// is the fixed English text with the underlying detail (the network layer's
// own words for a transport failure), for the log only.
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

    // What kind of transport failure it was.
    enum class Transport {
        other,              // the connection failed in some other way
        cancelled,          // the call was cancelled
        timedOut,           // the deadline passed before the whole answer came
        connectionRefused,  // nothing accepted the connection
        hostNotFound,       // the service's host name did not resolve
        networkUnreachable, // no network, or no route to the service
        secureConnection,   // TLS could not be set up (handshake, certificate)
        connectionClosed,   // the service ended the connection before the whole answer
        proxy,              // the proxy failed
        brokenAnswer        // the answer broke a rule of HTTP or a limit of its head
    };

    Kind kind = Kind::invalidResponse;
    int statusCode = 0; // httpError
    QString detail;     // the message, the underlying description, the reason or the transport text
    Transport transportKind = Transport::other; // transport

    static APIError httpError(int statusCode, const QString& message) {
        return {Kind::httpError, statusCode, message};
    }
    static APIError decodingError(const QString& underlying) { return {Kind::decodingError, 0, underlying}; }
    static APIError networkError(const QString& underlying) { return {Kind::networkError, 0, underlying}; }
    static APIError usageLimitReached(const QString& reason) { return {Kind::usageLimitReached, 0, reason}; }
    static APIError invalidURL() { return {Kind::invalidURL, 0, {}}; }
    static APIError invalidResponse() { return {Kind::invalidResponse, 0, {}}; }
    // A failure of the connection itself (no network, time-out, cancelled);
    // detail is the network layer's text.
    static APIError transport(Transport kind, const QString& detail) {
        return {Kind::transport, 0, detail, kind};
    }
    // The answer's body passed the limit; the rest was not read.
    static APIError responseTooLarge(qint64 limitBytes) {
        return {Kind::responseTooLarge, 0, QString::number(limitBytes / (1024 * 1024))};
    }

    // For the user, in the current interface language.
    QString description() const;
    // For the log: fixed English with the detail.
    QString logDescription() const;
    // The string-table key of a transport failure's text.
    static const char* transportKey(Transport kind);
    friend bool operator==(const APIError&, const APIError&) = default;
};

} // namespace mosaro
