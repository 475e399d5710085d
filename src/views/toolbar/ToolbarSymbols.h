#pragma once

// Drawn stand-ins for the symbols of the toolbar, its command menu, the
// edit-mode button and the sort dialog ("line.3.horizontal", "trash",
// "gear", ...), in one colour at the size of a glyph of pointSize. Names the
// toolbar does not draw itself come from symbolImage; an unknown name gives
// a null pixmap.

#include <QColor>
#include <QPixmap>
#include <QString>

namespace mosaro {

QPixmap toolbarSymbol(const QString& name, qreal pointSize, const QColor& color,
                      qreal devicePixelRatio = 2.0);
// Whether toolbarSymbol draws the name.
bool hasToolbarSymbol(const QString& name);

} // namespace mosaro
