#pragma once

// A cell's title drawn into an image: at most two lines, wrapped at words,
// the second cut with an ellipsis, centred. The look comes from the settings
// on the main thread; the drawing itself runs on any thread.

#include "views/grid/PreparedPixmaps.h"

#include <QColor>
#include <QPixmap>
#include <QSizeF>
#include <QString>

namespace mosaro {

class TitleImage {
public:
    // What every title of a page shares.
    struct Style {
        QSizeF size;
        qreal devicePixelRatio = 1;
        int pixelSize = 1;
        QColor colour;
        QString tag; // all of the above, as it ends the cache key
        // Main thread: the label font size and colour of the settings.
        static Style current(QSizeF size, qreal devicePixelRatio);
        bool operator==(const Style&) const = default;
    };

    TitleImage(QString text, Style style);

    QString key() const;
    QImage draw() const;
    // Main thread: from the cache, else drawn now.
    QPixmap pixmap() const;
    PreparedPixmaps::Job job() const;

private:
    QString text_;
    Style style_;
};

} // namespace mosaro
