#pragma once

// Text colours shared by the menus, rows and dialogs.

#include <QColor>

class QWidget;

namespace mosaro {

// The widget's text colour at 55 %: captions, shortcuts and symbols beside a title.
QColor secondaryTextColor(const QWidget* widget);
// Makes the widget draw its text in the colour.
void setWindowTextColor(QWidget* widget, const QColor& color);

} // namespace mosaro
