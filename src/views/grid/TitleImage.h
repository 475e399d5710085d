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
        // Main thread: the label font size and colour of the settings.
        static Style current(QSizeF size, qreal devicePixelRatio);
        // The same in a colour of the caller's (for what lies beneath the title).
        static Style current(QSizeF size, qreal devicePixelRatio, const QColor& colour);
        // All of the above, as it ends the cache key.
        QString tag() const;
        bool operator==(const Style&) const = default;
    };

    TitleImage(QString text, const Style& style);
    // With the style's tag made once for many titles.
    TitleImage(QString text, const Style& style, const QString& tag);

    const QString& key() const { return key_; }
    QImage draw() const;
    // Main thread: from the cache, else drawn now.
    QPixmap pixmap() const;
    PreparedPixmaps::Job job() const;

private:
    QString text_;
    Style style_;
    QString key_;
};

} // namespace mosaro
