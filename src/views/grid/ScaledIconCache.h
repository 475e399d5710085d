#pragma once

// Icons at the size a page draws them, shared by every cell and page: an
// icon is scaled once per size, and the pages next to the one on show can be
// scaled ahead on a global queue, so turning to them draws at once.

#include <QImage>
#include <QPixmap>
#include <QSet>
#include <QSizeF>
#include <QString>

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
    // Scales the images not cached yet in the background; each is cached on
    // the main queue when done.
    static void prefetch(const std::vector<QImage>& images, QSizeF frame, qreal devicePixelRatio);
    // Scales still under way.
    static qsizetype pendingCount();

private:
    static QString key(const QImage& image, QSize pixels);
    static QSet<QString>& pending();
};

} // namespace mosaro
