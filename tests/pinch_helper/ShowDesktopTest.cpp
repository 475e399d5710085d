// The show-desktop call against a private X server, with the test standing
// in for the window manager: the request reaches it as the client message a
// pager sends, the state is read back from the root window, and without a
// window manager that lists the feature nothing is sent.

#include "platform/gesture/ShowDesktop.h"
#include "platform/PrivateXServer.h"
#include "support/TestEnvironment.h"

#include <QDeadlineTimer>

#include <xcb/xcb.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <optional>

namespace mosaro::test {
namespace {

class ShowDesktopTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(server.error.empty()) << server.error;
        wm = xcb_connect(server.display.constData(), nullptr);
        ASSERT_FALSE(xcb_connection_has_error(wm));
        root = xcb_setup_roots_iterator(xcb_get_setup(wm)).data->root;
        showingDesktop = atom("_NET_SHOWING_DESKTOP");
        supported = atom("_NET_SUPPORTED");
        // What a window manager selects on the root window.
        const std::uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
        xcb_change_window_attributes(wm, root, XCB_CW_EVENT_MASK, &mask);
        roundTrip();
    }
    void TearDown() override { xcb_disconnect(wm); }

    xcb_atom_t atom(const char* name) {
        xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
            wm, xcb_intern_atom(wm, 0, std::uint16_t(std::strlen(name)), name), nullptr);
        const xcb_atom_t result = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
        std::free(reply);
        return result;
    }
    void roundTrip() { std::free(xcb_get_input_focus_reply(wm, xcb_get_input_focus(wm), nullptr)); }
    void listFeature() {
        xcb_change_property(wm, XCB_PROP_MODE_REPLACE, root, supported, XCB_ATOM_ATOM, 32, 1,
                            &showingDesktop);
        roundTrip();
    }
    void setState(std::uint32_t shown) {
        xcb_change_property(wm, XCB_PROP_MODE_REPLACE, root, showingDesktop, XCB_ATOM_CARDINAL, 32, 1,
                            &shown);
        roundTrip();
    }
    // The value of the next _NET_SHOWING_DESKTOP request the window manager
    // receives, nothing when none came before the marker: a property change
    // on the root made after the call, so everything sent before it is in.
    std::optional<std::uint32_t> nextRequest() {
        const xcb_atom_t marker = atom("MOSARO_TEST_MARKER");
        const std::uint32_t select = XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT |
                                     XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_PROPERTY_CHANGE;
        xcb_change_window_attributes(wm, root, XCB_CW_EVENT_MASK, &select);
        const std::uint32_t one = 1;
        xcb_change_property(wm, XCB_PROP_MODE_REPLACE, root, marker, XCB_ATOM_CARDINAL, 32, 1, &one);
        xcb_flush(wm);
        std::optional<std::uint32_t> request;
        QDeadlineTimer limit(10000); // a failure, not a measurement
        while (!limit.hasExpired()) {
            xcb_generic_event_t* event = xcb_poll_for_event(wm);
            if (!event) {
                continue;
            }
            const int type = event->response_type & ~0x80;
            bool done = false;
            if (type == XCB_CLIENT_MESSAGE) {
                const auto* message = reinterpret_cast<xcb_client_message_event_t*>(event);
                if (message->type == showingDesktop && !request) {
                    request = message->data.data32[0];
                }
            } else if (type == XCB_PROPERTY_NOTIFY) {
                done = reinterpret_cast<xcb_property_notify_event_t*>(event)->atom == marker;
            }
            std::free(event);
            if (done) {
                break;
            }
        }
        return request;
    }

    PrivateXServer server;
    xcb_connection_t* wm = nullptr;
    xcb_window_t root = XCB_WINDOW_NONE;
    xcb_atom_t showingDesktop = XCB_ATOM_NONE;
    xcb_atom_t supported = XCB_ATOM_NONE;
};

TEST_F(ShowDesktopTest, AsksTheWindowManagerAndReadsTheStateBack) {
    ScopedEnvironmentVariable display("DISPLAY", server.display);
    const auto desktop = makeXcbShowDesktop();

    // No window manager lists the feature: nothing is asked.
    desktop->set(true);
    EXPECT_EQ(nextRequest(), std::nullopt);

    listFeature();
    desktop->set(true);
    EXPECT_EQ(nextRequest(), 1u);
    desktop->set(false);
    EXPECT_EQ(nextRequest(), 0u);

    EXPECT_FALSE(desktop->isActive()) << "no state on the root yet";
    setState(1);
    EXPECT_TRUE(desktop->isActive());
    setState(0);
    EXPECT_FALSE(desktop->isActive());
}

TEST(ShowDesktop, WithoutAnXServerNothingHappens) {
    ScopedEnvironmentVariable display("DISPLAY", QByteArray());
    qunsetenv("DISPLAY");
    const auto desktop = makeXcbShowDesktop();
    desktop->set(true);
    EXPECT_FALSE(desktop->isActive());
}

} // namespace
} // namespace mosaro::test
