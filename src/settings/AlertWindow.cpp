/*
 * Picks the window an alert should belong to and sets up a message box for it. The box takes its
 * stacking level from its parent, so the parent has to be set before the box is prepared.
 */
#include "settings/AlertWindow.h"

#include <QtWidgets/QApplication>
#include <QtWidgets/QPushButton>

#include <QPointer>

namespace mosaro::AlertWindow {

QWidget* owner() {
    if (QWidget* active = QApplication::activeWindow()) {
        return active;
    }
    QWidget* best = nullptr;
    int bestRank = -1;
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        const Qt::WindowType type = widget->windowType();
        if (!widget->isVisible() || widget->isMinimized() || (type != Qt::Window && type != Qt::Dialog)) {
            continue; // menus, tool tips and the like own no alert
        }
        // Plain windows rank 2, or 3 on top; dialogs 0, or 1 on top. A plain window thus beats a
        // dialog that stays on top, and the strict comparison keeps the first of equals.
        const int rank =
            (type == Qt::Window ? 2 : 0) + (widget->windowFlags() & Qt::WindowStaysOnTopHint ? 1 : 0);
        if (rank > bestRank) {
            best = widget;
            bestRank = rank;
        }
    }
    return best;
}

void prepare(QMessageBox& box, QAbstractButton* defaultButton, QAbstractButton* cancelButton) {
    QWidget* owner = box.parentWidget() ? box.parentWidget()->window() : nullptr;
    // Transient for its owner, and on the owner's level: never behind it.
    if (owner && (owner->windowFlags() & Qt::WindowStaysOnTopHint)) {
        box.setWindowFlag(Qt::WindowStaysOnTopHint);
    }
    if (auto* push = qobject_cast<QPushButton*>(defaultButton)) {
        box.setDefaultButton(push);
    }
    box.setEscapeButton(cancelButton);
    if (owner) {
        // The owner is the connection's context, so the connection goes away with it.
        QObject::connect(&box, &QDialog::finished, owner, [guard = QPointer<QWidget>(owner)] {
            if (guard && guard->isVisible()) {
                guard->activateWindow();
            }
        });
    }
}

} // namespace mosaro::AlertWindow
