#pragma once

// Small drawn stand-ins for the named symbols the views use
// ("plus.circle.fill", "folder.fill", "chevron.down", ...), in one colour,
// sized like a glyph of the given point size. An unknown name gives a null
// pixmap.

#include <QColor>
#include <QPixmap>
#include <QString>

namespace mosaro {

QPixmap symbolImage(const QString& name, qreal pointSize, const QColor& color, qreal devicePixelRatio = 2.0);

// Side of the square a symbol of the point size takes.
constexpr qreal symbolSide(qreal pointSize) {
    return pointSize * 1.2;
}
// A transparent square of that side to draw a symbol on.
QPixmap symbolCanvas(qreal side, qreal devicePixelRatio);

} // namespace mosaro
