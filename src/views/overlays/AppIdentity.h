#pragma once

// How application bundles are recognised and named when they have no bundle
// identifier. Pure functions, safe on any thread.

#include "model/MosaroNode.h"
#include "settings/OsxApp.h"

#include <QHash>
#include <QString>

#include <vector>

namespace mosaro {

// MD5 of the text's UTF-8 bytes as 32 lower-case hex digits. A stable name,
// not a protection.
QString md5Hex(const QString& text);

// "manual_app_" followed by md5Hex of the path.
QString manualAppId(const QString& path);
inline constexpr const char* manualAppPrefix = "manual_app_";

// The form in which bundle paths are compared: absolute, "." and ".."
// folded, every symbolic link resolved, no trailing slash.
QString normalizedBundlePath(const QString& path);

// Records by bundle identifier (exact, case-sensitive), each list in input order.
QHash<QString, std::vector<OsxApp>> groupAppsByBundleId(const std::vector<OsxApp>& apps);
// Application items by bundle identifier; items without one under "".
QHash<QString, std::vector<AppPtr>> groupAppNodesByBundleId(const std::vector<AppPtr>& apps);

} // namespace mosaro
