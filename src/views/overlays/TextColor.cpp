#include "views/overlays/TextColor.h"

#include <QtWidgets/QWidget>

namespace mosaro {

QColor secondaryTextColor(const QWidget* widget) {
    QColor c = widget->palette().color(QPalette::WindowText);
    c.setAlphaF(0.55);
    return c;
}

void setWindowTextColor(QWidget* widget, const QColor& color) {
    QPalette palette = widget->palette();
    palette.setColor(QPalette::WindowText, color);
    widget->setPalette(palette);
}

} // namespace mosaro
