// The open group's panel as drawn: scaled about its centre and faded by the
// values the grid screen animates, and the edit-mode ring on it.

#include "views/main/ContainerView.h"
#include "views/main/EditModeFocusRing.h"
#include "views/overlays/GroupOverlay.h"
#include "views/overlays/GroupOverlayFixture.h"

#include <QImage>
#include <QTest>
#include <QVariantAnimation>
#include <QtWidgets/QLabel>

#include <gtest/gtest.h>

#include <cstdlib>

using namespace mosaro;
using namespace mosaro::test;

namespace {

// Draws the group layer into an image and compares pixels. The panel gets a solid, fully opaque
// fill, so the colour expected at a given opacity can be calculated.
class GroupPanelLookTest : public GroupOverlayFixture {
protected:
    // These initialisers run when the fixture is constructed, before SetUp changes the settings,
    // so they hold the values that TearDown puts back.
    GroupBackgroundStyle savedStyle = Configuration::shared().groupBackgroundStyle();
    QColor savedColor = Configuration::shared().solidGroupColor();
    double savedOpacity = Configuration::shared().solidGroupOpacity();
    // Black at 0.01 over white leaves 255 × 0.99 = 252.45, which is stored as 252, or 0xfc, in
    // each channel.
    static constexpr QRgb backdrop = 0xfffcfcfc; // white under black at 0.01
    const QColor fill = QColor(20, 40, 200);

    void SetUp() override {
        GroupOverlayFixture::SetUp();
        Configuration& config = Configuration::shared();
        config.setGroupBackgroundStyle(GroupBackgroundStyle::solidColor);
        config.setSolidGroupColor(fill);
        config.setSolidGroupOpacity(1);
    }
    void TearDown() override {
        Configuration& config = Configuration::shared();
        config.setGroupBackgroundStyle(savedStyle);
        config.setSolidGroupColor(savedColor);
        config.setSolidGroupOpacity(savedOpacity);
        GroupOverlayFixture::TearDown();
    }

    GroupOverlay* openWork() {
        state->setOpenGroup(work());
        return overlay->groupOverlay();
    }
    // The image starts out white, and only the children are rendered, without the window
    // background, so untouched pixels stay white under the faint backdrop.
    QImage render() const {
        QImage image(overlay->size(), QImage::Format_ARGB32);
        image.fill(Qt::white);
        overlay->groupOverlay()->render(&image, {}, {}, QWidget::DrawChildren);
        return image;
    }
    // The bounds of everything drawn other than the backdrop.
    static QRect painted(const QImage& image) {
        // An empty rectangle united with a pixel becomes that pixel, so the result stays empty
        // when nothing differs. Red and blue are enough to find the fill: 20 and 200 against 252
        // differ by 232 and 52, both beyond the tolerance of 8.
        QRect bounds;
        for (int y = 0; y < image.height(); ++y) {
            const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
            for (int x = 0; x < image.width(); ++x) {
                if (std::abs(qRed(line[x]) - qRed(backdrop)) > 8 ||
                    std::abs(qBlue(line[x]) - qBlue(backdrop)) > 8) {
                    bounds |= QRect(x, y, 1, 1);
                }
            }
        }
        return bounds;
    }
    // QRect::right() and bottom() name the last pixel inside, while QRectF gives the edge, hence
    // the added 1: 50 pixels from x 100 end at pixel 149 and edge 150. The tolerance of 2 allows
    // for blended edges.
    static void expectNear(const QRect& actual, const QRectF& expected) {
        EXPECT_NEAR(actual.left(), expected.left(), 2) << actual.left();
        EXPECT_NEAR(actual.top(), expected.top(), 2) << actual.top();
        EXPECT_NEAR(actual.right() + 1, expected.right(), 2) << actual.right();
        EXPECT_NEAR(actual.bottom() + 1, expected.bottom(), 2) << actual.bottom();
    }
};

TEST_F(GroupPanelLookTest, ThePanelIsDrawnAtTheContentScaleAndOpacity) {
    // At rest the grid screen holds 0.8 and 0; a new layer starts from them.
    EXPECT_DOUBLE_EQ(overlay->groupContentScale(), 0.8);
    EXPECT_DOUBLE_EQ(overlay->groupContentOpacity(), 0);
    GroupOverlay* group = openWork();
    ASSERT_TRUE(group);
    EXPECT_DOUBLE_EQ(group->contentScale(), 0.8);
    EXPECT_DOUBLE_EQ(group->contentOpacity(), 0);
    EXPECT_TRUE(painted(render()).isEmpty());

    const QRect panel = group->panel()->geometry();
    const QSize pages = group->containerView()->size();
    overlay->setGroupContentScale(1);
    overlay->setGroupContentOpacity(1);
    expectNear(painted(render()), QRectF(panel));

    for (double scale : {0.8, 0.5}) {
        overlay->setGroupContentScale(scale);
        // Scaling keeps the centre in place: at 0.5 a panel 600 wide would reach 150 to either
        // side of it.
        const QPointF c = QRectF(panel).center();
        const QSizeF s = QSizeF(panel.size()) * scale;
        expectNear(painted(render()),
                   QRectF(c.x() - s.width() / 2, c.y() - s.height() / 2, s.width(), s.height()));
        // Only the drawing changes: the panel keeps its place and its layout.
        EXPECT_EQ(group->panel()->geometry(), panel);
        EXPECT_EQ(group->containerView()->size(), pages);
    }

    // Opacity, on the panel's own colour beside the pages.
    overlay->setGroupContentScale(1);
    // The probe sits 4 pixels inside the left edge at mid-height, clear of the rounded corners.
    const QPoint probe(panel.left() + 4, panel.center().y());
    for (double opacity : {1.0, 0.5, 0.25}) {
        overlay->setGroupContentOpacity(opacity);
        const QRgb drawn = render().pixel(probe);
        // The fill is mixed with the backdrop by opacity. At 0.5 red is 20 × 0.5 + 252 × 0.5 = 136
        // and blue is 100 + 126 = 226.
        EXPECT_NEAR(qRed(drawn), fill.red() * opacity + qRed(backdrop) * (1 - opacity), 3) << opacity;
        EXPECT_NEAR(qBlue(drawn), fill.blue() * opacity + qBlue(backdrop) * (1 - opacity), 3) << opacity;
    }
    overlay->setGroupContentOpacity(0);
    EXPECT_TRUE(painted(render()).isEmpty());

    // A group opened later starts from the values last given.
    overlay->setGroupContentScale(0.9);
    overlay->setGroupContentOpacity(0.4);
    state->closeOpenGroup();
    GroupOverlay* again = openWork();
    ASSERT_TRUE(again);
    EXPECT_DOUBLE_EQ(again->contentScale(), 0.9);
    EXPECT_DOUBLE_EQ(again->contentOpacity(), 0.4);
}

TEST_F(GroupPanelLookTest, TheRingFollowsEditModeInsideThePanelsOutlineAndTakesNoClicks) {
    overlay->setGroupContentScale(1);
    overlay->setGroupContentOpacity(1);
    // Edit mode is on before the group opens, so the ring is created active and has no run-up to
    // wait for.
    state->setIsEditMode(true);
    GroupOverlay* group = openWork();
    ASSERT_TRUE(group);
    EditModeFocusRing* ring = group->focusRing();
    ASSERT_TRUE(ring);
    EXPECT_TRUE(ring->isActive());
    EXPECT_DOUBLE_EQ(ring->ringProgress(), 1); // on from the start: complete at once
    EXPECT_EQ(ring->geometry(), group->panel()->rect());
    EXPECT_DOUBLE_EQ(ring->cornerRadius(), 26);
    EXPECT_DOUBLE_EQ(ring->inset(), 5);
    EXPECT_DOUBLE_EQ(ring->glowDepth(), 60);

    const QRect panel = group->panel()->geometry();
    const QImage on = render();
    // Inside the outline's corner the ring draws nothing; along the edge it glows.
    EXPECT_EQ(on.pixel(panel.topLeft() + QPoint(1, 1)), backdrop);
    // This point is one pixel in from the left side at mid-height, on the straight part of the
    // outline, where the glow must change the fill colour.
    const QPoint edge(panel.left() + 1, panel.center().y());
    EXPECT_NE(on.pixel(edge), fill.rgb());

    // The title lies under the ring's glow and still takes its click.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    QLabel* title = group->titleLabel();
    // The click goes to the native window, so Qt itself looks for the widget under the point. Sent
    // straight to the title, it would bypass the ring and could not show that the ring lets clicks
    // through. The window has to be exposed first.
    QTest::mouseClick(window->windowHandle(), Qt::LeftButton, {},
                      title->mapTo(window.get(), title->rect().center()));
    EXPECT_EQ(renames, 1);
    EXPECT_EQ(state->openGroup(), work());

    state->setIsEditMode(false);
    EXPECT_FALSE(ring->isActive());
    // Both animations are moved to their end by hand, so the faded-out ring can be checked without
    // waiting.
    ring->opacityAnimation()->setCurrentTime(ring->opacityAnimation()->duration());
    ring->progressAnimation()->setCurrentTime(ring->progressAnimation()->duration());
    EXPECT_DOUBLE_EQ(ring->opacity(), 0);
    // With the ring gone and the panel at full opacity, the edge shows the exact fill colour
    // again.
    EXPECT_EQ(render().pixel(edge), fill.rgb());
    QTest::mouseClick(window->windowHandle(), Qt::LeftButton, {},
                      title->mapTo(window.get(), title->rect().center()));
    EXPECT_EQ(renames, 2);
}

} // namespace
