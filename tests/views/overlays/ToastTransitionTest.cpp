// Toast rows come in from the top edge and go back there on a spring; the
// others move to their new places on the same spring.

#include "support/TestEnvironment.h"
#include "views/overlays/AnimationCurves.h"
#include "views/overlays/ToastView.h"

#include <QImage>
#include <QPointer>
#include <QTest>
#include <QVariantAnimation>
#include <QtWidgets/QLabel>
#include <QtWidgets/QToolButton>

#include <gtest/gtest.h>

using namespace mosaro;

namespace {

class ToastTransitionTest : public ::testing::Test {
protected:
    test::ManualClockScope clock;
    QWidget window;
    ToastManager manager;
    ToastContainerView* column = nullptr;

    void SetUp() override {
        window.resize(600, 400);
        window.setAutoFillBackground(true);
        QPalette palette = window.palette();
        palette.setColor(QPalette::Window, Qt::black);
        window.setPalette(palette);
        column = new ToastContainerView(&manager, &window);
        window.show();
    }

    // Holds the transition at a point of its own clock.
    void stepTo(double fraction) {
        QVariantAnimation* animation = column->animation();
        animation->pause();
        animation->setCurrentTime(int(std::lround(animation->duration() * fraction)));
    }
    void finish() {
        QVariantAnimation* animation = column->animation();
        if (animation->state() != QAbstractAnimation::Stopped) {
            animation->setCurrentTime(animation->duration());
        }
    }
    QImage screen() { return window.grab().toImage(); }
    // Whether anything but the black window shows inside the rectangle.
    static bool drawnIn(const QImage& image, const QRect& rect) {
        for (int y = std::max(0, rect.top()); y <= rect.bottom() && y < image.height(); ++y) {
            for (int x = rect.left(); x <= rect.right(); x += 4) {
                if ((image.pixel(x, y) & 0xffffff) != 0) {
                    return true;
                }
            }
        }
        return false;
    }
};

TEST_F(ToastTransitionTest, ANewRowSlidesInFromTheTopEdgeAndFadesIn) {
    manager.show(Toast{.message = QStringLiteral("saved"), .type = ToastType::success});
    clock.advance(0);
    ASSERT_EQ(column->rows().size(), 1);
    ToastView* row = column->rows()[0];
    const QRect place = row->geometry();
    EXPECT_EQ(place.top(), 20); // its place, where it takes clicks, is set at once
    QVariantAnimation* animation = column->animation();
    ASSERT_EQ(animation->state(), QAbstractAnimation::Running);
    EXPECT_EQ(animation->duration(), AnimationCurves::spring(0.5).milliseconds);

    stepTo(0);
    EXPECT_DOUBLE_EQ(row->transitionOffset(), -double(place.bottom() + 1)); // just above the top edge
    EXPECT_DOUBLE_EQ(row->transitionOpacity(), 0);
    EXPECT_FALSE(drawnIn(screen(), place));

    stepTo(0.15);
    EXPECT_LT(row->transitionOffset(), 0);
    EXPECT_GT(row->transitionOffset(), -double(place.bottom() + 1));
    EXPECT_GT(row->transitionOpacity(), 0);
    EXPECT_LT(row->transitionOpacity(), 1);
    // Drawn on its way down, above its place.
    const QImage moving = screen();
    EXPECT_TRUE(drawnIn(moving, place.translated(0, int(row->transitionOffset()))));

    finish();
    EXPECT_EQ(animation->state(), QAbstractAnimation::Stopped);
    EXPECT_DOUBLE_EQ(row->transitionOffset(), 0);
    EXPECT_DOUBLE_EQ(row->transitionOpacity(), 1);
    EXPECT_EQ(row->geometry(), place);
    EXPECT_TRUE(drawnIn(screen(), place));
}

TEST_F(ToastTransitionTest, AClosedRowGoesBackUpWhileTheOthersMoveUpIntoItsPlace) {
    manager.show(Toast{.message = QStringLiteral("first")});
    manager.show(Toast{.message = QStringLiteral("second")});
    clock.advance(0);
    finish();
    ASSERT_EQ(column->rows().size(), 2);
    QPointer<ToastView> first = column->rows()[0];
    ToastView* second = column->rows()[1];
    const QRect firstPlace = first->geometry();
    const QRect secondPlace = second->geometry();

    first->closeButton()->click();
    clock.advance(0);
    ASSERT_EQ(column->rows().size(), 1);
    EXPECT_EQ(column->rows()[0], second);
    ASSERT_EQ(column->leavingRows().size(), 1);
    EXPECT_EQ(column->leavingRows()[0], first.data());
    EXPECT_EQ(column->animation()->duration(), AnimationCurves::spring(0.4).milliseconds);
    // The second row takes the first one's place at once and is drawn where it was.
    EXPECT_EQ(second->geometry().top(), firstPlace.top());
    stepTo(0);
    EXPECT_DOUBLE_EQ(second->transitionOffset(), secondPlace.top() - firstPlace.top());
    EXPECT_DOUBLE_EQ(first->transitionOffset(), 0);
    EXPECT_DOUBLE_EQ(first->transitionOpacity(), 1);
    // The leaving row takes no clicks.
    EXPECT_TRUE(first->testAttribute(Qt::WA_TransparentForMouseEvents));

    stepTo(0.25); // before the spring's overshoot
    EXPECT_LT(first->transitionOffset(), 0);
    EXPECT_LT(first->transitionOpacity(), 1);
    EXPECT_GT(second->transitionOffset(), 0);
    EXPECT_LT(second->transitionOffset(), secondPlace.top() - firstPlace.top());

    finish();
    EXPECT_TRUE(first.isNull());
    EXPECT_TRUE(column->leavingRows().isEmpty());
    EXPECT_DOUBLE_EQ(second->transitionOffset(), 0);
    // The deadline's removal later finds nothing more to do.
    clock.advance(3);
    EXPECT_TRUE(column->rows().isEmpty());
    ASSERT_EQ(column->leavingRows().size(), 1);
    finish();
    EXPECT_TRUE(column->leavingRows().isEmpty());
    EXPECT_FALSE(column->isVisible());
}

TEST_F(ToastTransitionTest, ARowArrivingWhileAnotherLeavesTakesTheLongerSpring) {
    manager.show(Toast{.message = QStringLiteral("first")});
    clock.advance(0);
    finish();
    ToastView* first = column->rows()[0];
    manager.dismiss(manager.toasts().front());
    clock.advance(0);
    stepTo(0.5);
    const double halfWayOut = first->transitionOffset();
    ASSERT_LT(halfWayOut, 0);

    manager.show(Toast{.message = QStringLiteral("second")});
    clock.advance(0);
    EXPECT_EQ(column->animation()->duration(), AnimationCurves::spring(0.5).milliseconds);
    stepTo(0);
    // The leaving row carries on from where it was drawn.
    EXPECT_DOUBLE_EQ(first->transitionOffset(), halfWayOut);
    finish();
    EXPECT_TRUE(column->leavingRows().isEmpty());
    ASSERT_EQ(column->rows().size(), 1);
    EXPECT_EQ(column->rows()[0]->messageLabel()->text(), QStringLiteral("second"));
}

} // namespace
