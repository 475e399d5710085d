// What the launcher answers the updater: the grid out of the way and a
// regular application while update windows show, an accessory again after.

#include "shell/UpdateWindowProxy.h"
#include "platform/LoopbackServer.h"
#include "settings/Configuration.h"
#include "shell/ShellFakes.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace mosaro;
using namespace mosaro::test;

namespace {

// Calls the updater's callbacks on an UpdateWindowProxy and checks the grid window, the activation
// policy and the journal kept by the activation fake. Showing an update hides the grid and makes
// the application regular, and the end of the update cycle makes it an accessory again; a modal
// alert just hides the grid. The last test runs a real Updater against a local feed, with the
// proxy receiving its callbacks.
class UpdateProxyTest : public ShellTest {
protected:
    UpdateProxyTest() { window.resize(300, 200); }
    // The window mode lives in the shared configuration, so a test that ends in window mode would
    // otherwise pass it on to the next.
    ~UpdateProxyTest() override { Configuration::shared().setWindowMode(WindowMode::fullScreen); }

    QWidget window;
    // The proxy asks for the window through a callback that may return null. The window is
    // declared first and so outlives the proxy.
    UpdateWindowProxy proxy{[this]() -> QWidget* { return &window; }};
};

} // namespace

TEST_F(UpdateProxyTest, AnUpdateToShowHidesTheGridAndMakesARegularFrontmostApplication) {
    struct Case {
        const char* name;
        WindowMode mode;
        bool visible;
        QStringList journal;
        int selfActivations;
    };
    // Full screen adds a menu bar step, which has to come before the policy change; window mode
    // has none. The application activates itself once if the grid was already hidden, and not at
    // all if it was on screen.
    const Case cases[] = {
        {"full screen, shown", WindowMode::fullScreen, true, {"menubar 0.005", "policy"}, 0},
        {"full screen, hidden", WindowMode::fullScreen, false, {"menubar 0.005", "policy"}, 1},
        {"window, shown", WindowMode::window, true, {"policy"}, 0},
        {"window, hidden", WindowMode::window, false, {"policy"}, 1},
    };
    for (const Case& c : cases) {
        // The fake keeps adding to its records, and the previous case ended with a change back to
        // accessory, which would show up in this case's lists.
        activation->journal.clear();
        activation->policies.clear();
        activation->selfActivations = 0;
        Configuration::shared().setWindowMode(c.mode);
        window.setVisible(c.visible);
        proxy.standardUserDriverWillHandleShowingUpdate(true, UpdateItem{"130", "1.3.0", {}});
        EXPECT_TRUE(proxy.isShowingUpdateUI()) << c.name;
        EXPECT_FALSE(window.isVisible()) << c.name;
        EXPECT_EQ(activation->journal, c.journal) << c.name;
        EXPECT_EQ(activation->policies, std::vector<ActivationPolicy>{ActivationPolicy::regular}) << c.name;
        EXPECT_EQ(activation->selfActivations, c.selfActivations) << c.name;

        // Ends the cycle, which also puts the proxy back to its idle state for the next case.
        proxy.updaterWillFinishUpdateCycle(QString());
        EXPECT_FALSE(proxy.isShowingUpdateUI());
        EXPECT_EQ(activation->activationPolicy(), ActivationPolicy::accessory) << c.name;
    }
}

TEST_F(UpdateProxyTest, AModalAlertOnlyOrdersTheGridOut) {
    for (WindowMode mode : {WindowMode::fullScreen, WindowMode::window}) {
        activation->journal.clear();
        Configuration::shared().setWindowMode(mode);
        window.show();
        proxy.standardUserDriverWillShowModalAlert();
        EXPECT_FALSE(window.isVisible());
        EXPECT_FALSE(proxy.isShowingUpdateUI());
        // No "policy" entry in either mode: unlike a shown update, an alert leaves the
        // application's policy as it is.
        EXPECT_EQ(activation->journal,
                  mode == WindowMode::fullScreen ? QStringList{"menubar 0.005"} : QStringList{});
    }
    // Without a grid window nothing is hidden, and nothing fails.
    UpdateWindowProxy windowless([]() -> QWidget* { return nullptr; });
    windowless.standardUserDriverWillShowModalAlert();
}

TEST_F(UpdateProxyTest, ItNeverAsksForPermissionAndAFoundUpdateIsReported) {
    EXPECT_FALSE(proxy.shouldPromptForPermissionToCheckForUpdates());
    EXPECT_TRUE(proxy.supportsGentleScheduledUpdateReminders());
    // The answer is yes for both values of the second argument.
    EXPECT_TRUE(proxy.standardUserDriverShouldHandleShowingScheduledUpdate({}, false));
    EXPECT_TRUE(proxy.standardUserDriverShouldHandleShowingScheduledUpdate({}, true));

    // A scheduled check that finds 1.3.0 through the real updater.
    LoopbackServer server(
        {{"/appcast.xml",
          {200,
           R"(<?xml version="1.0"?><rss version="2.0" xmlns:sparkle="http://www.andymatuschak.org/xml-namespaces/sparkle"><channel>)"
           R"(<item><title>Mosaro 1.3.0</title><sparkle:version>130</sparkle:version><sparkle:shortVersionString>1.3.0</sparkle:shortVersionString>)"
           R"(<enclosure url="https://example.com/M.zip" length="1" type="application/octet-stream"/></item></channel></rss>)",
           "application/xml"}}});
    // The running version is 1.2.0, so the feed's 1.3.0 counts as newer.
    Updater updater(&proxy, {}, QStringLiteral("1.2.0"));
    updater.setFeedURL(server.url("/appcast.xml"));
    window.show();
    // Set up before the check starts, so the finishing signal can't be missed.
    QSignalSpy finished(&updater, &Updater::checkFinished);
    updater.checkForUpdates();
    ASSERT_TRUE(finished.wait(10000));
    MainQueue::drain();
    EXPECT_EQ(count(QStringLiteral("mosaromac_update_available")), 1);
    // The count above guarantees one match; without it this loop would pass even if no such event
    // had been sent. The version reported is the feed's short string 1.3.0, not its build number
    // 130.
    for (const auto& e : analytics->events()) {
        if (e.name == QLatin1String("mosaromac_update_available")) {
            EXPECT_EQ(e.properties, (QVariantMap{{QStringLiteral("new_version"), QStringLiteral("1.3.0")}}));
        }
    }
    EXPECT_FALSE(window.isVisible()); // out of the way of the updater's alert
    EXPECT_FALSE(proxy.isShowingUpdateUI());
    EXPECT_EQ(activation->activationPolicy(), ActivationPolicy::accessory);
    // A single request means that the enclosure named in the feed was not downloaded.
    ASSERT_EQ(server.requests().size(), 1u); // the feed, nothing else
}
