#include "ai/APIError.h"

namespace mosaro {

QString APIError::description() const {
    switch (kind) {
    case Kind::httpError:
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
