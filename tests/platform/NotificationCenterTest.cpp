/*
 * Checks when, where and to whom the center delivers posts. A post on the main thread runs its
 * observers before it returns, while one from another thread waits in the main queue until that is
 * drained. Observers leave by token or with their context object, and a removal takes effect even
 * in the middle of a delivery. Each test builds its own center, so none sees another's observers.
 */
#include "platform/NotificationCenter.h"
#include "platform/Dispatch.h"

#include <QCoreApplication>
#include <QObject>

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>

using namespace mosaro;

TEST(NotificationCenter, MainThreadPostsReachObserversAtOnceInOrderWithObjectAndUserInfo) {
    NotificationCenter center;
    QStringList calls;
    center.addObserver("NavigateToPage", nullptr, [&](const Notification& n) {
        calls << QStringLiteral("first:%1:%2")
                     .arg(n.object.toInt())
                     .arg(n.userInfo.value("targetIndex").toInt());
    });
    center.addObserver("NavigateToPage", nullptr, [&](const Notification&) { calls << "second"; });
    center.addObserver("Other", nullptr, [&](const Notification&) { calls << "other"; });

    // Nothing is drained before the check, so both observers must have run inside this call. The
    // one for the other name stays silent.
    center.post("NavigateToPage", 7, {{"targetIndex", 3}});
    EXPECT_EQ(calls, (QStringList{"first:7:3", "second"}));
}

TEST(NotificationCenter, PostsFromOtherThreadsAreDeliveredOnTheMainThread) {
    NotificationCenter center;
    // Atomic because a wrong delivery would run the handler on the posting thread.
    std::atomic<int> deliveredOnMain{0};
    std::atomic<int> deliveredElsewhere{0};
    center.addObserver("ClearSelection", nullptr, [&](const Notification&) {
        (Dispatch::isMainThread() ? deliveredOnMain : deliveredElsewhere) += 1;
    });
    std::thread poster([&] { center.post("ClearSelection"); });
    // Once joined, the post has returned, so a count of zero means that it was queued and not that
    // it is still under way.
    poster.join();
    EXPECT_EQ(deliveredOnMain.load(), 0); // not yet: it waits for the main loop
    MainQueue::drain();
    EXPECT_EQ(deliveredOnMain.load(), 1);
    EXPECT_EQ(deliveredElsewhere.load(), 0);
}

TEST(NotificationCenter, ObserversGoAwayWithTheirContextOrTheirToken) {
    NotificationCenter center;
    int calls = 0;
    auto context = std::make_unique<QObject>();
    center.addObserver("EditModeChanged", context.get(), [&](const Notification&) { ++calls; });
    // Adds ten where the first adds one, so a total of 11 proves one call of each.
    auto token = center.addObserver("EditModeChanged", nullptr, [&](const Notification&) { calls += 10; });
    center.post("EditModeChanged");
    EXPECT_EQ(calls, 11);

    context.reset();
    center.removeObserver(token);
    center.post("EditModeChanged");
    EXPECT_EQ(calls, 11);
    // Both are gone from the list, not merely skipped during delivery.
    EXPECT_EQ(center.observerCount("EditModeChanged"), 0u);
}

TEST(NotificationCenter, AnObserverRemovedDuringDeliveryIsNotCalled) {
    NotificationCenter center;
    // Declared ahead of the first observer, whose handler captures it by reference and sees the
    // token assigned later.
    NotificationCenter::Token second = 0;
    int secondCalls = 0;
    center.addObserver("DragDropComplete", nullptr,
                       [&](const Notification&) { center.removeObserver(second); });
    second = center.addObserver("DragDropComplete", nullptr, [&](const Notification&) { ++secondCalls; });
    // Observers run in the order they were added, so the first removes the second before its turn.
    // The delivery must notice this and not work through a list fixed at the start.
    center.post("DragDropComplete");
    EXPECT_EQ(secondCalls, 0);
}
