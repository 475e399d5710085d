#include "platform/InputFocus.h"

#include <xcb/xcb.h>

#include <algorithm>
#include <cstdlib>

namespace mosaro::InputFocus {

Holder holder(xcb_connection_t* connection, const std::vector<std::uint32_t>& ownWindows) {
    if (!connection || xcb_connection_has_error(connection)) {
        return Holder::none;
    }
    xcb_get_input_focus_reply_t* focus =
        xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr);
    if (!focus) {
        return Holder::none;
    }
    xcb_window_t window = focus->focus;
    std::free(focus);
    // PointerRoot is 1: the focus follows the pointer, so nobody holds it.
    if (window == XCB_WINDOW_NONE || window == XCB_INPUT_FOCUS_POINTER_ROOT) {
        return Holder::none;
    }
    // Up from the focused window to the root: a window inside one of ours is ours.
    for (int depth = 0; depth < 32; ++depth) {
        if (std::find(ownWindows.begin(), ownWindows.end(), window) != ownWindows.end()) {
            return Holder::own;
        }
        xcb_query_tree_reply_t* tree =
            xcb_query_tree_reply(connection, xcb_query_tree(connection, window), nullptr);
        if (!tree) {
            return Holder::none; // gone in the meantime
        }
        const xcb_window_t root = tree->root;
        const xcb_window_t parent = tree->parent;
        std::free(tree);
        if (window == root) {
            return Holder::none;
        }
        if (parent == root || parent == XCB_WINDOW_NONE) {
            return Holder::other;
        }
        window = parent;
    }
    return Holder::other;
}

} // namespace mosaro::InputFocus
