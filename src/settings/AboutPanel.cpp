/*
 * Builds the About text from an optional info dictionary and shows it in a message box. With an
 * owner window the box is window-modal and the call returns at once; without one it blocks until
 * answered.
 */
#include "settings/AboutPanel.h"

#include "platform/Bundle.h"
#include "settings/AlertWindow.h"

#include <QtWidgets/QApplication>
#include <QtWidgets/QMessageBox>
#include <QtWidgets/QPushButton>

namespace mosaro {
namespace {

QString stringOr(const std::optional<QVariantMap>& info, const QString& key, const QString& fallback) {
    if (!info) {
        return fallback;
    }
    const QVariant value = info->value(key);
    // A missing key gives an invalid variant, which is not a string either, so it ends in the
    // fallback. A number is not converted: a build stored as 42 reads "Unknown".
    return value.metaType().id() == QMetaType::QString ? value.toString() : fallback;
}

} // namespace

AboutText aboutText(const std::optional<QVariantMap>& info) {
    const QString unknown = QStringLiteral("Unknown");
    const QString version = stringOr(info, QStringLiteral("CFBundleShortVersionString"), unknown);
    const QString build = stringOr(info, QStringLiteral("CFBundleVersion"), unknown);
    return {QStringLiteral("Mosaro"), QStringLiteral("Version %1 (Build %2)").arg(version, build)};
}

void showAboutPanel() {
    const AboutText text = aboutText(Bundle::main().infoDictionary());
    QWidget* window = AlertWindow::owner();
    auto* alert = new QMessageBox(window);
    alert->setAttribute(Qt::WA_DeleteOnClose);
    alert->setIcon(QMessageBox::Information);
    alert->setText(text.message);
    alert->setInformativeText(text.informative);
    alert->setStandardButtons(QMessageBox::NoButton);
    QAbstractButton* ok = alert->addButton(QStringLiteral("OK"), QMessageBox::AcceptRole);
    // The single button serves as both default and escape button, so Return and Escape close the
    // box alike.
    AlertWindow::prepare(*alert, ok, ok);
    if (const QIcon icon = QApplication::windowIcon(); !icon.isNull()) {
        alert->setIconPixmap(icon.pixmap(64, 64));
    }
    if (window) {
        alert->setWindowModality(Qt::WindowModal);
        alert->open(); // nothing to do when it closes
    } else {
        alert->exec();
    }
}

} // namespace mosaro
