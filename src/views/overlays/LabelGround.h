#pragma once

// What labels and glyphs drawn over the window lie on, place by place: the
// window's background beneath them (the part of a picture under them, not
// the whole picture), or the ground of a panel they sit in. A panel that
// lays a ground of its own under its children says so by being a
// LabelGround.

#include <QColor>
#include <QRectF>

class QWidget;

namespace mosaro {

class LabelGround {
public:
    virtual ~LabelGround() = default;
    // The panel's colour as it shows over the window's background in an
    // area of the window (unit coordinates).
    virtual QColor groundColor(const QRectF& windowArea) const = 0;

    // A rectangle of the widget as a part of the window's background, 0 to 1
    // both ways (the background is stretched over the window).
    static QRectF windowArea(const QWidget* widget, const QRectF& rect);
    // Whether light labels read better than dark ones on what lies beneath
    // the rectangle of the widget.
    static bool isDarkUnder(const QWidget* widget, const QRectF& rect);
    // The system's label colour for what lies beneath it, opaque where the
    // ground is so near the middle that the faded one would not read.
    static QColor labelColorUnder(const QWidget* widget, const QRectF& rect);
};

} // namespace mosaro
