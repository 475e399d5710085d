#pragma once

// The Accessibility trust that global event monitoring and the gesture tap
// need. There is no such permission here: the process counts as trusted
// unless MOSARO_ACCESSIBILITY_TRUSTED is "0" or "false", or a test forces an
// answer. Asking for access only logs and runs the request handler (tests use
// it to play the user granting access).

#include <functional>
#include <optional>

namespace mosaro {

class AccessibilityPermission {
public:
    // Whether the process is trusted; never asks the user.
    static bool isProcessTrusted();
    // Asks the user for access and opens the settings pane for it.
    static void requestAccess();

    // Tests: force an answer (nullopt goes back to the environment's).
    static void setTrustedOverride(std::optional<bool> trusted);
    // Tests: what happens on a request, instead of only the log line.
    static void setRequestHandler(std::function<void()> handler);
};

} // namespace mosaro
