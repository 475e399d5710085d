#pragma once

// Alerts as the application shows them: in front of the window they belong
// to, which may stay on top of everything else (the full-screen grid), with
// the keyboard — Return or Space presses the default button, Escape the
// cancelling one — and, once answered, the keyboard back to that window.

#include <QtWidgets/QMessageBox>

namespace mosaro::AlertWindow {

// The window an alert belongs to: the active one, else the visible window in
// front (a window before a panel, one that stays on top first); nullptr when
// nothing is shown.
QWidget* owner();

// Readies a box made with owner() as its parent; both buttons are its own.
void prepare(QMessageBox& box, QAbstractButton* defaultButton, QAbstractButton* cancelButton);

} // namespace mosaro::AlertWindow
