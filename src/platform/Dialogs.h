#pragma once

// Alerts and file panels. The window layer installs real ones; tests install
// their own answers. Without an installed handler an alert is only logged
// and a panel is cancelled.

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace mosaro::Dialogs {

struct Alert {
    enum class Style { warning, informational, critical };
    QString title;
    QString informativeText;
    Style style = Style::warning;
    QStringList buttons; // empty: one default button
};

struct FilePanel {
    enum class Kind { open, save };
    Kind kind = Kind::open;
    QString title;
    QStringList allowedExtensions; // without dots
    QString suggestedName;         // save panels
};

// An open panel that picks application bundles, several at once.
struct BundlePanel {
    QString title;
};

using AlertHandler = std::function<int(const Alert&)>;
using FilePanelHandler = std::function<std::optional<QString>(const FilePanel&)>;
using BundlePanelHandler = std::function<std::optional<QStringList>(const BundlePanel&)>;

// Shows the alert; the index of the button chosen. Without a handler: the
// last button (the cancelling one) of a choice, else 0.
int showAlert(const Alert& alert);
// Runs the panel; the chosen path, nothing when cancelled.
std::optional<QString> runFilePanel(const FilePanel& panel);

// Runs the panel; the chosen bundle paths in the panel's order (possibly
// none), nothing when it was dismissed.
std::optional<QStringList> runBundlePanel(const BundlePanel& panel);

void setAlertHandler(AlertHandler handler);
void setFilePanelHandler(FilePanelHandler handler);
void setBundlePanelHandler(BundlePanelHandler handler);

} // namespace mosaro::Dialogs
