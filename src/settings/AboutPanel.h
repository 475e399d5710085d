#pragma once

// The About alert: the product name, its version and build.

#include <QString>
#include <QVariantMap>
#include <QtWidgets/QMessageBox>

#include <optional>

namespace mosaro {

struct AboutText {
    QString message;     // "Mosaro"
    QString informative; // "Version <version> (Build <build>)"
};
// From the main bundle's Info.plist; "Unknown" for a value that is not a string.
AboutText aboutText(const std::optional<QVariantMap>& info);

// Shows the alert (main thread): as a sheet on the window in front, which
// returns at once, else as a modal alert.
void showAboutPanel();

} // namespace mosaro
