/*
 * Answers the core's requests for alerts, file choices and bundle choices with Qt dialogs.
 * install() only registers the handlers; each runs later, blocks in its dialog and returns the
 * answer as a button index, a path or a list of paths. They capture nothing, so they don't depend
 * on install()'s scope.
 */
#include "views/main/PlatformDialogs.h"

#include "platform/Dialogs.h"
#include "settings/AlertWindow.h"
#include "settings/Utils.h"

#include <QtWidgets/QAbstractItemView>
#include <QtWidgets/QApplication>
#include <QtWidgets/QFileDialog>
#include <QtWidgets/QMessageBox>
#include <QtWidgets/QPushButton>

#include <QDir>

namespace mosaro::PlatformDialogs {

void install() {
    Dialogs::setAlertHandler([](const Dialogs::Alert& alert) {
        QMessageBox box(AlertWindow::owner());
        box.setText(alert.title);
        box.setInformativeText(alert.informativeText);
        // Keeps a title that contains something like markup from being rendered as such.
        box.setTextFormat(Qt::PlainText);
        box.setIcon(alert.style == Dialogs::Alert::Style::informational ? QMessageBox::Information
                    : alert.style == Dialogs::Alert::Style::critical    ? QMessageBox::Critical
                                                                        : QMessageBox::Warning);
        // Kept in the alert's order, because the position in this list is the answer returned.
        QList<QAbstractButton*> buttons;
        for (const QString& title : alert.buttons) {
            buttons << box.addButton(title, QMessageBox::AcceptRole);
        }
        // front() and back() below need at least one button; with just one, both are the same.
        if (buttons.isEmpty()) {
            buttons << box.addButton(QStringLiteral("OK"), QMessageBox::AcceptRole);
        }
        // The first button confirms, the last one of a choice cancels.
        AlertWindow::prepare(box, buttons.front(), buttons.back());
        box.exec();
        const int chosen = int(buttons.indexOf(box.clickedButton()));
        // A box closed without a click gives -1, which counts as the last button: with three
        // buttons the answer is 2.
        return chosen >= 0 ? chosen : int(buttons.size()) - 1;
    });
    Dialogs::setFilePanelHandler([](const Dialogs::FilePanel& panel) -> std::optional<QString> {
        QStringList patterns;
        for (const QString& ext : panel.allowedExtensions) {
            patterns << QStringLiteral("*.") + ext;
        }
        // Extensions png and jpg become the single filter "*.png *.jpg".
        const QString filter = patterns.join(QLatin1Char(' '));
        QString chosen;
        if (panel.kind == Dialogs::FilePanel::Kind::save) {
            chosen = QFileDialog::getSaveFileName(QApplication::activeWindow(), panel.title,
                                                  QDir::home().filePath(panel.suggestedName), filter);
        } else {
            chosen = QFileDialog::getOpenFileName(QApplication::activeWindow(), panel.title, QDir::homePath(),
                                                  filter);
        }
        // QFileDialog reports a cancelled choice as an empty path.
        if (chosen.isEmpty()) {
            return std::nullopt;
        }
        return chosen;
    });
    Dialogs::setBundlePanelHandler([](const Dialogs::BundlePanel& panel) -> std::optional<QStringList> {
        // Bundles are folders here: a folder panel that lets several be picked.
        QFileDialog dialog(QApplication::activeWindow(), panel.title, Utils::applicationFolders().value(0));
        dialog.setFileMode(QFileDialog::Directory);
        // The loop below needs the views of Qt's own dialog, which a native panel would not offer,
        // so this has to be set first. Directory mode alone lets just one folder be picked.
        dialog.setOption(QFileDialog::DontUseNativeDialog);
        dialog.setOption(QFileDialog::ShowDirsOnly);
        for (auto* view : dialog.findChildren<QAbstractItemView*>()) {
            view->setSelectionMode(QAbstractItemView::ExtendedSelection);
        }
        if (dialog.exec() != QDialog::Accepted) {
            return std::nullopt;
        }
        QStringList bundles;
        for (const QString& path : dialog.selectedFiles()) {
            // Other folders are dropped silently, so an accepted dialog may return an empty list,
            // which differs from the nullopt of a cancelled one.
            if (path.endsWith(QLatin1String(".app"))) {
                bundles << path;
            }
        }
        return bundles;
    });
}

} // namespace mosaro::PlatformDialogs
