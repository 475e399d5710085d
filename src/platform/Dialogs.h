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

using AlertHandler = std::function<int(const Alert&)>;
using FilePanelHandler = std::function<std::optional<QString>(const FilePanel&)>;

// Shows the alert; the index of the button chosen (0 without a handler).
int showAlert(const Alert& alert);
// Runs the panel; the chosen path, nothing when cancelled.
std::optional<QString> runFilePanel(const FilePanel& panel);

void setAlertHandler(AlertHandler handler);
void setFilePanelHandler(FilePanelHandler handler);

} // namespace mosaro::Dialogs
