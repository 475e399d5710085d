/*
 * Builds folder paths as plain text, without creating or checking the folders: user folders hang
 * off home, system folders off systemRoot, which reads the environment anew on each call.
 */
#include "platform/Folders.h"

#include <QDir>
#include <QFileInfo>

namespace mosaro::Folders {

QString home() {
    return QDir::cleanPath(QDir::homePath());
}
QString userLibrary() {
    return home() + QStringLiteral("/Library");
}
QString userApplicationSupport() {
    return userLibrary() + QStringLiteral("/Application Support");
}
QString userPreferences() {
    return userLibrary() + QStringLiteral("/Preferences");
}
QString userCaches() {
    return userLibrary() + QStringLiteral("/Caches");
}
QString userApplications() {
    return home() + QStringLiteral("/Applications");
}

QString systemRoot() {
    const QString configured = qEnvironmentVariable("MOSARO_SYSTEM_ROOT");
    if (configured.isEmpty()) {
        return QStringLiteral("/");
    }
    const QString canonical = QFileInfo(configured).canonicalFilePath();
    // canonicalFilePath is empty for a path that does not exist; the absolute, cleaned form is
    // used then.
    return canonical.isEmpty() ? QDir::cleanPath(QDir(configured).absolutePath()) : canonical;
}

QString system(const QString& absolutePath) {
    const QString root = systemRoot();
    if (root == QLatin1String("/")) {
        return QDir::cleanPath(absolutePath);
    }
    // Root "/tmp/r" and "/Applications" join as "/tmp/r//Applications", and cleaning removes the
    // doubled slash.
    return QDir::cleanPath(root + QLatin1Char('/') + absolutePath);
}

} // namespace mosaro::Folders
