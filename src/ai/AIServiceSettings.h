#pragma once

// Where the rearrangement service and its privacy and licence pages are:
// user defaults, else the values the build was given, else empty. An empty or
// unusable service address makes every run fail with "Invalid URL" before
// anything is sent; an unusable page address leaves its link inactive.

#include <QString>
#include <QUrl>

#include <optional>

namespace mosaro::AIServiceSettings {

inline constexpr const char* baseURLKey = "AIServiceBaseURL";
inline constexpr const char* privacyURLKey = "AIPrivacyPageURL";
inline constexpr const char* licenceURLKey = "AILicenceTermsURL";

QString serviceBaseURL();
// The page addresses, when they are https (or http to this machine).
std::optional<QUrl> privacyPageURL();
std::optional<QUrl> licenceTermsURL();

} // namespace mosaro::AIServiceSettings
