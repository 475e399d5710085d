// Following the pointer near the window's top edge.

#include "views/overlays/MouseTrackingView.h"

#include "platform/AppActivation.h"
#include "platform/Dispatch.h"

#include <QSignalSpy>
#include <QTest>
#include <QtWidgets/QPushButton>

#include <gtest/gtest.h>

using namespace mosaro;

namespace {

// Whether this process is in front, as the test says.
class FakeActivation : public AppActivation {
public:
    FakeActivation() : AppActivation(false) {}
    bool active = true;
    bool isActive() const override { return active; }
};

class MouseTrackingViewTest : public ::testing::Test {
protected:
    QWidget window;
    MouseTrackingViewModel model;
    QPushButton* button = nullptr;
    MouseTrackingView* view = nullptr;
    std::unique_ptr<QSignalSpy> publishes;
    std::shared_ptr<FakeActivation> activation = std::make_shared<FakeActivation>();

    void SetUp() override {
        AppActivation::setShared(activation);
        window.resize(400, 800);
        button = new QPushButton(QStringLiteral("under"), &window);
        button->setGeometry(10, 10, 100, 30);
        view = new MouseTrackingView(&model, 60, &window);
        window.show();
        window.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        // The first move into a new window also enters it, where the test's
        // pointer last was; two moves (one of them new to the test library)
        // start every test far from the top.
        moveTo(399);
        moveTo(400);
        ASSERT_FALSE(model.isMouseNearTop());
        publishes = std::make_unique<QSignalSpy>(&model, &MouseTrackingViewModel::objectWillChange);
    }
    void TearDown() override { AppActivation::setShared(nullptr); }

    // Moves the pointer through the window system, then lets the main queue run.
    void moveTo(int y) {
        QTest::mouseMove(window.windowHandle(), QPoint(200, y));
        MainQueue::drain();
    }
    // Hands a move to the window without running anything else.
    void sendMove(int y) {
        const QPointF at(200, y);
        QMouseEvent move(QEvent::MouseMove, at, window.windowHandle()->mapToGlobal(at), Qt::NoButton,
                         Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(window.windowHandle(), &move);
    }
    void leave() {
        QEvent leave(QEvent::Leave);
        QCoreApplication::sendEvent(window.windowHandle(), &leave);
        MainQueue::drain();
    }
};

TEST_F(MouseTrackingViewTest, SpreadsOverTheWindowAndLetsClicksThrough) {
    EXPECT_EQ(view->geometry(), window.rect());
    window.resize(500, 700);
    EXPECT_EQ(view->geometry(), window.rect());
    EXPECT_DOUBLE_EQ(view->threshold(), 60);
    EXPECT_EQ(view->viewModel(), &model);
    EXPECT_FALSE(model.isMouseNearTop());
    QSignalSpy clicked(button, &QPushButton::clicked);
    QTest::mouseClick(window.windowHandle(), Qt::LeftButton, {}, QPoint(50, 25));
    EXPECT_EQ(clicked.size(), 1);
}

// Threshold 60 in a window 800 high: 59 and 60 points below the top are
// near, 61 is not.
TEST_F(MouseTrackingViewTest, NearTheTopMeansAtMostTheThresholdBelowItsEdge) {
    const std::pair<int, bool> moves[] = {{300, false}, {61, false}, {60, true},  {59, true},
                                          {61, false},  {0, true},   {799, false}};
    for (const auto& [y, near] : moves) {
        moveTo(y);
        EXPECT_EQ(model.isMouseNearTop(), near) << y;
    }
}

TEST_F(MouseTrackingViewTest, TheModelChangesOnTheMainQueueAndOnlyWhenTheZoneChanges) {
    sendMove(10);
    EXPECT_FALSE(model.isMouseNearTop()); // not yet: set from the main queue
    MainQueue::drain();
    EXPECT_TRUE(model.isMouseNearTop());
    EXPECT_EQ(publishes->size(), 1);

    for (int y : {20, 40, 5, 60}) {
        moveTo(y);
    }
    EXPECT_EQ(publishes->size(), 1); // within the near zone: nothing new
    moveTo(200);
    EXPECT_EQ(publishes->size(), 2);
    for (int y : {300, 500, 61}) {
        moveTo(y);
    }
    EXPECT_EQ(publishes->size(), 2); // within the far zone: nothing new either
    EXPECT_FALSE(model.isMouseNearTop());

    // Moves with a button held are drags, not pointer movement.
    QTest::mousePress(window.windowHandle(), Qt::LeftButton, {}, QPoint(200, 300));
    QTest::mouseMove(window.windowHandle(), QPoint(200, 10));
    MainQueue::drain();
    EXPECT_FALSE(model.isMouseNearTop());
    QTest::mouseRelease(window.windowHandle(), Qt::LeftButton, {}, QPoint(200, 10));
    MainQueue::drain();
}

// Two moves before the main queue gets to the first: the last one decides.
TEST_F(MouseTrackingViewTest, TheLastMoveWinsWhenTheQueueIsBehind) {
    sendMove(10);
    sendMove(300);
    MainQueue::drain();
    EXPECT_FALSE(model.isMouseNearTop());

    for (int y : {20, 30, 500, 40}) {
        sendMove(y);
    }
    MainQueue::drain();
    EXPECT_TRUE(model.isMouseNearTop());
}

TEST_F(MouseTrackingViewTest, LeavingTheWindowAlwaysSetsFalse) {
    moveTo(10);
    ASSERT_TRUE(model.isMouseNearTop());
    const auto before = publishes->size();
    leave();
    EXPECT_FALSE(model.isMouseNearTop());
    EXPECT_EQ(publishes->size(), before + 1);
    // Already false: said again all the same.
    leave();
    EXPECT_FALSE(model.isMouseNearTop());
    EXPECT_EQ(publishes->size(), before + 2);
}

TEST_F(MouseTrackingViewTest, NothingChangesWhileTheApplicationIsInactive) {
    moveTo(10);
    ASSERT_TRUE(model.isMouseNearTop());
    activation->active = false;
    const auto before = publishes->size();
    moveTo(400);
    leave();
    EXPECT_TRUE(model.isMouseNearTop());
    EXPECT_EQ(publishes->size(), before);

    activation->active = true;
    moveTo(450);
    EXPECT_FALSE(model.isMouseNearTop());
}

TEST_F(MouseTrackingViewTest, AGoneModelIsLeftAlone) {
    auto* temporary = new MouseTrackingViewModel;
    auto* other = new MouseTrackingView(temporary, 60, &window);
    other->show();
    sendMove(10);
    delete temporary; // before the main queue gets to it
    MainQueue::drain();
    EXPECT_EQ(other->viewModel(), nullptr);
    moveTo(300);
}

} // namespace
