// The window drag handle: which presses arm it, when a drag starts, which
// events it swallows, and the time it notes when a drag ends. Events go
// through the window as the platform delivers them; the window move itself
// is recorded, as nothing can move a window without a window manager.

#include "shell/WindowDragHandle.h"
#include "shell/DragHandleView.h"
#include "shell/KeyableWindow.h"
#include "shell/WindowDragEndTime.h"

#include "support/TestEnvironment.h"

#include <QtWidgets/QWidget>

#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QTest>
#include <QWindow>

#include <gtest/gtest.h>

#include <memory>

using namespace mosaro;

namespace {

constexpr QSize windowSize(400, 300);

// The widgets drawn over the handle: covers the whole window and notes every
// mouse event that reaches it.
class Recorder : public QWidget {
public:
    using QWidget::QWidget;
    QList<QPointF> presses;
    QList<QPointF> moves;
    QList<QPointF> releases;

protected:
    void mousePressEvent(QMouseEvent* e) override { presses << e->position(); }
    void mouseMoveEvent(QMouseEvent* e) override { moves << e->position(); }
    void mouseReleaseEvent(QMouseEvent* e) override { releases << e->position(); }
};

// A top-level window with a drag handle across its top and a recorder over
// everything.
struct TestWindow {
    std::unique_ptr<QWidget> window;
    QPointer<WindowDragHandle> handle;
    Recorder* recorder = nullptr;
    int dragStarts = 0;

    TestWindow(TestWindow&&) = delete; // the drag recorder points at this object

    static TestWindow grid() {
        auto* grid =
            new KeyableWindow(QRect(QPoint(50, 50), windowSize), KeyableWindow::styleFullSizeContentView);
        auto* content = new QWidget;
        grid->setContentView(content);
        return TestWindow(grid, content);
    }
    static TestWindow plain() {
        auto* window = new QWidget;
        window->setGeometry(QRect(QPoint(500, 50), windowSize));
        return TestWindow(window, window);
    }

    QWindow* handleWindow() const { return window->windowHandle(); }

private:
    TestWindow(QWidget* top, QWidget* content) : window(top) {
        handle = new WindowDragHandle(content);
        handle->setGeometry(0, 0, windowSize.width(), WindowDragHandle::stripHeight);
        handle->dragHandleView()->performWindowDrag = [this](QWindow& w) {
            EXPECT_EQ(&w, window->windowHandle());
            ++dragStarts;
        };
        recorder = new Recorder(content);
        recorder->setGeometry(QRect(QPoint(), windowSize));
        recorder->raise();
        window->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    }
};

// QTest moves the pointer by whole points; this moves it anywhere, the same way.
void moveTo(QWindow* window, QPointF pos) {
    QTest::lastMouseTimestamp += 1;
    qt_handleMouseEvent(window, pos, window->mapToGlobal(pos), QTestPrivate::qtestMouseButtons, Qt::NoButton,
                        QEvent::MouseMove, Qt::NoModifier, QTest::lastMouseTimestamp);
    QCoreApplication::processEvents();
}

class WindowDragHandleTest : public ::testing::Test {
protected:
    void SetUp() override { setLastWindowDragEndTime(std::nullopt); }
    void TearDown() override { setLastWindowDragEndTime(std::nullopt); }

    test::ManualClockScope clock;
};

TEST_F(WindowDragHandleTest, WherePressesArmTheHandle) {
    struct Case {
        const char* name;
        bool gridWindow;
        QPoint press;
        QPoint delta; // a single move of this much, 20 pt or more
        Qt::MouseButton button;
        bool moves;
    };
    const Case cases[] = {
        {"5 pt from the left edge", true, {5, 40}, {20, 0}, Qt::LeftButton, false},
        {"20 pt from the left edge", true, {20, 40}, {20, 0}, Qt::LeftButton, true},
        {"8 pt from the left edge", true, {8, 40}, {20, 0}, Qt::LeftButton, false},
        {"9 pt from the left edge", true, {9, 40}, {20, 0}, Qt::LeftButton, true},
        {"5 pt from the right edge", true, {395, 40}, {-20, 0}, Qt::LeftButton, false},
        {"5 pt from the top edge", true, {200, 5}, {20, 0}, Qt::LeftButton, false},
        {"9 pt from the top edge", true, {200, 9}, {20, 0}, Qt::LeftButton, true},
        {"the strip's last row", true, {200, 79}, {20, 0}, Qt::LeftButton, true},
        {"just below the strip", true, {200, 80}, {20, 0}, Qt::LeftButton, false},
        {"well below the strip, dragged up into it", true, {200, 150}, {0, -60}, Qt::LeftButton, false},
        {"the right button", true, {200, 40}, {20, 0}, Qt::RightButton, false},
        {"5 pt from the edge of another kind of window", false, {5, 40}, {20, 0}, Qt::LeftButton, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestWindow w = c.gridWindow ? TestWindow::grid() : TestWindow::plain();
        QWindow* win = w.handleWindow();
        QTest::mousePress(win, c.button, {}, c.press);
        QTest::mouseMove(win, c.press + c.delta);
        QTest::mouseMove(win, c.press + 2 * c.delta);
        QTest::mouseRelease(win, c.button, {}, c.press + 2 * c.delta);

        EXPECT_EQ(w.dragStarts, c.moves ? 1 : 0);
        // The press and the release always go on; only the move that starts
        // the drag is kept from the widgets.
        EXPECT_EQ(w.recorder->presses, QList<QPointF>{QPointF(c.press)});
        EXPECT_EQ(w.recorder->moves.size(), c.moves ? 1 : 2);
        ASSERT_FALSE(w.recorder->moves.isEmpty());
        EXPECT_EQ(w.recorder->moves.last(), QPointF(c.press + 2 * c.delta));
        EXPECT_EQ(w.recorder->releases.size(), 1);
        EXPECT_EQ(lastWindowDragEndTime().has_value(), c.moves && c.button == Qt::LeftButton);
        EXPECT_FALSE(w.handle->dragHandleView()->initialMouseDown());
        EXPECT_FALSE(w.handle->dragHandleView()->hasDragged());
        setLastWindowDragEndTime(std::nullopt);
    }
}

TEST_F(WindowDragHandleTest, ADragStartsPastThreePointsAndSwallowsOnlyItsFirstMove) {
    struct Case {
        const char* name;
        QList<QPointF> path; // from a press at (100, 40)
        int dragStarts;
        QList<QPointF> passedOn;
    };
    const Case cases[] = {
        {"exactly 3 pt", {{103, 40}}, 0, {{103, 40}}},
        {"exactly 3 pt upwards", {{100, 37}}, 0, {{100, 37}}},
        {"3.5 pt", {{103.5, 40}}, 1, {}},
        {"3.5 pt to the left", {{96.5, 40}}, 1, {}},
        {"creeping past the threshold and on",
         {{101, 40}, {102, 40}, {103, 40}, {103.5, 40}, {110, 40}, {130, 45}},
         1,
         {{101, 40}, {102, 40}, {103, 40}, {110, 40}, {130, 45}}},
        {"straight out of the strip", {{100, 85}, {100, 120}}, 0, {{100, 85}, {100, 120}}},
        {"out of the strip and back in", {{100, 85}, {100, 70}, {100, 60}}, 1, {{100, 85}, {100, 60}}},
        {"there and back within 3 pt", {{102, 41}, {100, 40}, {98, 39}}, 0, {{102, 41}, {100, 40}, {98, 39}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestWindow w = TestWindow::grid();
        QWindow* win = w.handleWindow();
        QTest::mousePress(win, Qt::LeftButton, {}, {100, 40});
        for (const QPointF& p : c.path) {
            moveTo(win, p);
        }
        EXPECT_EQ(w.dragStarts, c.dragStarts);
        EXPECT_EQ(w.handle->dragHandleView()->hasDragged(), c.dragStarts > 0);
        EXPECT_EQ(w.recorder->moves, c.passedOn);
        QTest::mouseRelease(win, Qt::LeftButton, {}, c.path.last().toPoint());
        EXPECT_EQ(w.recorder->releases.size(), 1);
    }
}

TEST_F(WindowDragHandleTest, TheReleaseEndingADragNotesTheTime) {
    TestWindow w = TestWindow::grid();
    QWindow* win = w.handleWindow();
    clock.advance(100);

    // A plain click leaves nothing.
    QTest::mouseClick(win, Qt::LeftButton, {}, {100, 40});
    EXPECT_FALSE(lastWindowDragEndTime());
    EXPECT_FALSE(windowDragEndedWithin(0.5));

    QTest::mousePress(win, Qt::LeftButton, {}, {100, 40});
    QTest::mouseMove(win, {120, 40});
    clock.advance(2);
    EXPECT_FALSE(lastWindowDragEndTime()) << "noted at the release, not at the start";
    const Seconds endedAt = Dispatch::clock().now();
    QTest::mouseRelease(win, Qt::LeftButton, {}, {120, 40});
    ASSERT_TRUE(lastWindowDragEndTime());
    EXPECT_DOUBLE_EQ(*lastWindowDragEndTime(), endedAt);
    EXPECT_EQ(w.recorder->releases.size(), 2) << "the release still reaches the widgets";

    // The root view's rule: a click within 0.5 s of the end is not a click.
    EXPECT_TRUE(windowDragEndedWithin(0.5));
    clock.advance(0.49);
    EXPECT_TRUE(windowDragEndedWithin(0.5));
    clock.advance(0.01);
    EXPECT_FALSE(windowDragEndedWithin(0.5));

    // Later clicks, in and out of the strip, keep the time of the last drag.
    QTest::mouseClick(win, Qt::LeftButton, {}, {150, 40});
    QTest::mousePress(win, Qt::LeftButton, {}, {150, 200});
    QTest::mouseMove(win, {190, 200});
    QTest::mouseRelease(win, Qt::LeftButton, {}, {190, 200});
    EXPECT_EQ(w.dragStarts, 1);
    EXPECT_DOUBLE_EQ(*lastWindowDragEndTime(), endedAt);
}

TEST_F(WindowDragHandleTest, ADragEndingOutsideTheStripStillCounts) {
    // The window can stop at a screen edge while the pointer goes on; the
    // release then lands on the grid, where it must not count as a click.
    TestWindow w = TestWindow::grid();
    QWindow* win = w.handleWindow();
    QTest::mousePress(win, Qt::LeftButton, {}, {100, 40});
    QTest::mouseMove(win, {100, 60});
    QTest::mouseMove(win, {100, 200});
    QTest::mouseRelease(win, Qt::LeftButton, {}, {100, 200});
    EXPECT_EQ(w.dragStarts, 1);
    EXPECT_TRUE(windowDragEndedWithin(0.5));
    EXPECT_FALSE(w.handle->dragHandleView()->hasDragged());
}

TEST_F(WindowDragHandleTest, APressIsNotArmedByAnEarlierOne) {
    TestWindow w = TestWindow::grid();
    QWindow* win = w.handleWindow();
    // Armed at the strip's bottom row, then released just below it.
    QTest::mousePress(win, Qt::LeftButton, {}, {100, 78});
    QTest::mouseMove(win, {100, 81});
    QTest::mouseRelease(win, Qt::LeftButton, {}, {100, 81});
    // A new press below the strip, dragged up into it.
    QTest::mousePress(win, Qt::LeftButton, {}, {100, 200});
    QTest::mouseMove(win, {100, 70});
    QTest::mouseMove(win, {100, 60});
    QTest::mouseRelease(win, Qt::LeftButton, {}, {100, 60});
    EXPECT_EQ(w.dragStarts, 0);
    EXPECT_EQ(w.recorder->moves.size(), 3);

    // The release of an armed press never arrives (the window manager kept
    // it); the next press, below the strip, starts afresh all the same.
    QTest::mousePress(win, Qt::LeftButton, {}, {100, 78});
    QTest::mousePress(win, Qt::LeftButton, {}, {100, 200});
    QTest::mouseMove(win, {100, 70});
    QTest::mouseRelease(win, Qt::LeftButton, {}, {100, 70});
    EXPECT_EQ(w.dragStarts, 0);
    EXPECT_EQ(w.recorder->moves.size(), 4);
}

TEST_F(WindowDragHandleTest, OtherWindowsAreLeftAlone) {
    TestWindow grid = TestWindow::grid();
    auto other = std::make_unique<Recorder>();
    other->setGeometry(QRect(QPoint(500, 50), windowSize));
    other->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(other.get()));

    QWindow* win = other->windowHandle();
    QTest::mousePress(win, Qt::LeftButton, {}, {100, 40});
    QTest::mouseMove(win, {120, 40});
    QTest::mouseMove(win, {140, 40});
    QTest::mouseRelease(win, Qt::LeftButton, {}, {140, 40});

    EXPECT_EQ(grid.dragStarts, 0);
    EXPECT_EQ(other->moves, (QList<QPointF>{{120, 40}, {140, 40}}));
    EXPECT_EQ(other->releases.size(), 1);
    EXPECT_FALSE(lastWindowDragEndTime());
    EXPECT_FALSE(grid.handle->dragHandleView()->initialMouseDown());
}

TEST_F(WindowDragHandleTest, AHiddenOrRemovedHandleMovesNothing) {
    // Full-screen mode has no handle: the root view hides or removes it.
    TestWindow w = TestWindow::grid();
    QWindow* win = w.handleWindow();
    w.handle->hide();
    QTest::mousePress(win, Qt::LeftButton, {}, {100, 40});
    QTest::mouseMove(win, {130, 40});
    QTest::mouseRelease(win, Qt::LeftButton, {}, {130, 40});
    EXPECT_EQ(w.dragStarts, 0);
    EXPECT_EQ(w.recorder->moves.size(), 1);

    delete w.handle;
    QTest::mousePress(win, Qt::LeftButton, {}, {100, 40});
    QTest::mouseMove(win, {130, 40});
    QTest::mouseRelease(win, Qt::LeftButton, {}, {130, 40});
    EXPECT_EQ(w.dragStarts, 0);
    EXPECT_EQ(w.recorder->moves.size(), 2);
    EXPECT_FALSE(lastWindowDragEndTime());
}

TEST_F(WindowDragHandleTest, ThreeFaintDotsCentredNearTheTop) {
    WindowDragHandle handle;
    handle.resize(windowSize.width(), WindowDragHandle::stripHeight);
    handle.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&handle));
    EXPECT_EQ(handle.dragHandleView()->geometry(), handle.rect());
    EXPECT_EQ(handle.sizeHint().height(), WindowDragHandle::stripHeight);

    QImage image(handle.size(), QImage::Format_ARGB32);
    image.fill(Qt::black);
    handle.render(&image, {}, {}, QWidget::DrawChildren); // no window background
    const auto grey = [&](int x, int y) { return qRed(image.pixel(x, y)); };
    // 3 + 4 + 3 + 4 + 3 = 17 pt, centred: 191.5 to 208.5, 8 to 11 pt down.
    for (int x : {193, 200, 207}) {
        SCOPED_TRACE(x);
        EXPECT_NEAR(grey(x, 9), 0.15 * 255, 6);
    }
    for (const QPoint& p : {QPoint(196, 9), QPoint(204, 9), QPoint(200, 5), QPoint(200, 13), QPoint(188, 9),
                            QPoint(212, 9), QPoint(200, 60)}) {
        SCOPED_TRACE(QStringLiteral("%1, %2").arg(p.x()).arg(p.y()).toStdString());
        EXPECT_EQ(grey(p.x(), p.y()), 0);
    }
}

} // namespace
