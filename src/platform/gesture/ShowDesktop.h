#pragma once

// Showing the desktop: the window manager's _NET_SHOWING_DESKTOP where one
// is running, through xcb.

#include <memory>

namespace mosaro {

class ShowDesktop {
public:
    virtual ~ShowDesktop() = default;
    // Whether the desktop is shown right now; false when that cannot be told.
    virtual bool isActive() = 0;
    // Shows the desktop (true) or hides it again (false).
    virtual void set(bool show) = 0;
};

// Connects to the X server named by DISPLAY at first use; without one both
// calls do nothing (isActive answers false).
std::unique_ptr<ShowDesktop> makeXcbShowDesktop();

} // namespace mosaro
