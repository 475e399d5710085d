/*
 * Checks the login-item switch and the guess whether a launch came from a login. The switch tests
 * drive the shared manager against a service whose autostart entry lies in a temporary config
 * folder, so a change shows up as a file, a status and a log line. The guess is first tested as a
 * rule over made-up launch facts, then with the facts gathered from the running process. Manager,
 * main-app service and shell bridge are shared by the whole process, so what a test installs there
 * affects later calls.
 */
#include "settings/LoginItemManager.h"
#include "model/MosaroItemNode.h"
#include "platform/Bundle.h"
#include "platform/LoginItemService.h"
#include "settings/Error.h"
#include "settings/LaunchFakes.h"
#include "support/TestEnvironment.h"

#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

using namespace mosaro;

namespace {

// The manager against a service whose entry lives in a temporary config folder.
class LoginItemManagerSwitch : public test::EnvironmentTest {
protected:
    // Members are initialised before SetUp, so the service object already exists here. The
    // variable is redirected before any test uses the service, which keeps the user's real
    // autostart folder out of reach.
    void SetUp() override {
        oldConfig_ = qgetenv("XDG_CONFIG_HOME");
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(env->home() + "/config"));
        LoginItemService::setMainAppService(service);
    }
    void TearDown() override {
        LoginItemService::setMainAppService(nullptr);
        // A null array means the variable was not set at all, so it is removed again. Putting the
        // null value back would leave it set but empty.
        if (oldConfig_.isNull()) {
            qunsetenv("XDG_CONFIG_HOME");
        } else {
            qputenv("XDG_CONFIG_HOME", oldConfig_);
        }
    }
    // The file name is the identifier given to the service plus ".desktop", so the two must change
    // together.
    QString entry() const { return env->home() + "/config/autostart/com.example.me.desktop"; }

    std::shared_ptr<LoginItemService> service =
        std::make_shared<LoginItemService>("com.example.me", "/opt/Mosaro/MosaroMac");

private:
    QByteArray oldConfig_;
};

TEST_F(LoginItemManagerSwitch, TheAutostartEntryComesAndGoesWithSetEnabled) {
    auto& manager = LoginItemManager::shared();
    EXPECT_FALSE(manager.isEnabled());
    {
        test::LogCapture log;
        manager.setEnabled(true);
        EXPECT_TRUE(log.has("Mosaro.general", QtInfoMsg, "Successfully registered app for login"));
    }
    EXPECT_TRUE(QFileInfo::exists(entry()));
    EXPECT_TRUE(manager.isEnabled());
    {
        test::LogCapture log;
        manager.setEnabled(true); // again: the success line again
        // The capture is new in this block and the whole list is compared, so the repeated call
        // must log exactly one line of its own.
        EXPECT_EQ(log.messages("Mosaro.general"), QStringList{"Successfully registered app for login"});
    }
    {
        test::LogCapture log;
        manager.setEnabled(false);
        EXPECT_TRUE(log.has("Mosaro.general", QtInfoMsg, "Successfully unregistered app from login"));
    }
    EXPECT_FALSE(QFileInfo::exists(entry()));
    EXPECT_FALSE(manager.isEnabled());
}

TEST_F(LoginItemManagerSwitch, AnEntrySwitchedOffInTheSessionReadsAsDisabled) {
    LoginItemManager::shared().setEnabled(true);
    // Hidden=true is how a desktop session switches an autostart entry off without deleting it.
    // The file still exists, so its presence alone must not count as enabled.
    test::TempEnvironment::writeFile(entry(), service->entryText().toUtf8() + "Hidden=true\n");
    EXPECT_EQ(service->status(), LoginItemService::Status::requiresApproval);
    EXPECT_FALSE(LoginItemManager::shared().isEnabled());
}

TEST_F(LoginItemManagerSwitch, FailuresReachTheCallerUnchangedAndAreNotLogged) {
    // A plain file takes the place of the autostart folder, so no entry can be created below it
    // and registering has to fail.
    test::TempEnvironment::writeFile(env->home() + "/config/autostart", "a file, not a folder");
    test::LogCapture log;
    try {
        LoginItemManager::shared().setEnabled(true);
        // Without this line a call that throws nothing would pass the test unnoticed.
        ADD_FAILURE() << "no error";
    } catch (const Error& e) {
        EXPECT_EQ(e.domain(), "LoginItemService");
        EXPECT_EQ(e.code(), 1);
    }
    EXPECT_TRUE(log.messages("Mosaro.general").isEmpty());
    EXPECT_FALSE(LoginItemManager::shared().isEnabled());
}

TEST(LoginItemManagerGuess, TheRulesDecideInOrder) {
    const double boot = 1'800'000'000;
    // Builds facts with another app in front, so that only the start time decides until a case
    // changes more. Since now minus uptime gives boot again, facts(60, 65) describes a process
    // that started 60 s after boot and is looked at 5 s later.
    const auto facts = [&](double secondsAfterBoot, double uptime) {
        LoginItemManager::LaunchFacts f;
        f.arguments = {"/opt/Mosaro/MosaroMac"};
        f.frontmostApplication = test::runningApp(10, "com.example.other");
        f.ownBundleIdentifier = "com.quorvane.mosaro.app.dovozi";
        f.systemUptime = uptime;
        f.now = boot + uptime;
        f.processStartTime = boot + secondsAfterBoot;
        return f;
    };
    struct Case {
        const char* name;
        LoginItemManager::LaunchFacts facts;
        bool expected;
    };
    std::vector<Case> cases;
    cases.push_back({"started 60 s after boot, another app in front", facts(60, 65), true});
    cases.push_back({"started ten minutes after boot", facts(600, 605), false});
    // The uptime of 3000 s does not matter: the limit applies to the time from boot to process
    // start. It is strict, so 99.9 passes and 100 does not.
    cases.push_back({"99.9 s after boot", facts(99.9, 3000), true});
    cases.push_back({"exactly 100 s after boot", facts(100, 3000), false});
    {
        auto f = facts(600, 5000);
        f.applicationHidden = true;
        f.frontmostApplication.reset();
        cases.push_back({"hidden wins over everything", f, true});
    }
    {
        // Both a late start and our own app in front speak against a login launch, and the
        // argument still outweighs them.
        auto f = facts(600, 5000);
        f.arguments << "--hidden";
        f.frontmostApplication = test::runningApp(11, "com.quorvane.mosaro.app.dovozi");
        cases.push_back({"--hidden from a terminal long after boot", f, true});
    }
    {
        auto f = facts(60, 65);
        // Neither spelling equals "--hidden" as a whole. With nothing in front the answer is false
        // unless one of them is wrongly accepted.
        f.arguments << "--hidden=yes"
                    << "-hidden";
        f.frontmostApplication.reset();
        cases.push_back({"only the exact argument counts", f, false});
    }
    {
        auto f = facts(1, 2);
        f.frontmostApplication.reset();
        cases.push_back({"nothing in front, right after boot", f, false});
    }
    {
        auto f = facts(1, 2);
        f.frontmostApplication = test::runningApp(12, "com.quorvane.mosaro.app.dovozi");
        cases.push_back({"we are in front, right after boot", f, false});
    }
    {
        auto f = facts(1, 2);
        f.frontmostApplication = RunningApplication{13, std::nullopt, std::nullopt, "/usr/bin/xterm"};
        // Two absent identifiers compare equal, so the program in front is taken for ourselves and
        // the start 1 s after boot no longer helps.
        f.ownBundleIdentifier.reset();
        cases.push_back({"both without identifier count as equal", f, false});
    }
    {
        auto f = facts(1, 2);
        // The same program as in the case before, but our identifier is known now. An absent one
        // differs from it, so the early start decides.
        f.frontmostApplication = RunningApplication{13, std::nullopt, std::nullopt, "/usr/bin/xterm"};
        cases.push_back({"a program without bundle in front", f, true});
    }
    {
        auto f = facts(1, 2);
        // Zero lies far before boot, and the negative difference would pass a bare "less than 100
        // s" test, so an unknown start time has to be ruled out separately.
        f.processStartTime = 0;
        cases.push_back({"unknown start time shows the window", f, false});
    }
    for (const Case& c : cases) {
        EXPECT_EQ(LoginItemManager::wasLaunchedAtLogin(c.facts), c.expected) << c.name;
    }
}

TEST(LoginItemManagerGuess, TheFactsOfThisLaunchComeFromTheShellWorkspaceAndProcess) {
    test::LaunchScope scope;
    class HiddenShell : public ShellBridge {
    public:
        bool isApplicationHidden() const override { return true; }
    };
    const auto& manager = LoginItemManager::shared();
    const double before = currentTime();
    LoginItemManager::LaunchFacts facts = manager.currentLaunchFacts();
    EXPECT_FALSE(facts.applicationHidden);
    EXPECT_EQ(facts.arguments, QCoreApplication::arguments());
    EXPECT_FALSE(facts.frontmostApplication.has_value());
    EXPECT_EQ(facts.ownBundleIdentifier, Bundle::main().identifier());
    EXPECT_GE(facts.now, before);
    EXPECT_GT(facts.systemUptime, 0);
    EXPECT_GT(facts.processStartTime, 0);
    // One second of slack lets the start time and the current time disagree slightly for a process
    // that has only just started.
    EXPECT_LE(facts.processStartTime, facts.now + 1);
    EXPECT_EQ(manager.processStartTime(), facts.processStartTime);
    EXPECT_FALSE(manager.wasLaunchedAtLogin()); // nothing in front, not hidden

    // The bridge is swapped after the first facts were taken. The next calls must see the new one,
    // so the facts have to be gathered afresh each time, and hidden now wins although nothing is
    // in front.
    ShellBridge::setShared(std::make_shared<HiddenShell>());
    EXPECT_TRUE(manager.currentLaunchFacts().applicationHidden);
    EXPECT_TRUE(manager.wasLaunchedAtLogin());
}

} // namespace
