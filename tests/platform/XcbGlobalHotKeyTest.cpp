// The X11 hot key against a private X server: the grabbed combination
// arrives whichever window has the focus, also with Num Lock on; after a
// change of combination the old one is dead; a combination held by another
// client cannot be registered.

#include "platform/XcbGlobalHotKey.h"
#include "platform/KeyCodes.h"
#include "platform/PrivateXServer.h"

#include <QDeadlineTimer>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryFile>

#include <xcb/xcb.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <memory>

using namespace mosaro;
using mosaro::test::PrivateXServer;

namespace {

class XcbGlobalHotKeyTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(server.error.empty()) << server.error;
        connection = xcb_connect(server.display.constData(), nullptr);
        ASSERT_FALSE(xcb_connection_has_error(connection));
        hotKey = std::make_unique<XcbGlobalHotKey>(connection);
        hotKey->installPressedHandler([this](GlobalHotKey::HotKeyID id) { pressed.push_back(id.id); });
    }
    void TearDown() override {
        hotKey.reset();
        if (connection) {
            xcb_disconnect(connection);
        }
    }

    void xdotool(const QStringList& arguments) {
        QProcess tool;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("DISPLAY", QString::fromLatin1(server.display));
        tool.setProcessEnvironment(environment);
        tool.start(QStringLiteral("xdotool"), arguments);
        ASSERT_TRUE(tool.waitForFinished(10000)) << "xdotool did not finish";
        ASSERT_EQ(tool.exitCode(), 0) << tool.readAllStandardError().toStdString();
    }

    // Reads events until done() holds; the presses read, in order.
    std::vector<quint32> readPresses(const std::function<bool()>& done) {
        pressed.clear();
        QDeadlineTimer guard(10000); // a failure, not a measurement
        while (!done() && !guard.hasExpired()) {
            if (xcb_generic_event_t* event = xcb_poll_for_event(connection)) {
                hotKey->handleEvent(event);
                std::free(event);
            }
        }
        return pressed;
    }
    // The id of the next registered press.
    std::optional<quint32> nextPress() {
        const auto presses = readPresses([this] { return !pressed.empty(); });
        return presses.empty() ? std::nullopt : std::optional(presses.front());
    }
    // Every press up to and with the first one of the marker's id.
    std::vector<quint32> pressesUntil(quint32 marker) {
        return readPresses([this, marker] { return !pressed.empty() && pressed.back() == marker; });
    }

    PrivateXServer server;
    xcb_connection_t* connection = nullptr;
    std::unique_ptr<XcbGlobalHotKey> hotKey;
    std::vector<quint32> pressed;
};

TEST_F(XcbGlobalHotKeyTest, TheGrabbedCombinationArrivesAlsoWithNumLockOn) {
    GlobalHotKey::HotKeyRef ref = 0;
    ASSERT_EQ(hotKey->registerHotKey(19, 768, {GlobalHotKey::fourCharCode("LRKY"), 1}, &ref),
              GlobalHotKey::noErr);
    xdotool({"key", "ctrl+shift+2"});
    EXPECT_EQ(nextPress(), 1u);
    xdotool({"key", "Num_Lock"});
    xdotool({"key", "ctrl+shift+2"});
    EXPECT_EQ(nextPress(), 1u);
    xdotool({"key", "Num_Lock"});
}

TEST_F(XcbGlobalHotKeyTest, AfterAChangeOfCombinationTheOldOneIsDead) {
    GlobalHotKey::HotKeyRef first = 0;
    ASSERT_EQ(hotKey->registerHotKey(19, 768, {0, 1}, &first), GlobalHotKey::noErr);
    ASSERT_EQ(hotKey->unregisterHotKey(first), GlobalHotKey::noErr);
    GlobalHotKey::HotKeyRef second = 0;
    ASSERT_EQ(hotKey->registerHotKey(96, 0, {0, 2}, &second), GlobalHotKey::noErr); // F5 alone
    // Events arrive in order: a live old grab would report its press first.
    xdotool({"key", "ctrl+shift+2", "F5"});
    EXPECT_EQ(nextPress(), 2u);
}

TEST_F(XcbGlobalHotKeyTest, OptionAndControlGrabAltAndSuperAndNeitherAlone) {
    GlobalHotKey::HotKeyRef ref = 0;
    // A (key code 0) with Option and Control, with Option alone, and F5 as the marker.
    ASSERT_EQ(
        hotKey->registerHotKey(0, KeyCodes::Carbon::optionKey | KeyCodes::Carbon::controlKey, {0, 3}, &ref),
        GlobalHotKey::noErr);
    ASSERT_EQ(hotKey->registerHotKey(0, KeyCodes::Carbon::optionKey, {0, 1}, &ref), GlobalHotKey::noErr);
    ASSERT_EQ(hotKey->registerHotKey(96, 0, {0, 9}, &ref), GlobalHotKey::noErr);
    xdotool({"key", "super+a", "alt+a", "alt+super+a", "super+a", "F5"});
    // Super alone fires nothing; Alt alone only its own grab; both together only theirs.
    EXPECT_EQ(pressesUntil(9), (std::vector<quint32>{1, 3, 9}));
}

TEST_F(XcbGlobalHotKeyTest, ACombinationAnotherClientHoldsCannotBeRegistered) {
    xcb_connection_t* other = xcb_connect(server.display.constData(), nullptr);
    ASSERT_FALSE(xcb_connection_has_error(other));
    {
        XcbGlobalHotKey holder(other);
        GlobalHotKey::HotKeyRef ref = 0;
        ASSERT_EQ(holder.registerHotKey(19, 768, {0, 1}, &ref), GlobalHotKey::noErr);
        EXPECT_EQ(hotKey->registerHotKey(19, 768, {0, 1}, &ref), GlobalHotKey::eventHotKeyExistsErr);
        EXPECT_EQ(hotKey->registerHotKey(200, 768, {0, 1}, &ref), GlobalHotKey::paramErr) << "no such key";
    }
    // A round trip, so the server has seen the other client let go.
    std::free(xcb_get_input_focus_reply(other, xcb_get_input_focus(other), nullptr));
    xcb_disconnect(other);
    GlobalHotKey::HotKeyRef ref = 0;
    EXPECT_EQ(hotKey->registerHotKey(19, 768, {0, 1}, &ref), GlobalHotKey::noErr) << "free again";
}

TEST(XcbGlobalHotKeyOffscreen, WithoutAnX11DisplayRegistrationFails) {
    XcbGlobalHotKey hotKey; // the tests run on the offscreen platform
    GlobalHotKey::HotKeyRef ref = 0;
    EXPECT_EQ(hotKey.registerHotKey(19, 768, {0, 1}, &ref), GlobalHotKey::unavailableErr);
}

} // namespace
