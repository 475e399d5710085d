// Icons of application items, always 256 x 256.

#include "settings/Utils.h"

#include "model/LaunchpadDB.h"
#include "model/MosaroAppNode.h"
#include "platform/SymbolicLink.h"
#include "platform/Workspace.h"
#include "settings/MosaroLogger.h"

#include <QPainter>

namespace mosaro {
namespace {

// The side of what rasterizeIcon draws; a stored custom icon keeps the size it has.
constexpr int iconSide = 256;

// The custom-icon row of a made-up application; nothing on any failure.
QImage customIcon(const MosaroAppNode& app, LaunchpadDB& db) {
    std::optional<QByteArray> data;
    try {
        // The path must be set, which iconForApp checks before calling. A database exception ends
        // here, so the caller can go on to the file's own icon.
        data = db.customIconData(*app.customPath);
    } catch (const std::exception&) {
        return {};
    }
    QImage image;
    // Missing, empty and undecodable data all end as a null image, which iconForApp takes as
    // having no stored icon.
    if (!data || data->isEmpty() || !image.loadFromData(*data)) {
        return {};
    }
    return image;
}

} // namespace

QImage Utils::iconForApp(const MosaroAppNode& app, LaunchpadDB* db) {
    const auto& log = MosaroLogger::filesystem();
    qCDebug(log, "Getting icon for app: %s (id: %ld)", qUtf8Printable(app.title), static_cast<long>(app.id));
    // A custom path settles the matter: its result is returned even when null, and the identifier
    // is not tried. The stored icon is looked up only with a database and an identifier that
    // starts with "manual_app_".
    if (app.customPath) {
        if (db && app.bundleId && app.bundleId->startsWith(QLatin1String("manual_app_"))) {
            if (QImage stored = customIcon(app, *db); !stored.isNull()) {
                qCDebug(log, "Retrieved icon from custom_icons table for: %s", qUtf8Printable(app.title));
                return stored; // as stored, not redrawn
            }
        }
        return iconFromCustomPath(*app.customPath, app.title);
    }
    if (app.bundleId && !app.bundleId->isEmpty()) {
        if (QImage icon = iconFromBundleId(*app.bundleId, app.title); !icon.isNull()) {
            return icon;
        }
    }
    qCDebug(log, "No icon could be retrieved for: %s", qUtf8Printable(app.title));
    return {};
}

QImage Utils::iconFromCustomPath(const QString& path, const QString& title) {
    const auto& log = MosaroLogger::filesystem();
    qCDebug(log, "Attempting to get icon from custom path: %s", qUtf8Printable(path));
    // Only one level of link is followed here. The title serves the log alone.
    const QString resolved = resolveSymlinks(path);
    const QImage icon = rasterizeIcon(Workspace::shared()->iconForFile(resolved));
    qCDebug(log, "Successfully extracted icon from custom path for: %s", qUtf8Printable(title));
    return icon;
}

QImage Utils::iconFromBundleId(const QString& bundleId, const QString& title) {
    const auto& log = MosaroLogger::filesystem();
    const auto workspace = Workspace::shared();
    const std::optional<QString> location = workspace->urlForApplication(bundleId);
    if (!location) {
        qCDebug(log, "No app found with bundle ID: %s", qUtf8Printable(bundleId));
        return {};
    }
    qCDebug(log, "Found app via bundle ID: %s", qUtf8Printable(*location));
    const QImage icon = rasterizeIcon(workspace->iconForFile(*location));
    qCDebug(log, "Successfully extracted icon via bundle ID for: %s", qUtf8Printable(title));
    return icon;
}

QImage Utils::rasterizeIcon(const QImage& image) {
    if (image.isNull()) {
        return {};
    }
    QImage bitmap(iconSide, iconSide, QImage::Format_ARGB32_Premultiplied);
    if (bitmap.isNull()) {
        return {};
    }
    // A new QImage has undefined pixels, which would show through the transparent parts of an
    // icon.
    bitmap.fill(Qt::transparent);
    QPainter painter(&bitmap);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // The whole source is stretched over the square without keeping its proportions: an image of
    // 512 x 256 is halved in width only.
    painter.drawImage(QRectF(0, 0, iconSide, iconSide), image, QRectF(image.rect()));
    // Painting has to finish before the bitmap is handed out, as the painter is still alive at the
    // return.
    painter.end();
    return bitmap;
}

QString Utils::resolveSymlinks(const QString& path) {
    QString error;
    const auto item = SymbolicLink::read(path, &error);
    if (!item) {
        qCDebug(MosaroLogger::filesystem(), "Could not resolve symlink at %s: %s", qUtf8Printable(path),
                qUtf8Printable(error));
        // A path that cannot be read comes back unchanged, so the caller needs no error handling.
        return path;
    }
    if (!item->isLink) {
        return path;
    }
    if (item->destination.startsWith(QLatin1Char('/'))) {
        return item->destination;
    }
    const auto slash = path.lastIndexOf(QLatin1Char('/'));
    // "/a/b/Link.app" pointing to "../c/Foo.app" gives "/a/b/../c/Foo.app"; the dots are left in.
    // For a link directly under the root the folder is "/", which gets no second slash below.
    const QString folder = slash > 0 ? path.left(slash) : (slash == 0 ? QStringLiteral("/") : QString());
    if (folder.isEmpty()) {
        return item->destination; // a bare name: the current folder
    }
    return folder.endsWith(QLatin1Char('/')) ? folder + item->destination
                                             : folder + QLatin1Char('/') + item->destination;
}

} // namespace mosaro
