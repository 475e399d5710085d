/*
 * Decodes a picture at no more than the needed size in two stages. The decoder is asked to scale
 * while reading if it can tell the stored size beforehand; whatever comes out is then checked
 * against the target and scaled in memory if still too large.
 */
#include "settings/ReducedImage.h"

#include <QFileInfo>
#include <QImageIOHandler>
#include <QImageReader>

#include <algorithm>
#include <cmath>

namespace mosaro::ReducedImage {
namespace {

// At least one pixel a side: 1000 x 1 fitted into 100 x 100 would otherwise round to a height of
// 0.
QSize pixelsFor(QSizeF size) {
    return QSize(std::max(1, int(std::lround(size.width()))), std::max(1, int(std::lround(size.height()))));
}

} // namespace

QSizeF fittedSize(QSizeF image, QSizeF target) {
    if (image.width() <= target.width() && image.height() <= target.height()) {
        return image; // never enlarged
    }
    // The tighter side decides: 4000 x 3000 into 400 x 400 takes min(0.133, 0.1) and gives 400 x
    // 300.
    const double scale = std::min(target.height() / image.height(), target.width() / image.width());
    return QSizeF(image.width() * scale, image.height() * scale);
}

QImage read(const QString& path, QSizeF target, QString* error) {
    auto fail = [error](const QString& reason) {
        if (error) {
            *error = reason;
        }
        return QImage();
    };
    const QFileInfo info(path);
    if (!info.exists()) {
        return fail(QStringLiteral("the file does not exist"));
    }
    if (!info.isFile()) {
        return fail(QStringLiteral("not a regular file"));
    }
    QImageReader reader(path);
    reader.setDecideFormatFromContent(true);
    reader.setAutoTransform(true);
    // The decoder reduces while it reads; its size is the stored one, before
    // any turn the picture's orientation asks for.
    const QSize stored = reader.size();
    if (stored.isValid() && !stored.isEmpty()) {
        QSizeF fit = target;
        // This bit is also set in the 270-degree turn and the mirrored quarter turns. A target of
        // 300 x 400 becomes 400 x 300 to match the stored, unturned size.
        if (reader.transformation() & QImageIOHandler::TransformationRotate90) {
            fit.transpose();
        }
        const QSize pixels = pixelsFor(fittedSize(QSizeF(stored), fit));
        if (pixels != stored) {
            reader.setScaledSize(pixels);
        }
    }
    QImage image = reader.read();
    if (image.isNull()) {
        return fail(reader.errorString());
    }
    // A format that tells no size before reading comes whole.
    const QSize pixels = pixelsFor(fittedSize(QSizeF(image.size()), target));
    // The image is already turned here, so the target is used as given.
    if (pixels != image.size()) {
        QImage reduced = image.scaled(pixels, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        // If scaling fails, the larger decoded picture is kept rather than lost.
        if (!reduced.isNull()) {
            image = reduced;
        }
    }
    return image;
}

} // namespace mosaro::ReducedImage
