#include "shell/AnalyticsService.h"
#include "shell/WindowSizeHook.h"
#include "support/RecordingAnalytics.h"

#include <gtest/gtest.h>

using namespace mosaro;

TEST(AnalyticsService, EventsReachTheClientWithTheirPropertiesAndSampledOnesOnlyBelowTheRate) {
    auto& service = AnalyticsService::shared();
    auto recorder = std::make_shared<test::RecordingAnalytics>();
    service.setClient(recorder);
    double draw = 0.5;
    service.setRandomSource([&] { return draw; });
    service.setSamplingRate("mosaromac_sampled", 0.1);

    service.captureEvent("mosaromac_app_launched", {{"app_bundle_id", "com.example.a"}});
    service.captureEvent("mosaromac_plain");
    service.captureEvent("mosaromac_sampled"); // 0.5 is not below 0.1: dropped
    draw = 0.0999;
    service.captureEvent("mosaromac_sampled");
    draw = 0.1;
    service.captureEvent("mosaromac_sampled"); // not strictly below

    const auto events = recorder->events();
    ASSERT_EQ(events.size(), 3u);
    EXPECT_EQ(events[0].name, "mosaromac_app_launched");
    EXPECT_EQ(events[0].properties.value("app_bundle_id"), QVariant("com.example.a"));
    EXPECT_EQ(events[1].name, "mosaromac_plain");
    EXPECT_TRUE(events[1].properties.isEmpty());
    EXPECT_EQ(events[2].name, "mosaromac_sampled");

    service.setClient(nullptr);
    service.captureEvent("mosaromac_nowhere"); // no client: nothing happens
    EXPECT_EQ(recorder->events().size(), 3u);
}

TEST(WindowSizeHook, CallsTheInstalledUpdaterOnlyWhenThereIsOne) {
    WindowSizeHook::updateWindowMinimumSize(); // nothing installed: no effect, no crash
    int calls = 0;
    WindowSizeHook::setUpdater([&] { ++calls; });
    WindowSizeHook::updateWindowMinimumSize();
    WindowSizeHook::setUpdater(nullptr);
    WindowSizeHook::updateWindowMinimumSize();
    EXPECT_EQ(calls, 1);
}
