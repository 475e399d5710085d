// The Accessibility stand-in: trusted unless the environment or a test says
// otherwise; a request runs the request handler.

#include "platform/AccessibilityPermission.h"

#include <QByteArray>

#include <gtest/gtest.h>

using namespace mosaro;

namespace {

// Trust depends on process-wide state: an environment variable, an override and a request handler.
// The constructor saves and unsets the variable so each test starts from the default, and the
// destructor puts all three back.
class AccessibilityPermissionTest : public ::testing::Test {
protected:
    // qgetenv gives an empty array both for an unset and for an empty variable, so wasSet_ keeps
    // the two apart for the restore.
    AccessibilityPermissionTest() : saved_(qgetenv(variable)), wasSet_(qEnvironmentVariableIsSet(variable)) {
        qunsetenv(variable);
    }
    ~AccessibilityPermissionTest() override {
        AccessibilityPermission::setTrustedOverride(std::nullopt);
        AccessibilityPermission::setRequestHandler(nullptr);
        if (wasSet_) {
            qputenv(variable, saved_);
        } else {
            qunsetenv(variable);
        }
    }
    static constexpr const char* variable = "MOSARO_ACCESSIBILITY_TRUSTED";

private:
    QByteArray saved_;
    bool wasSet_;
};

TEST_F(AccessibilityPermissionTest, TheEnvironmentCanDenyAndAnOverrideWins) {
    struct Case {
        const char* value;
        bool trusted;
    };
    // Only 0 and false deny, whatever the case or surrounding spaces; other text such as yes
    // leaves the process trusted.
    for (const Case c : {Case{nullptr, true}, Case{"1", true}, Case{"yes", true}, Case{"0", false},
                         Case{"false", false}, Case{" FALSE ", false}}) {
        if (c.value) {
            qputenv(variable, c.value);
        } else {
            qunsetenv(variable);
        }
        EXPECT_EQ(AccessibilityPermission::isProcessTrusted(), c.trusted) << (c.value ? c.value : "unset");
    }
    // The override is tried against the environment in both directions, then nullopt hands the
    // decision back to the environment.
    qputenv(variable, "0");
    AccessibilityPermission::setTrustedOverride(true);
    EXPECT_TRUE(AccessibilityPermission::isProcessTrusted());
    qunsetenv(variable);
    AccessibilityPermission::setTrustedOverride(false);
    EXPECT_FALSE(AccessibilityPermission::isProcessTrusted());
    AccessibilityPermission::setTrustedOverride(std::nullopt);
    EXPECT_TRUE(AccessibilityPermission::isProcessTrusted());
}

TEST_F(AccessibilityPermissionTest, ARequestRunsTheHandlerAndGrantsNothingByItself) {
    AccessibilityPermission::setTrustedOverride(false);
    AccessibilityPermission::requestAccess(); // no handler: only logged
    EXPECT_FALSE(AccessibilityPermission::isProcessTrusted());
    int requests = 0;
    // The lambda refers to a local, so the handler must not be called after this test; the
    // destructor clears it.
    AccessibilityPermission::setRequestHandler([&] { ++requests; });
    AccessibilityPermission::requestAccess();
    EXPECT_EQ(requests, 1);
    EXPECT_FALSE(AccessibilityPermission::isProcessTrusted());
}

} // namespace
