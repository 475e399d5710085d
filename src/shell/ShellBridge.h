#pragma once

// What the rest of the program needs of the application shell: the
// application to return to, showing, hiding and testing the grid window, and
// whether the application is hidden. The shell installs its own bridge;
// until then there is no window and no previous application.

#include "platform/Workspace.h"

#include <QString>

#include <memory>
#include <optional>

namespace mosaro {

class ShellBridge {
public:
    virtual ~ShellBridge() = default;

    static std::shared_ptr<ShellBridge> shared();
    // nullptr puts the default (no window) back.
    static void setShared(std::shared_ptr<ShellBridge> bridge);

    // The application to re-activate when the grid hides; cleared by hideWindow.
    virtual std::optional<RunningApplication> previousApp() const { return std::nullopt; }
    // The last other application that became active.
    virtual std::optional<RunningApplication> lastExternalApp() const { return std::nullopt; }
    // Hides the grid window when it is shown, re-activating the previous
    // application only when asked to.
    virtual void hideWindow(const QString& trigger, bool reactivate) {
        (void)trigger;
        (void)reactivate;
    }
    // Shows the grid window (creating it on first use) when show is true.
    virtual void showWindow(bool show, const QString& trigger) {
        (void)show;
        (void)trigger;
    }
    // While true, losing the focus does not hide the grid (a system prompt
    // of our own has it).
    virtual void setShouldPreventHiding(bool prevent) { (void)prevent; }
    // Whether the grid counts as shown.
    virtual bool isGridVisible() const { return false; }
    // Whether the application as a whole is hidden.
    virtual bool isApplicationHidden() const { return false; }
};

} // namespace mosaro
