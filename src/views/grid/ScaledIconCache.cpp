/*
 * Stores scaled icons in PreparedPixmaps under the image's identity and its pixel size. Preparing
 * and drawing have to reach the same size through fittedPixels(), or the prepared pixmap is not
 * found and the icon is scaled again.
 */
#include "views/grid/ScaledIconCache.h"

namespace mosaro {
namespace {

QString key(const QImage& image, QSize pixels) {
    // cacheKey() changes with the image's contents, so a replaced icon gets an entry of its own.
    return QLatin1String("mosaro-icon:") + QString::number(image.cacheKey()) + QLatin1Char(':') +
           QString::number(pixels.width()) + QLatin1Char('x') + QString::number(pixels.height());
}

QImage scaled(const QImage& image, QSize pixels) {
    return image.scaled(pixels, Qt::KeepAspectRatio, Qt::SmoothTransformation);
}

} // namespace

QSize ScaledIconCache::fittedPixels(QSize image, QSizeF frame, qreal devicePixelRatio) {
    // Rounded once, after the pixel ratio: 512 x 512 in a 100 x 80 frame at ratio 1.5 gives 80 x
    // 80, then 120 x 120.
    return (QSizeF(image).scaled(frame, Qt::KeepAspectRatio) * devicePixelRatio).toSize();
}

bool ScaledIconCache::contains(const QImage& image, QSize pixels) {
    return PreparedPixmaps::contains(key(image, pixels));
}

QPixmap ScaledIconCache::pixmap(const QImage& image, QSize pixels) {
    return PreparedPixmaps::pixmap(key(image, pixels), [&] { return scaled(image, pixels); });
}

std::optional<PreparedPixmaps::Job> ScaledIconCache::job(const QImage& image, QSizeF frame,
                                                         qreal devicePixelRatio) {
    if (image.isNull()) {
        return std::nullopt;
    }
    const QSize pixels = fittedPixels(image.size(), frame, devicePixelRatio);
    if (pixels.isEmpty()) {
        return std::nullopt;
    }
    QString k = key(image, pixels);
    if (PreparedPixmaps::contains(k)) {
        return std::nullopt;
    }
    // Captured by value, as the job may run on another thread after this call has returned.
    return PreparedPixmaps::Job{std::move(k), [image, pixels] { return scaled(image, pixels); }};
}

void ScaledIconCache::prefetch(const std::vector<QImage>& images, QSizeF frame, qreal devicePixelRatio) {
    std::vector<PreparedPixmaps::Job> jobs;
    for (const QImage& image : images) {
        if (auto made = job(image, frame, devicePixelRatio)) {
            jobs.push_back(std::move(*made));
        }
    }
    PreparedPixmaps::makeAhead(std::move(jobs));
}

} // namespace mosaro
