// The spring the toasts move on, and the cubic ease curves.

#include "views/overlays/AnimationCurves.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

using namespace mosaro;

// An underdamped spring of damping 0.8: one overshoot of about 1.5 %, whose
// peak comes half a damped period after the start, then rest.
TEST(AnimationCurvesTest, TheSpringOvershootsOnceAndSettles) {
    for (double response : {0.5, 0.4}) {
        const AnimationCurves::Spring spring = AnimationCurves::spring(response);
        const double seconds = spring.milliseconds / 1000.0;
        EXPECT_DOUBLE_EQ(spring.curve.valueForProgress(0), 0);
        EXPECT_DOUBLE_EQ(spring.curve.valueForProgress(1), 1);

        double peak = 0;
        double peakAt = 0;
        double previous = 0;
        bool risingUntilPeak = true;
        for (int i = 1; i <= 1000; ++i) {
            const double t = i / 1000.0;
            const double value = spring.curve.valueForProgress(t);
            if (value > peak) {
                risingUntilPeak = risingUntilPeak && value >= previous;
                peak = value;
                peakAt = t * seconds;
            }
            previous = value;
        }
        EXPECT_TRUE(risingUntilPeak);
        EXPECT_NEAR(peak, 1 + std::exp(-0.8 * std::numbers::pi / 0.6), 0.001) << response;
        EXPECT_NEAR(peakAt, response / (2 * 0.6), 0.005) << response;
        // Within 0.1 % of the target for the last part of its time.
        EXPECT_NEAR(spring.curve.valueForProgress(0.98), 1, 0.001) << response;
        // Its time grows with the response.
        EXPECT_NEAR(seconds / response, 1.476, 0.01) << response;
    }
}

TEST(AnimationCurvesTest, EaseCurvesStartAndEndAsNamed) {
    const QEasingCurve in = AnimationCurves::easeIn();
    const QEasingCurve out = AnimationCurves::easeOut();
    const QEasingCurve inOut = AnimationCurves::easeInOut();
    for (const QEasingCurve* curve : {&in, &out, &inOut}) {
        EXPECT_NEAR(curve->valueForProgress(0), 0, 1e-6);
        EXPECT_NEAR(curve->valueForProgress(1), 1, 1e-6);
    }
    EXPECT_LT(in.valueForProgress(0.25), 0.25);
    EXPECT_GT(out.valueForProgress(0.25), 0.25);
    EXPECT_LT(inOut.valueForProgress(0.25), 0.25);
    EXPECT_NEAR(inOut.valueForProgress(0.5), 0.5, 0.001);
    EXPECT_GT(inOut.valueForProgress(0.75), 0.75);
}
