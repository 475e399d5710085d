/*
 * Measures how many bytes files and folder trees hold, adds them up per data group and formats the
 * result for display. computeGroupByteCounts runs groupByteCounts on a global queue, which calls
 * directorySize for each path, and then hands the finished map to the callback on the main queue.
 */
#include "uninstall/AssociatedDataSizes.h"

#include "platform/Dispatch.h"

#include <QFile>

#include <filesystem>
#include <memory>

namespace mosaro::AssociatedDataSizes {

qint64 directorySize(const QString& path) {
    namespace fs = std::filesystem;
    std::error_code error;
    const fs::path root(QFile::encodeName(path).toStdString());
    // Looks at the path itself and not at a link's target, so a link given directly ends in the
    // zero return below.
    const fs::file_status status = fs::symlink_status(root, error);
    if (error) {
        return 0;
    }
    if (fs::is_regular_file(status)) {
        const auto size = fs::file_size(root, error);
        return error ? 0 : qint64(size);
    }
    if (!fs::is_directory(status)) {
        return 0; // a link given directly, a device, a socket
    }
    qint64 total = 0;
    fs::recursive_directory_iterator it(root, fs::directory_options::skip_permission_denied, error);
    if (error) {
        return 0;
    }
    for (const fs::recursive_directory_iterator end; it != end; it.increment(error)) {
        if (error) {
            error.clear();
            continue;
        }
        std::error_code entryError;
        // is_regular_file follows links, so the second test is what keeps a link to a file from
        // adding its target's size.
        if (it->is_regular_file(entryError) && !it->is_symlink(entryError)) {
            const auto size = it->file_size(entryError);
            if (!entryError) {
                total += qint64(size);
            }
        }
    }
    return total;
}

QMap<QString, qint64> groupByteCounts(const std::vector<UninstallAppsAction::AssociatedDataGroup>& groups) {
    QMap<QString, qint64> counts;
    for (const auto& group : groups) {
        qint64 sum = 0;
        for (const QString& url : group.urls) {
            sum += directorySize(url);
        }
        // The key must be unique among the groups: a later group with the same one replaces the
        // earlier sum.
        counts.insert(group.titleKey, sum);
    }
    return counts;
}

void computeGroupByteCounts(const std::vector<UninstallAppsAction::AssociatedDataGroup>& groups,
                            std::function<void(QMap<QString, qint64>)> done) {
    // The groups are captured by value because the work outlives this call and the caller's vector
    // may be gone by then.
    GlobalQueue::async(
        [groups, done = std::move(done)]() mutable {
            auto counts = std::make_shared<QMap<QString, qint64>>(groupByteCounts(groups));
            MainQueue::async([done = std::move(done), counts] { done(*counts); });
        },
        QualityOfService::UserInitiated);
}

QString formatByteCount(qint64 bytes) {
    if (bytes == 0) {
        return QStringLiteral("Zero KB");
    }
    if (bytes == 1) {
        return QStringLiteral("1 byte");
    }
    if (bytes < 1000) {
        return QStringLiteral("%1 bytes").arg(bytes);
    }
    const double value = double(bytes);
    if (bytes < 1000 * 1000) {
        // Adding 0.5 before the cast rounds to the nearest whole: 1500 gives 1.5 + 0.5, shown as
        // "2 KB".
        return QStringLiteral("%1 KB").arg(qint64(value / 1e3 + 0.5));
    }
    if (bytes < qint64(1000) * 1000 * 1000) {
        return QStringLiteral("%1 MB").arg(value / 1e6, 0, 'f', 1);
    }
    if (bytes < qint64(1000) * 1000 * 1000 * 1000) {
        return QStringLiteral("%1 GB").arg(value / 1e9, 0, 'f', 2);
    }
    return QStringLiteral("%1 TB").arg(value / 1e12, 0, 'f', 2);
}

} // namespace mosaro::AssociatedDataSizes
