#include "views/grid/ScaledIconCache.h"

#include "platform/Dispatch.h"

#include <QPixmapCache>

namespace mosaro {

QSize ScaledIconCache::fittedPixels(QSize image, QSizeF frame, qreal devicePixelRatio) {
    return (QSizeF(image).scaled(frame, Qt::KeepAspectRatio) * devicePixelRatio).toSize();
}

QString ScaledIconCache::key(const QImage& image, QSize pixels) {
    return QStringLiteral("mosaro-icon:%1:%2x%3")
        .arg(image.cacheKey())
        .arg(pixels.width())
        .arg(pixels.height());
}

QSet<QString>& ScaledIconCache::pending() {
    static QSet<QString> keys; // main thread only
    return keys;
}

qsizetype ScaledIconCache::pendingCount() {
    return pending().size();
}

bool ScaledIconCache::contains(const QImage& image, QSize pixels) {
    QPixmap found;
    return QPixmapCache::find(key(image, pixels), &found);
}

QPixmap ScaledIconCache::pixmap(const QImage& image, QSize pixels) {
    const QString k = key(image, pixels);
    QPixmap scaled;
    if (!QPixmapCache::find(k, &scaled)) {
        scaled = QPixmap::fromImage(image.scaled(pixels, Qt::KeepAspectRatio, Qt::SmoothTransformation));
        QPixmapCache::insert(k, scaled);
    }
    return scaled;
}

void ScaledIconCache::prefetch(const std::vector<QImage>& images, QSizeF frame, qreal devicePixelRatio) {
    for (const QImage& image : images) {
        if (image.isNull()) {
            continue;
        }
        const QSize pixels = fittedPixels(image.size(), frame, devicePixelRatio);
        const QString k = key(image, pixels);
        if (pixels.isEmpty() || pending().contains(k) || contains(image, pixels)) {
            continue;
        }
        pending().insert(k);
        GlobalQueue::async(
            [image, pixels, k] {
                QImage scaled = image.scaled(pixels, Qt::KeepAspectRatio, Qt::SmoothTransformation);
                MainQueue::async([k, scaled = std::move(scaled)] {
                    pending().remove(k);
                    QPixmapCache::insert(k, QPixmap::fromImage(scaled));
                });
            },
            QualityOfService::Utility);
    }
}

} // namespace mosaro
