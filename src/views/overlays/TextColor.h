#pragma once

// Text colours shared by the menus, rows and dialogs.

#include <QColor>

class QPushButton;
class QWidget;

namespace mosaro {

// The widget's text colour at 55 %: captions, shortcuts and symbols beside a title.
QColor secondaryTextColor(const QWidget* widget);
// Makes the widget draw its text in the colour.
void setWindowTextColor(QWidget* widget, const QColor& color);
// The widget's text colour at the opacity, or as much more as it takes to
// read on the widget's background (4.5:1).
QColor readableFadedTextColor(const QWidget* widget, qreal opacity);
// The fill darkened as far as white text on it needs to read (4.5:1).
QColor fillUnderWhiteText(const QColor& fill);
// The look of a popup's main button: filled flat with the colour deepened
// as far as its white title needs, a white ring while it has the keyboard.
void setMainButtonLook(QPushButton* button, const QColor& fill);

} // namespace mosaro
