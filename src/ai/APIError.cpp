/*
 * Turns one error value into two texts, a localized one for the user and a fixed English one for
 * the log. Both methods switch on kind, which decides which of the other fields count. For a
 * transport failure the user's text is looked up through a second switch on transportKind, while
 * the log takes detail unchanged.
 */
#include "ai/APIError.h"

#include "settings/LanguageManager.h"

namespace mosaro {

const char* APIError::transportKey(Transport kind) {
    switch (kind) {
    case Transport::cancelled:
        return LocalizationKey("ai_error_cancelled");
    case Transport::timedOut:
        return LocalizationKey("ai_error_timed_out");
    case Transport::connectionRefused:
        return LocalizationKey("ai_error_connection_refused");
    case Transport::hostNotFound:
        return LocalizationKey("ai_error_host_not_found");
    case Transport::networkUnreachable:
        return LocalizationKey("ai_error_network_unreachable");
    case Transport::secureConnection:
        return LocalizationKey("ai_error_secure_connection_failed");
    case Transport::connectionClosed:
        return LocalizationKey("ai_error_connection_closed");
    case Transport::proxy:
        return LocalizationKey("ai_error_proxy_failed");
    case Transport::brokenAnswer:
        return LocalizationKey("ai_error_unreadable_answer");
    // Has no text of its own and leaves for the general connection text, the one networkError also
    // shows.
    case Transport::other:
        break;
    }
    return LocalizationKey("ai_error_connection_failed");
}

QString APIError::description() const {
    switch (kind) {
    case Kind::httpError:
        return localizedFormat("ai_error_http", qint64(statusCode));
    // The user sees one text for both, the same as for Transport::brokenAnswer; logDescription()
    // tells them apart.
    case Kind::decodingError:
    case Kind::invalidResponse:
        return localized("ai_error_unreadable_answer");
    case Kind::networkError:
        return localized("ai_error_connection_failed");
    case Kind::usageLimitReached:
        return detail;
    case Kind::transport:
        return localized(transportKey(transportKind));
    case Kind::invalidURL:
        return localized("ai_error_invalid_address");
    case Kind::responseTooLarge:
        // detail holds whole MiB as digits, written by responseTooLarge(): a limit of 10485760
        // bytes is stored as "10" and read back as 10.
        return localizedFormat("ai_error_answer_too_large", detail.toLongLong());
    }
    return localized("ai_error_connection_failed");
}

QString APIError::logDescription() const {
    switch (kind) {
    case Kind::httpError:
        // The message is filled in last, so a "%1" inside it stays as written.
        return QStringLiteral("HTTP %1: %2").arg(statusCode).arg(detail);
    case Kind::decodingError:
        return QStringLiteral("Failed to decode response: ") + detail;
    case Kind::networkError:
        return QStringLiteral("Network error: ") + detail;
    case Kind::usageLimitReached:
    case Kind::transport:
        return detail;
    case Kind::invalidURL:
        return QStringLiteral("Invalid URL");
    case Kind::invalidResponse:
        return QStringLiteral("Invalid response from server");
    case Kind::responseTooLarge:
        return QStringLiteral("Response from server is larger than %1 MiB").arg(detail);
    }
    return detail;
}

} // namespace mosaro
