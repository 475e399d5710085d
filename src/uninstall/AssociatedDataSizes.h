#pragma once

// How much the associated data of a plan would free: the logical size of a
// file or folder tree (symbolic links never followed, hidden files and the
// insides of bundles counted, unreadable parts counted as nothing), summed
// per data group off the main thread.

#include "uninstall/UninstallAppsAction.h"

#include <QMap>
#include <QString>

#include <functional>
#include <vector>

namespace mosaro::AssociatedDataSizes {

qint64 directorySize(const QString& path);

// Group title key -> bytes; done runs on the main thread.
QMap<QString, qint64> groupByteCounts(const std::vector<UninstallAppsAction::AssociatedDataGroup>& groups);
void computeGroupByteCounts(const std::vector<UninstallAppsAction::AssociatedDataGroup>& groups,
                            std::function<void(QMap<QString, qint64>)> done);

// A byte count as file sizes are shown: decimal units ("Zero KB",
// "532 bytes", "12 KB", "3.4 MB", "1.25 GB").
QString formatByteCount(qint64 bytes);

} // namespace mosaro::AssociatedDataSizes
