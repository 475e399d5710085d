#pragma once

// What the application object does about being in front: whether this
// process is the active one, the Dock-icon policy and the menu-bar call
// (both recorded only: there is no Dock or global menu bar here), and
// bringing another application forward through the window manager (EWMH).
// It announces when this process becomes or stops being active and when
// another application comes to the front. Tests install their own.

#include "platform/Workspace.h"

#include <QObject>

#include <memory>
#include <optional>

namespace mosaro {

enum class ActivationPolicy { regular, accessory, prohibited };

class AppActivation : public QObject {
    Q_OBJECT
public:
    struct MenuBarCall {
        double inset = 0;
        double alpha = 0;
        double third = 0;
        friend bool operator==(const MenuBarCall&, const MenuBarCall&) = default;
    };

    // watchSystem false: no signals from Qt or X11 (tests send their own).
    explicit AppActivation(bool watchSystem = true);
    ~AppActivation() override;

    static std::shared_ptr<AppActivation> shared();
    // nullptr puts the standard one back.
    static void setShared(std::shared_ptr<AppActivation> activation);

    // Whether one of this process's windows has the keyboard focus.
    virtual bool isActive() const;
    // Asks for this process to be in front (its windows ask for the focus
    // themselves; this records the wish).
    virtual void activateIgnoringOtherApps();

    virtual ActivationPolicy activationPolicy() const { return policy_; }
    virtual void setActivationPolicy(ActivationPolicy policy);

    // The full-screen menu-bar call (inset, alpha, third number).
    virtual void setMenuBarInsetAndAlpha(double inset, double alpha, double third);
    std::optional<MenuBarCall> lastMenuBarCall() const { return lastMenuBarCall_; }

    // Brings a window of the application forward. False when X11 knows no
    // window of it.
    virtual bool activate(const RunningApplication& application);

signals:
    void didBecomeActive();
    void didResignActive();
    // Another application came to the front (as far as the window manager tells).
    void didActivateApplication(const mosaro::RunningApplication& application);

private:
    struct X11Watch;
    std::unique_ptr<X11Watch> x11_;
    ActivationPolicy policy_ = ActivationPolicy::regular;
    std::optional<MenuBarCall> lastMenuBarCall_;
};

} // namespace mosaro
