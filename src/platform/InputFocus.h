#pragma once

// Who holds the X11 keyboard focus, asked of the server itself. Qt learns of
// a focus change only when the events arrive and, when one window of ours
// hands the focus to another, may report the application inactive in
// between; the server knows at once.

#include <cstdint>
#include <vector>

struct xcb_connection_t;

namespace mosaro::InputFocus {

enum class Holder {
    own,   // one of the given windows, or a window inside one of them
    other, // another client's window
    none,  // nobody: no focus, the root window or focus following the pointer
};

Holder holder(xcb_connection_t* connection, const std::vector<std::uint32_t>& ownWindows);

} // namespace mosaro::InputFocus
