#pragma once

// One type scale for the whole interface. Sizes are in points, and a point
// here is a device-independent pixel, as on the platform the interface was
// drawn for; Qt's own point sizes (1/72 inch, a third larger on a 96-dpi
// screen) are never used for the interface's text. The text styles are the
// platform's, with their sizes; every widget font is made here.

#include <QFont>

namespace mosaro::TypeScale {

enum class Style {
    largeTitle,
    title,
    title2,
    title3,
    headline,
    body,
    callout,
    subheadline,
    footnote,
    caption
};

// The size of a style in points (body: 13).
int size(Style style);

// base (the application font when absent) at points, with weight.
QFont font(qreal points, QFont::Weight weight = QFont::Normal, const QFont& base = QFont());
// A text style; headline is semibold unless a weight is given.
QFont font(Style style, QFont::Weight weight = QFont::Normal, const QFont& base = QFont());
// A size that was set as a fraction of body (a label a bit smaller than
// its neighbours), rounded on the scale.
QFont scaled(qreal ratio, QFont::Weight weight = QFont::Normal, const QFont& base = QFont());

// The font a text of points is drawn in, as a pixel size.
int pixelSize(const QFont& font);

// Makes body the application's font; every widget starts from it.
void installApplicationFont();

} // namespace mosaro::TypeScale
