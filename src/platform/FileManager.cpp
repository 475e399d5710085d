/*
 * Derives shown names, times and resolved paths from the file system, keeping no state. One
 * displayName reads the Info.plist and leaves the choice of name to the other. Without a plist the
 * file name is shown, and a folder that cannot be opened gives an empty list.
 */
#include "platform/FileManager.h"

#include "platform/Bundle.h"

#include <QDir>
#include <QFileInfo>
#include <QStringList>

#include <QFile>
#include <QStringDecoder>

#include <dirent.h>
#include <sys/stat.h>

namespace mosaro::FileManager {

namespace {
bool isAppBundleName(const QString& name) {
    return name.endsWith(QLatin1String(".app"), Qt::CaseInsensitive);
}

QString bundleDisplayName(const QVariantMap& info) {
    const QVariant display = info.value(QStringLiteral("CFBundleDisplayName"));
    // A value that is not a string counts as unset, so the file name is shown.
    return display.metaType().id() == QMetaType::QString ? display.toString() : QString();
}
} // namespace

QString displayName(const QString& path) {
    const QString name = QFileInfo(path).fileName();
    if (isAppBundleName(name) && QFileInfo(path).isDir()) {
        if (auto plist = Bundle::readInfoPlist(path)) {
            return displayName(path, *plist);
        }
    }
    return name;
}

QString displayName(const QString& path, const QVariantMap& bundleInfo) {
    const QString name = QFileInfo(path).fileName();
    const QString display = isAppBundleName(name) ? bundleDisplayName(bundleInfo) : QString();
    return display.isEmpty() ? name : display;
}

std::optional<double> modificationTime(const QString& path) {
    struct stat st {};
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0) {
        return std::nullopt;
    }
    // Near 1.7e9 seconds a double resolves about a quarter of a microsecond, so times closer
    // together can compare equal.
    return static_cast<double>(st.st_mtim.tv_sec) + static_cast<double>(st.st_mtim.tv_nsec) / 1e9;
}

QString resolvedPath(const QString& path) {
    // ".." is folded as text before links are resolved, so /a/link/../x becomes /a/x wherever link
    // points.
    QString absolute =
        QDir::cleanPath(QDir::isAbsolutePath(path) ? path : QDir::current().absoluteFilePath(path));
    // Resolve the longest existing prefix, keep the rest.
    QString existing = absolute;
    QStringList rest;
    // Climbs until a prefix exists: with /a/link pointing to /b and no x below it, /a/link/x/y
    // leaves x and y in rest and gives /b/x/y.
    while (!existing.isEmpty() && existing != QLatin1String("/")) {
        const QString canonical = QFileInfo(existing).canonicalFilePath();
        if (!canonical.isEmpty()) {
            existing = canonical;
            break;
        }
        rest.prepend(QFileInfo(existing).fileName());
        existing = QFileInfo(existing).path();
    }
    QString result = existing.isEmpty() ? QStringLiteral("/") : existing;
    for (const QString& part : rest) {
        result = result == QLatin1String("/") ? QLatin1Char('/') + part : result + QLatin1Char('/') + part;
    }
    if (result.size() > 1 && result.endsWith(QLatin1Char('/'))) {
        result.chop(1);
    }
    return result;
}

QStringList undecodableNames(const QString& folder) {
    QStringList names;
    DIR* dir = ::opendir(QFile::encodeName(folder).constData());
    if (!dir) {
        return names;
    }
    while (const dirent* entry = ::readdir(dir)) {
        const QByteArray raw(entry->d_name);
        QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        // Decoding happens on the conversion to QString, so hasError has an answer only after
        // this; Stateless makes a sequence cut off at the end of the name count as an error too.
        const QString name = utf8.decode(raw);
        if (utf8.hasError()) {
            names << name;
        }
    }
    ::closedir(dir);
    return names;
}

} // namespace mosaro::FileManager
