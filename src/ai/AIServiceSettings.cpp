/*
 * Looks up each service address in the user defaults and falls back to the value compiled in.
 * Nothing is cached, so a changed setting counts from the next call.
 */
#include "ai/AIServiceSettings.h"

#include "ai/AIAPIClient.h"
#include "platform/UserDefaults.h"

#ifndef MOSARO_AI_SERVICE_URL
#define MOSARO_AI_SERVICE_URL ""
#endif
#ifndef MOSARO_AI_PRIVACY_URL
#define MOSARO_AI_PRIVACY_URL ""
#endif
#ifndef MOSARO_AI_TERMS_URL
#define MOSARO_AI_TERMS_URL ""
#endif

namespace mosaro::AIServiceSettings {

namespace {
QString setting(const char* key, const char* builtIn) {
    // The built-in value is used only when nothing is stored under the key.
    return UserDefaults::standard().string(QString::fromLatin1(key)).value_or(QString::fromUtf8(builtIn));
}

// Strict parsing rejects a malformed address instead of repairing it.
std::optional<QUrl> pageURL(const char* key, const char* builtIn) {
    const QUrl url(setting(key, builtIn), QUrl::StrictMode);
    return AIAPIClient::isAcceptedAddress(url) ? std::optional(url) : std::nullopt;
}
} // namespace

// Returned as text and unchecked, unlike the page addresses.
QString serviceBaseURL() {
    return setting(baseURLKey, MOSARO_AI_SERVICE_URL);
}

std::optional<QUrl> privacyPageURL() {
    return pageURL(privacyURLKey, MOSARO_AI_PRIVACY_URL);
}

std::optional<QUrl> licenceTermsURL() {
    return pageURL(licenceURLKey, MOSARO_AI_TERMS_URL);
}

} // namespace mosaro::AIServiceSettings
