#pragma once

// The message box on screen, for tests that answer alerts from inside their
// modal loop.

#include <QtWidgets/QApplication>
#include <QtWidgets/QMessageBox>

namespace mosaro::test {

inline QMessageBox* openAlert() {
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (auto* box = qobject_cast<QMessageBox*>(widget); box && box->isVisible()) {
            return box;
        }
    }
    return nullptr;
}

} // namespace mosaro::test
