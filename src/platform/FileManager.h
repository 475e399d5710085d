#pragma once

// File questions the code asks of the platform's file manager.

#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <optional>

namespace mosaro::FileManager {

// The name under which a file is shown to the user. For an application
// bundle: the "CFBundleDisplayName" of its Info.plist when set, else the
// file name; for anything else the last path component. A path where
// nothing exists gives its last component.
QString displayName(const QString& path);
// The same, with the bundle's Info.plist already read by the caller.
QString displayName(const QString& path, const QVariantMap& bundleInfo);

// Modification time of the item itself (a link's own time, not its
// target's), in seconds since 1970; nothing when it cannot be read.
std::optional<double> modificationTime(const QString& path);

// The path of a file URL made from path, standardised ("." and ".." folded,
// relative paths taken against the current folder) and with every symbolic
// link resolved; the part of the path that does not exist is kept as it is.
// No trailing slash.
QString resolvedPath(const QString& path);

// Names in the folder that are not valid UTF-8, with the bad bytes shown as
// U+FFFD. Such entries cannot be named by a path in the code's strings, so
// folder listings leave them out; this says what was left out.
QStringList undecodableNames(const QString& folder);

} // namespace mosaro::FileManager
