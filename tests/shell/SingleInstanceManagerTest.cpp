// The hand-over between two launches below the end-to-end test: the first
// launch listens, a second one finds it, brings its process forward when it
// is known (not when /proc names none) and asks it to show its grid. A first
// launch on its way out no longer counts as the running one.

#include "ShellFakes.h"

#include "platform/Bundle.h"
#include "platform/InstanceChannel.h"
#include "shell/SingleInstanceManager.h"

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace mosaro;
using namespace mosaro::test;

namespace {

class SingleInstanceManagerTest : public ShellTest {
protected:
    // A private runtime folder: the channel's socket lives there, apart from
    // other tests running at the same time.
    QTemporaryDir runtime;
    ScopedEnvironmentVariable runtimeVariable{"XDG_RUNTIME_DIR", QFile::encodeName(runtime.path())};
};

TEST_F(SingleInstanceManagerTest, ASecondLaunchHandsOverToTheFirst) {
    const std::optional<QString> own = Bundle::main().identifier();
    ASSERT_TRUE(own);
    struct Case {
        const char* name;
        std::vector<RunningApplication> running; // besides this process
        qint64 otherPid;
        std::vector<qint64> activated;
    };
    const Case cases[] = {
        {"the first launch's process is known", {app(4242, own)}, 4242, {4242}},
        {"no process of the bundle is known", {}, -1, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SingleInstanceManager first;
        ASSERT_TRUE(first.ensureSingleInstance()) << "nobody runs yet";
        ASSERT_TRUE(first.channel() && first.channel()->isListening());
        QSignalSpy shown(first.channel(), &InstanceChannel::showRequested);

        workspace->running = c.running;
        activation->activated.clear();
        SingleInstanceManager second;
        EXPECT_FALSE(second.ensureSingleInstance()) << "the second launch ends";
        EXPECT_EQ(activation->activated, c.activated);
        EXPECT_TRUE(shown.count() > 0 || shown.wait(20000)) << "the first launch was asked to show";

        const auto other = second.findOtherInstances();
        ASSERT_TRUE(other);
        EXPECT_EQ(other->processId, c.otherPid);
        EXPECT_EQ(other->bundleIdentifier, own);
    }
}

TEST_F(SingleInstanceManagerTest, ALaunchWhileTheFirstQuitsStartsNormally) {
    SingleInstanceManager first;
    ASSERT_TRUE(first.ensureSingleInstance());
    first.stopAnswering(); // the first is quitting; its process still runs
    EXPECT_FALSE(first.channel()->isListening());

    SingleInstanceManager second;
    EXPECT_FALSE(second.findOtherInstances()) << "the quitting launch answered as the running one";
    EXPECT_TRUE(second.ensureSingleInstance()) << "the new launch ended as a duplicate";
    EXPECT_TRUE(second.channel()->isListening());
    first.stopAnswering(); // again, once the other listens: its socket stays
    SingleInstanceManager third;
    EXPECT_FALSE(third.ensureSingleInstance()) << "the new launch is the running one now";
}

} // namespace
