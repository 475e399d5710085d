/*
 * Derives comparable paths and stable ids for application bundles, and groups records and items by
 * bundle identifier.
 */
#include "views/overlays/AppIdentity.h"

#include "model/MosaroAppNode.h"
#include "platform/FileManager.h"

#include <QCryptographicHash>

namespace mosaro {

QString md5Hex(const QString& text) {
    return QString::fromLatin1(QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Md5).toHex());
}

// Hashes the path as given, without normalizing it, so two spellings of one path yield two ids.
QString manualAppId(const QString& path) {
    return QString::fromLatin1(manualAppPrefix) + md5Hex(path);
}

QString normalizedBundlePath(const QString& path) {
    return FileManager::resolvedPath(path);
}

QHash<QString, std::vector<OsxApp>> groupAppsByBundleId(const std::vector<OsxApp>& apps) {
    QHash<QString, std::vector<OsxApp>> groups;
    for (const OsxApp& app : apps) {
        groups[app.bundleId].push_back(app);
    }
    return groups;
}

QHash<QString, std::vector<AppPtr>> groupAppNodesByBundleId(const std::vector<AppPtr>& apps) {
    QHash<QString, std::vector<AppPtr>> groups;
    for (const AppPtr& app : apps) {
        // A missing identifier and an empty one land in the same group.
        groups[app->bundleId.value_or(QString())].push_back(app);
    }
    return groups;
}

} // namespace mosaro
