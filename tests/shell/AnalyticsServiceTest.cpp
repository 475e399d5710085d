/*
 * Checks which captured events get through to the analytics client, and that a window hook calls
 * its updater only while one is installed. The service is a process-wide singleton whose client,
 * random source and rates outlive a test. Tests that send events therefore install their own
 * recorder and draws, and detach both at the end. An event with a rate passes if its draw lies
 * strictly below that rate; one without a rate passes regardless.
 */
#include "shell/AnalyticsService.h"
#include "shell/WindowSizeHook.h"
#include "support/RecordingAnalytics.h"

#include <QHash>
#include <QSet>

#include <gtest/gtest.h>

using namespace mosaro;

TEST(AnalyticsService, EventsReachTheClientWithTheirPropertiesAndSampledOnesOnlyBelowTheRate) {
    auto& service = AnalyticsService::shared();
    auto recorder = std::make_shared<test::RecordingAnalytics>();
    service.setClient(recorder);
    double draw = 0.5;
    // Reads the local by reference, so assigning to draw steers the decision for the next sampled
    // event.
    service.setRandomSource([&] { return draw; });
    // The rate stays set in the singleton after the test, hence a name that the other tests here
    // do not use.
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
    service.setRandomSource([] { return 0.0; }); // not the local above
}

// An empty rate means the event is not sampled. Different case or a trailing space is enough to
// miss the entry, so a misspelt event would be sent in full.
TEST(AnalyticsService, TheThreeFrequentEventsAreSampledAtOneInTenAndNamesMatchExactly) {
    auto& service = AnalyticsService::shared();
    const struct {
        const char* event;
        std::optional<double> rate;
    } cases[] = {
        {"mosaromac_grid_shown", 0.1},
        {"mosaromac_grid_hidden", 0.1},
        {"mosaromac_page_navigated", 0.1},
        {"Mosaromac_Grid_Shown", std::nullopt},
        {"mosaromac_grid_shown ", std::nullopt},
        {"mosaromac_app_launched", std::nullopt},
        {"mosaromac_first_launch", std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(service.samplingRate(c.event), c.rate) << c.event;
    }
}

TEST(AnalyticsService, AboutOneInTenSampledEventsReachesTheClientEachOnceAndTheOthersAll) {
    auto& service = AnalyticsService::shared();
    auto recorder = std::make_shared<test::RecordingAnalytics>();
    service.setClient(recorder);
    // Draws spread evenly over [0, 1): exactly the tenth below 0.1 passes.
    int next = 0;
    // The three events share one counter, so each takes every third draw. As 3 and 1000 have no
    // common factor, each event still meets all 1000 values once, and the 100 values from 0.000 to
    // 0.099 pass.
    service.setRandomSource([&next] { return (next++ % 1000) / 1000.0; });
    for (int i = 0; i < 1000; ++i) {
        service.captureEvent("mosaromac_grid_shown", {{"n", i}});
        service.captureEvent("mosaromac_grid_hidden", {{"n", i}});
        service.captureEvent("mosaromac_page_navigated", {{"n", i}});
    }
    for (int i = 0; i < 10; ++i) {
        service.captureEvent("mosaromac_app_launched", {{"n", i}});
    }
    service.setClient(nullptr);
    // The previous source refers to the local counter and must not outlive it.
    service.setRandomSource([] { return 0.0; });

    QHash<QString, QSet<int>> seen;
    int total = 0;
    for (const auto& e : recorder->events()) {
        ++total;
        const int n = e.properties.value("n").toInt();
        EXPECT_FALSE(seen[e.name].contains(n)) << "sent twice: " << e.name.toStdString() << " " << n;
        seen[e.name].insert(n);
    }
    EXPECT_EQ(seen.value("mosaromac_app_launched").size(), 10);
    for (const char* sampled :
         {"mosaromac_grid_shown", "mosaromac_grid_hidden", "mosaromac_page_navigated"}) {
        EXPECT_EQ(seen.value(sampled).size(), 100) << sampled;
    }
    // Three sampled events with 100 each, plus the 10 unsampled ones.
    EXPECT_EQ(total, 310);
}

TEST(WindowSizeHook, CallsTheInstalledUpdaterOnlyWhenThereIsOne) {
    WindowSizeHook::updateWindowMinimumSize(); // nothing installed: no effect, no crash
    int calls = 0;
    WindowSizeHook::setUpdater([&] { ++calls; });
    WindowSizeHook::updateWindowMinimumSize();
    // Installing null removes the updater, so the next call leaves the count at one.
    WindowSizeHook::setUpdater(nullptr);
    WindowSizeHook::updateWindowMinimumSize();
    EXPECT_EQ(calls, 1);
}
