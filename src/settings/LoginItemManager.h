#pragma once

// Starting at login: the registration of this program as a login item, and
// the guess at start-up whether this launch is a login launch (then the
// grid window is built but not shown).

#include "platform/Workspace.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace mosaro {

class LoginItemManager {
public:
    static LoginItemManager& shared();

    // Whether the login item is registered and enabled.
    bool isEnabled() const;
    // Registers (true) or unregisters (false) the login item; throws the
    // service's Error unchanged on failure. Main thread.
    void setEnabled(bool enabled);

    // When this process started, in seconds since 1970; 0 when unknown.
    double processStartTime() const;

    // What the login guess looks at.
    struct LaunchFacts {
        bool applicationHidden = false;
        QStringList arguments;
        std::optional<RunningApplication> frontmostApplication;
        std::optional<QString> ownBundleIdentifier;
        double systemUptime = 0;     // seconds since boot
        double now = 0;              // seconds since 1970
        double processStartTime = 0; // seconds since 1970; 0 when unknown
    };
    // The facts of this launch, gathered now (main thread).
    LaunchFacts currentLaunchFacts() const;
    static bool wasLaunchedAtLogin(const LaunchFacts& facts);
    bool wasLaunchedAtLogin() const;

private:
    LoginItemManager() = default;
};

} // namespace mosaro
