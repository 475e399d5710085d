// The edit-mode ring: shown at once when it starts on, faded and run around
// when it turns on or off, its colours per appearance, and clicks.

#include "views/main/EditModeFocusRing.h"

#include "platform/Appearance.h"

#include <QImage>
#include <QTest>
#include <QVariantAnimation>

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

using namespace mosaro;

namespace {

constexpr QSize ringSize(400, 300);

class EditModeFocusRingTest : public ::testing::Test {
protected:
    void TearDown() override { Appearance::overrideDark(std::nullopt); }

    // A shown ring in a window of its own size.
    std::unique_ptr<QWidget> windowWith(bool active, EditModeFocusRing*& ring) {
        auto window = std::make_unique<QWidget>();
        window->resize(ringSize);
        ring = new EditModeFocusRing(active, window.get());
        ring->setGeometry(window->rect());
        window->show();
        return window;
    }

    static QImage render(EditModeFocusRing& ring) {
        QImage image(ring.size(), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        ring.render(&image, {}, {}, QWidget::DrawChildren);
        return image;
    }

    // Steps an animation to a time on its own clock.
    static void stepTo(QVariantAnimation* animation, int milliseconds) {
        animation->pause();
        animation->setCurrentTime(milliseconds);
    }
};

TEST_F(EditModeFocusRingTest, ShownWhileOnItDrawsTheWholeOutlineAtOnce) {
    EditModeFocusRing* on = nullptr;
    auto first = windowWith(true, on);
    EXPECT_DOUBLE_EQ(on->ringProgress(), 1);
    EXPECT_DOUBLE_EQ(on->opacity(), 1);
    EXPECT_NE(on->progressAnimation()->state(), QAbstractAnimation::Running);
    EXPECT_NE(on->opacityAnimation()->state(), QAbstractAnimation::Running);

    EditModeFocusRing* off = nullptr;
    auto second = windowWith(false, off);
    EXPECT_DOUBLE_EQ(off->ringProgress(), 0);
    EXPECT_DOUBLE_EQ(off->opacity(), 0);
    // Nothing drawn at all while off.
    const QImage image = render(*off);
    EXPECT_EQ(image.pixel(ringSize.width() / 2, 0), qRgba(0, 0, 0, 0));

    // Turned on before it was ever shown: the first showing still comes complete.
    QWidget window;
    window.resize(ringSize);
    auto* late = new EditModeFocusRing(false, &window);
    late->setGeometry(window.rect());
    late->setIsActive(true);
    window.show();
    EXPECT_DOUBLE_EQ(late->ringProgress(), 1);
    EXPECT_DOUBLE_EQ(late->opacity(), 1);
    EXPECT_NE(late->progressAnimation()->state(), QAbstractAnimation::Running);
}

TEST_F(EditModeFocusRingTest, TurningOnRunsTheStrokeAroundAndTurningOffRetractsIt) {
    EditModeFocusRing* ring = nullptr;
    auto window = windowWith(false, ring);
    ring->setIsActive(true);
    QVariantAnimation* fade = ring->opacityAnimation();
    QVariantAnimation* run = ring->progressAnimation();
    ASSERT_EQ(fade->state(), QAbstractAnimation::Running);
    ASSERT_EQ(run->state(), QAbstractAnimation::Running);
    EXPECT_EQ(fade->duration(), 280);
    EXPECT_EQ(run->duration(), 450);

    stepTo(fade, 0);
    stepTo(run, 0);
    EXPECT_DOUBLE_EQ(ring->opacity(), 0);
    EXPECT_DOUBLE_EQ(ring->ringProgress(), 0);
    // Ease-in-out: slow at first, half way at half time; ease-out: ahead of time.
    stepTo(fade, 70);
    EXPECT_LT(ring->opacity(), 0.25);
    stepTo(fade, 140);
    EXPECT_NEAR(ring->opacity(), 0.5, 0.01);
    stepTo(run, 225);
    EXPECT_GT(ring->ringProgress(), 0.6);
    EXPECT_LT(ring->ringProgress(), 1);
    stepTo(fade, 280);
    stepTo(run, 450);
    EXPECT_DOUBLE_EQ(ring->opacity(), 1);
    EXPECT_DOUBLE_EQ(ring->ringProgress(), 1);

    ring->setIsActive(false);
    EXPECT_EQ(run->duration(), 200);
    EXPECT_EQ(fade->duration(), 280);
    stepTo(run, 100);
    EXPECT_GT(ring->ringProgress(), 0);
    EXPECT_LT(ring->ringProgress(), 0.5); // ease-out: most of the way back already
    stepTo(run, 200);
    stepTo(fade, 280);
    EXPECT_DOUBLE_EQ(ring->ringProgress(), 0);
    EXPECT_DOUBLE_EQ(ring->opacity(), 0);

    // Turned back on half way out: it carries on from where it is drawn.
    ring->setIsActive(true);
    stepTo(fade, 140);
    ring->setIsActive(false);
    EXPECT_NEAR(fade->startValue().toDouble(), 0.5, 0.01);
}

// The stroke grows clockwise from the left end of the top edge.
TEST_F(EditModeFocusRingTest, TheProgressStrokeCoversTheOutlineUpToItsFraction) {
    EditModeFocusRing* ring = nullptr;
    auto window = windowWith(false, ring);
    ring->setIsActive(true);
    stepTo(ring->opacityAnimation(), 280);
    stepTo(ring->progressAnimation(), 0);
    const QImage bare = render(*ring);

    const int w = ringSize.width();
    const int h = ringSize.height();
    const QPoint top(w / 2, 5), right(w - 6, h / 2), bottom(w / 2, h - 6), left(5, h / 2);
    auto eased = [](double progress) {
        // The time at which the ease-out curve reaches the fraction.
        QEasingCurve curve = QEasingCurve(QEasingCurve::BezierSpline);
        curve.addCubicBezierSegment({0, 0}, {0.58, 1}, {1, 1});
        int lo = 0, hi = 450;
        while (lo < hi) {
            const int mid = (lo + hi) / 2;
            if (curve.valueForProgress(mid / 450.0) < progress) {
                lo = mid + 1;
            } else {
                hi = mid;
            }
        }
        return lo;
    };
    struct Case {
        double progress;
        bool top, right, bottom, left;
    };
    // Perimeter 1380 less the corners' shortening: the top middle lies near
    // 0.13, the right middle near 0.39, the bottom middle near 0.62, the left
    // middle near 0.89.
    const Case cases[] = {
        {0.05, false, false, false, false}, {0.2, true, false, false, false},
        {0.45, true, true, false, false},   {0.7, true, true, true, false},
        {0.95, true, true, true, true},
    };
    for (const Case& c : cases) {
        stepTo(ring->progressAnimation(), eased(c.progress));
        ASSERT_NEAR(ring->ringProgress(), c.progress, 0.01);
        const QImage drawn = render(*ring);
        EXPECT_EQ(drawn.pixel(top) != bare.pixel(top), c.top) << c.progress;
        EXPECT_EQ(drawn.pixel(right) != bare.pixel(right), c.right) << c.progress;
        EXPECT_EQ(drawn.pixel(bottom) != bare.pixel(bottom), c.bottom) << c.progress;
        EXPECT_EQ(drawn.pixel(left) != bare.pixel(left), c.left) << c.progress;
    }
}

TEST_F(EditModeFocusRingTest, ColoursAndStrokeWidthFollowTheAppearance) {
    struct Expected {
        bool dark;
        QColor base;
        double glow, outline, progress, width;
    };
    const Expected table[] = {
        {false, QColor::fromRgbF(0.82f, 0.28f, 0.0f), 0.32, 0.52, 0.95, 3.5},
        {true, QColor(255, 159, 10), 0.22, 0.3, 0.95, 2.5},
    };
    EditModeFocusRing* ring = nullptr;
    auto window = windowWith(true, ring);
    for (const Expected& e : table) {
        Appearance::overrideDark(e.dark);
        const EditModeFocusRing::Colors c = EditModeFocusRing::colors(e.dark);
        EXPECT_EQ(c.base.rgb(), e.base.rgb()) << e.dark;
        EXPECT_NEAR(c.glow.alphaF(), e.glow, 0.005) << e.dark;
        EXPECT_NEAR(c.outline.alphaF(), e.outline, 0.005) << e.dark;
        EXPECT_NEAR(c.progress.alphaF(), e.progress, 0.005) << e.dark;
        EXPECT_EQ(c.glow.rgb(), e.base.rgb());
        EXPECT_EQ(c.outline.rgb(), e.base.rgb());
        EXPECT_EQ(c.progress.rgb(), e.base.rgb());
        EXPECT_DOUBLE_EQ(c.progressWidth, e.width);

        // Drawn: the top edge's glow in the base colour at the glow's opacity
        // (the switch takes effect at the next paint, without a new ring).
        const QImage full = render(*ring);
        const QColor edge = QColor::fromRgba(full.pixel(ringSize.width() / 2, 0)).toRgb();
        EXPECT_NEAR(edge.alphaF(), e.glow, 0.02) << e.dark;
        const QColor unpremultiplied = QColor::fromRgba(qUnpremultiply(full.pixel(ringSize.width() / 2, 0)));
        EXPECT_NEAR(unpremultiplied.red(), e.base.red(), 6) << e.dark;
        EXPECT_NEAR(unpremultiplied.green(), e.base.green(), 6) << e.dark;
        EXPECT_NEAR(unpremultiplied.blue(), e.base.blue(), 6) << e.dark;
        // The glow fades inwards and is gone past its depth.
        EXPECT_LT(qAlpha(full.pixel(ringSize.width() / 2, 40)), qAlpha(full.pixel(ringSize.width() / 2, 20)));
        EXPECT_EQ(qAlpha(full.pixel(ringSize.width() / 2, ringSize.height() / 2)), 0);
    }
}

// The progress stroke is thicker in the light appearance.
TEST_F(EditModeFocusRingTest, TheProgressStrokeIsWiderInTheLightAppearance) {
    EditModeFocusRing* ring = nullptr;
    auto window = windowWith(true, ring);
    auto strokeRows = [&](bool dark) {
        Appearance::overrideDark(dark);
        ring->setIsActive(false);
        stepTo(ring->opacityAnimation(), 280);
        stepTo(ring->progressAnimation(), 200);
        ring->setIsActive(true);
        stepTo(ring->opacityAnimation(), 280);
        stepTo(ring->progressAnimation(), 0);
        const QImage bare = render(*ring);
        stepTo(ring->progressAnimation(), 450);
        const QImage full = render(*ring);
        // Rows at least half covered by the stroke, centred 5 points in.
        std::vector<int> added;
        for (int y = 0; y < 20; ++y) {
            added.push_back(qAlpha(full.pixel(ringSize.width() / 2, y)) -
                            qAlpha(bare.pixel(ringSize.width() / 2, y)));
        }
        const int most = *std::max_element(added.begin(), added.end());
        return int(std::count_if(added.begin(), added.end(), [&](int a) { return a > 0 && 2 * a >= most; }));
    };
    EXPECT_EQ(strokeRows(false), 4); // 3.5 wide: 3.25 to 6.75
    EXPECT_EQ(strokeRows(true), 2);  // 2.5 wide: 3.75 to 6.25
}

// Clicks go to a widget beneath the ring, through the window system.
class RingClickTest : public EditModeFocusRingTest {
protected:
    struct Grid : QWidget {
        using QWidget::QWidget;
        int presses = 0;
        void mousePressEvent(QMouseEvent*) override { ++presses; }
    };

    QWidget window;
    Grid* grid = nullptr;
    EditModeFocusRing* ring = nullptr;

    void SetUp() override {
        window.resize(ringSize);
        grid = new Grid(&window);
        grid->setGeometry(window.rect());
        ring = new EditModeFocusRing(false, &window);
        ring->setGeometry(window.rect());
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    }

    // Whether a click at the point reached the grid.
    bool reachesGrid(QPoint at) {
        const int before = grid->presses;
        QTest::mouseClick(window.windowHandle(), Qt::LeftButton, {}, at);
        return grid->presses == before + 1;
    }
};

TEST_F(RingClickTest, OffItLetsEveryClickThrough) {
    EXPECT_TRUE(reachesGrid({10, 10}));
    EXPECT_TRUE(reachesGrid({ringSize.width() / 2, 3}));
    EXPECT_TRUE(reachesGrid({ringSize.width() / 2, ringSize.height() / 2}));
}

TEST_F(RingClickTest, OnItTakesClicksOnlyOnItsGlowBands) {
    ring->setIsActive(true);
    EXPECT_FALSE(reachesGrid({10, 10}));
    EXPECT_FALSE(reachesGrid({ringSize.width() / 2, 3}));
    EXPECT_FALSE(reachesGrid({ringSize.width() - 30, ringSize.height() / 2}));
    EXPECT_TRUE(reachesGrid({ringSize.width() / 2, ringSize.height() / 2}));
    EXPECT_TRUE(reachesGrid({70, 70}));

    // Off again: at once, while it still fades out.
    ring->setIsActive(false);
    EXPECT_TRUE(reachesGrid({10, 10}));

    // An owner may let it ignore the pointer altogether.
    ring->setAllowsHitTesting(false);
    ring->setIsActive(true);
    EXPECT_TRUE(reachesGrid({10, 10}));
}

} // namespace
