/*
 * Reads and changes the desktop-shown state on the X root window through an xcb connection. Both
 * public calls first go through connect(), which at first use opens the display, finds the root
 * window and looks up two atoms, and afterwards checks that the connection still works. The state
 * is read straight from the root property, but changed by a message to the window manager, sent
 * when the manager lists the hint as supported.
 */
#include "platform/gesture/ShowDesktop.h"

#include <QLoggingCategory>

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>

namespace mosaro {

namespace {

const QLoggingCategory& desktopLog() {
    static const QLoggingCategory logger("com.quorvane.mosaro.pinchhelper.desktop", QtInfoMsg);
    return logger;
}

class XcbShowDesktop : public ShowDesktop {
public:
    ~XcbShowDesktop() override {
        if (connection_) {
            xcb_disconnect(connection_);
        }
    }

    bool isActive() override {
        if (!connect()) {
            return false;
        }
        const auto cookie = xcb_get_property(connection_, 0, root_, showingDesktop_, XCB_ATOM_CARDINAL, 0, 1);
        xcb_get_property_reply_t* reply = xcb_get_property_reply(connection_, cookie, nullptr);
        bool shown = false;
        // A property that is not set comes back with another type and no value, so it reads as not
        // shown. The length is in bytes, and 4 of them make the one 32-bit value copied below.
        if (reply && reply->type == XCB_ATOM_CARDINAL && reply->format == 32 &&
            xcb_get_property_value_length(reply) >= 4) {
            std::uint32_t value = 0;
            std::memcpy(&value, xcb_get_property_value(reply), sizeof value);
            shown = value != 0;
        }
        std::free(reply);
        return shown;
    }

    void set(bool show) override {
        if (!connect()) {
            qCDebug(desktopLog(), "[Pinch] no X server: desktop not %s", show ? "shown" : "hidden");
            return;
        }
        if (!windowManagerSupportsIt()) {
            qCDebug(desktopLog(), "[Pinch] the window manager cannot show the desktop");
            return;
        }
        xcb_client_message_event_t message;
        std::memset(&message, 0, sizeof message);
        message.response_type = XCB_CLIENT_MESSAGE;
        message.format = 32;
        message.window = root_;
        message.type = showingDesktop_;
        message.data.data32[0] = show ? 1 : 0;
        // The two substructure masks on the root window are what a window manager listens with, so
        // the message reaches it as a request; writing the property directly would not ask it to
        // do anything.
        xcb_send_event(connection_, 0, root_,
                       XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                       reinterpret_cast<const char*>(&message));
        // A round trip: the request is handled before the caller goes on, so
        // whatever it does next cannot overtake it at the server.
        std::free(xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr));
    }

private:
    // Connects once, at first use; false without a working connection.
    bool connect() {
        if (!tried_) {
            // Set before the attempt, so a failure is remembered: later calls return false without
            // trying the display again.
            tried_ = true;
            if (std::getenv("DISPLAY") == nullptr) {
                return false;
            }
            int screenNumber = 0;
            xcb_connection_t* connection = xcb_connect(nullptr, &screenNumber);
            // xcb_connect returns an object even on failure, and that object has to be
            // disconnected too.
            if (xcb_connection_has_error(connection)) {
                xcb_disconnect(connection);
                return false;
            }
            xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(connection));
            // Walks to the screen that DISPLAY selects; rem counts the screens left and is 0 once
            // the list has run out.
            for (int i = 0; i < screenNumber && screens.rem; ++i) {
                xcb_screen_next(&screens);
            }
            if (!screens.rem) {
                xcb_disconnect(connection);
                return false;
            }
            // Has to be set before the atom() calls, which send their requests over connection_.
            connection_ = connection;
            root_ = screens.data->root;
            showingDesktop_ = atom("_NET_SHOWING_DESKTOP");
            supported_ = atom("_NET_SUPPORTED");
        }
        // The error state is asked on each call, because the server can go away after a good
        // start.
        return connection_ && !xcb_connection_has_error(connection_) && showingDesktop_ != XCB_ATOM_NONE;
    }

    xcb_atom_t atom(const char* name) {
        const auto cookie =
            xcb_intern_atom(connection_, 0, static_cast<std::uint16_t>(std::strlen(name)), name);
        xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(connection_, cookie, nullptr);
        const xcb_atom_t result = reply ? reply->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
        std::free(reply);
        return result;
    }

    // Whether the running window manager lists _NET_SHOWING_DESKTOP.
    bool windowManagerSupportsIt() {
        const auto cookie = xcb_get_property(connection_, 0, root_, supported_, XCB_ATOM_ATOM, 0, 1024);
        xcb_get_property_reply_t* reply = xcb_get_property_reply(connection_, cookie, nullptr);
        bool found = false;
        if (reply && reply->type == XCB_ATOM_ATOM && reply->format == 32) {
            // The length is in bytes and an atom takes 4, so 40 bytes hold 10 atoms. The request
            // covers at most 1024.
            const int count = xcb_get_property_value_length(reply) / 4;
            const auto* atoms = static_cast<const xcb_atom_t*>(xcb_get_property_value(reply));
            for (int i = 0; i < count && !found; ++i) {
                found = atoms[i] == showingDesktop_;
            }
        }
        std::free(reply);
        return found;
    }

    bool tried_ = false;
    xcb_connection_t* connection_ = nullptr;
    xcb_window_t root_ = 0;
    xcb_atom_t showingDesktop_ = XCB_ATOM_NONE;
    xcb_atom_t supported_ = XCB_ATOM_NONE;
};

} // namespace

std::unique_ptr<ShowDesktop> makeXcbShowDesktop() {
    return std::make_unique<XcbShowDesktop>();
}

} // namespace mosaro
