#pragma once

// Well-known folders. User folders are the usual ones under $HOME
// ("~/Library/Application Support", "~/Applications", ...). System folders
// ("/Applications", "/System/Applications", "/private/...") live under the
// system root, MOSARO_SYSTEM_ROOT, "/" when unset, so tests and the sample
// setup can provide their own.

#include <QString>

namespace mosaro::Folders {

QString home();
QString userLibrary();
QString userApplicationSupport();
QString userPreferences();
QString userCaches();
QString userApplications();

// The system root, canonical when it exists.
QString systemRoot();
// An absolute system path ("/Applications") under the system root.
QString system(const QString& absolutePath);

} // namespace mosaro::Folders
