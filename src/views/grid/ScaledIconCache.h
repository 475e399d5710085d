#pragma once

// Icons at the size a page draws them, shared by every cell and page: an
// icon is scaled once per size, ahead of the frame that draws it when the
// page is prepared (PreparedPixmaps).

#include "views/grid/PreparedPixmaps.h"

#include <QImage>
#include <QPixmap>
#include <QSizeF>

#include <optional>
#include <vector>

namespace mosaro {

class ScaledIconCache {
public:
    ScaledIconCache() = delete;

    // The pixel size of an image fitted into frame, keeping its proportions.
    static QSize fittedPixels(QSize image, QSizeF frame, qreal devicePixelRatio);
    // The image at that pixel size: from the cache, else scaled now (main thread).
    static QPixmap pixmap(const QImage& image, QSize pixels);
    static bool contains(const QImage& image, QSize pixels);
    // The job that scales image to fit frame; none for a null image, an
    // empty size or an image already scaled to that size.
    static std::optional<PreparedPixmaps::Job> job(const QImage& image, QSizeF frame, qreal devicePixelRatio);
    // Scales the images not cached yet in the background.
    static void prefetch(const std::vector<QImage>& images, QSizeF frame, qreal devicePixelRatio);
};

} // namespace mosaro
