// Mouse-moved events: monitors by kind, and the standard source's polling of
// the pointer on the dispatch clock.

#include "platform/PointerMotionSource.h"
#include "platform/ScreenSource.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

using namespace mosaro;
using namespace mosaro::test;

namespace {

// A screen source whose pointer stands wherever the test puts it.
class MovingPointer : public ScreenSource {
public:
    QPointF at;
    QPointF mouseLocation() const override { return at; }
};

// Installs the movable pointer as the shared screen source and takes it out again afterwards. Time
// comes from a manual clock, so polls happen only when a test advances it.
class PointerMotionSourceTest : public ::testing::Test {
protected:
    PointerMotionSourceTest() { ScreenSource::setShared(pointer); }
    ~PointerMotionSourceTest() override { ScreenSource::setShared(nullptr); }

    ManualClockScope clock;
    std::shared_ptr<MovingPointer> pointer = std::make_shared<MovingPointer>();
};

TEST_F(PointerMotionSourceTest, MovementsGoToTheMonitorsOfTheirKindOnly) {
    // Built with false, the source gets its movements by hand through deliverMouseMoved.
    PointerMotionSource source(false);
    QStringList heard;
    const auto global = source.addGlobalMonitor([&] { heard << QStringLiteral("global"); });
    const auto local = source.addLocalMonitor([&] { heard << QStringLiteral("local"); });
    // Zero is never expected as a token, so it can mark one that is not yet assigned, as in the
    // next test.
    EXPECT_NE(global, 0u);
    EXPECT_NE(local, global);
    // False reaches the global monitors and true the local ones, which gives the order expected
    // below.
    source.deliverMouseMoved(false);
    source.deliverMouseMoved(true);
    EXPECT_EQ(heard, QStringList({"global", "local"}));

    source.removeMonitor(global);
    source.removeMonitor(global); // unknown now: ignored
    source.deliverMouseMoved(false);
    EXPECT_EQ(heard.size(), 2);
    EXPECT_EQ(source.monitorCount(), 1u);
}

TEST_F(PointerMotionSourceTest, AHandlerMayRemoveItselfOrAnotherMonitor) {
    PointerMotionSource source(false);
    int first = 0;
    int second = 0;
    PointerMotionSource::Token secondToken = 0;
    // The handler captures the variable that its own registration is about to fill. This works
    // because it runs only on delivery, when the token is in place.
    PointerMotionSource::Token firstToken = source.addGlobalMonitor([&] {
        ++first;
        // The running handler removes itself, so the source must keep it alive until it returns.
        // The second monitor is removed before its turn and must not be called.
        source.removeMonitor(firstToken);
        source.removeMonitor(secondToken);
    });
    secondToken = source.addGlobalMonitor([&] { ++second; });
    source.deliverMouseMoved(false);
    EXPECT_EQ(first, 1);
    EXPECT_EQ(second, 0);
    EXPECT_EQ(source.monitorCount(), 0u);
}

TEST_F(PointerMotionSourceTest, TheStandardSourceReportsEachChangeOfThePointerWhileMonitored) {
    PointerMotionSource source;
    int moves = 0;
    pointer->at = QPointF(10, 10);
    const auto token = source.addGlobalMonitor([&] { ++moves; });

    // The first poll only stores (10, 10) as the position to compare with. Counting it would
    // report a movement whenever monitoring starts.
    clock.advance(PointerMotionSource::pollInterval); // the first look is no movement
    EXPECT_EQ(moves, 0);
    clock.advance(PointerMotionSource::pollInterval * 5);
    EXPECT_EQ(moves, 0) << "a pointer at rest makes no events";

    pointer->at = QPointF(11, 10);
    clock.advance(PointerMotionSource::pollInterval);
    EXPECT_EQ(moves, 1);
    // A jump of any length between two polls is one movement, as only the positions at the polls
    // are compared.
    pointer->at = QPointF(0, 0);
    clock.advance(PointerMotionSource::pollInterval);
    EXPECT_EQ(moves, 2);

    source.removeMonitor(token);
    // Leaves time for a poll that was already scheduled to run out; after it nothing may be
    // pending.
    clock.advance(PointerMotionSource::pollInterval);
    EXPECT_EQ(clock.clock().pendingCount(), 0u) << "no polling without monitors";
    pointer->at = QPointF(5, 5);
    clock.advance(1);
    EXPECT_EQ(moves, 2);
}

} // namespace
