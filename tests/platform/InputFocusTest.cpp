// Who holds the keyboard focus, asked of a private X server: one of our
// windows or a window inside one counts as ours, another client's window
// does not, and no focus, the root window or focus following the pointer
// is nobody's.

#include "platform/InputFocus.h"
#include "platform/PrivateXServer.h"

#include <xcb/xcb.h>

#include <gtest/gtest.h>

#include <cstdlib>

using namespace mosaro;
using mosaro::test::PrivateXServer;
using Holder = InputFocus::Holder;

namespace {

class InputFocusTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(server.error.empty()) << server.error;
        ours = xcb_connect(server.display.constData(), nullptr);
        theirs = xcb_connect(server.display.constData(), nullptr);
        ASSERT_FALSE(xcb_connection_has_error(ours));
        ASSERT_FALSE(xcb_connection_has_error(theirs));
        root = xcb_setup_roots_iterator(xcb_get_setup(ours)).data->root;
    }
    void TearDown() override {
        xcb_disconnect(ours);
        xcb_disconnect(theirs);
    }

    // A mapped window of the connection, inside parent (the root when none).
    xcb_window_t window(xcb_connection_t* c, xcb_window_t parent = XCB_WINDOW_NONE) {
        const xcb_window_t id = xcb_generate_id(c);
        xcb_create_window(c, XCB_COPY_FROM_PARENT, id, parent ? parent : root, 0, 0, 50, 50, 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT, 0, nullptr);
        xcb_map_window(c, id);
        roundTrip(c);
        return id;
    }
    // The focus set by the connection, done once the server answers it.
    static void focus(xcb_connection_t* c, xcb_window_t target) {
        xcb_set_input_focus(c, XCB_INPUT_FOCUS_PARENT, target, XCB_CURRENT_TIME);
        roundTrip(c);
    }
    static void roundTrip(xcb_connection_t* c) {
        std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
    }

    PrivateXServer server;
    xcb_connection_t* ours = nullptr;
    xcb_connection_t* theirs = nullptr;
    xcb_window_t root = XCB_WINDOW_NONE;
};

TEST_F(InputFocusTest, OursOtherOrNobodys) {
    const xcb_window_t grid = window(ours);
    const xcb_window_t alert = window(ours);
    const xcb_window_t inside = window(ours, alert);
    const xcb_window_t foreign = window(theirs);
    const xcb_window_t foreignInside = window(theirs, foreign);
    const std::vector<std::uint32_t> own{grid, alert};
    struct Case {
        const char* name;
        xcb_connection_t* setter;
        xcb_window_t target;
        Holder expected;
    };
    const Case cases[] = {
        {"the grid", ours, grid, Holder::own},
        {"another window of ours", ours, alert, Holder::own},
        {"a window inside ours", ours, inside, Holder::own},
        {"another client's window", theirs, foreign, Holder::other},
        {"a window inside another client's", theirs, foreignInside, Holder::other},
        {"the root window", theirs, root, Holder::none},
        {"no focus", theirs, XCB_WINDOW_NONE, Holder::none},
        {"the pointer's window", theirs, XCB_INPUT_FOCUS_POINTER_ROOT, Holder::none},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        focus(c.setter, c.target);
        EXPECT_EQ(InputFocus::holder(ours, own), c.expected);
    }
    EXPECT_EQ(InputFocus::holder(nullptr, own), Holder::none) << "no connection";
}

} // namespace
