// The real alerts behind the core's dialog calls: they belong to the window
// in front and answer the keyboard while the grid's key monitor runs.

#include "views/main/PlatformDialogs.h"

#include "platform/Dialogs.h"
#include "shell/KeyEventMonitor.h"
#include "support/Alerts.h"

#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QApplication>
#include <QtWidgets/QMessageBox>
#include <QtWidgets/QWidget>

#include <QTest>
#include <QTimer>
#include <QWindow>

#include <gtest/gtest.h>

#include <memory>

using namespace mosaro;
using mosaro::test::openAlert;

namespace {

// Puts the real alert handlers and a running key monitor side by side, with a visible grid window
// to own the alerts. Keys that reach the grid are noted in gridKeys, which has to stay empty while
// an alert is answering. showAlert blocks in the alert's own loop, so the test acts from a timer
// started beforehand and then judges the returned button index.
class PlatformDialogsTest : public ::testing::Test {
protected:
    PlatformDialogsTest() {
        PlatformDialogs::install();
        monitor.onReturnKey = [this] { gridKeys << "return"; };
        monitor.onEscapeKey = [this] { gridKeys << "escape"; };
        monitor.onTypedCharacter = [this](const QString& text) {
            gridKeys << "typed " + text;
            return true;
        };
        grid.resize(400, 300);
        grid.show();
        monitor.startMonitoring();
    }
    ~PlatformDialogsTest() override {
        // The monitor's callbacks write into gridKeys, which is destroyed before the monitor
        // because it is declared after it, so monitoring has to stop here. The dialog handlers are
        // static and would otherwise stay set for later tests.
        monitor.stopMonitoring();
        Dialogs::setAlertHandler(nullptr);
        Dialogs::setFilePanelHandler(nullptr);
        Dialogs::setBundlePanelHandler(nullptr);
    }

    // Shows the alert and, inside its loop, lets check() look at it; an
    // alert still open afterwards is closed, so nothing hangs.
    int showAlert(const QStringList& buttons, const std::function<void(QMessageBox&)>& check) {
        stuck = false;
        // The timer has to be started before the blocking call below; it fires once the alert's
        // loop runs. Without an open alert it does nothing, and stuck stays false.
        QTimer::singleShot(0, [this, check] {
            QMessageBox* box = openAlert();
            if (!box) {
                return;
            }
            check(*box);
            if (box->isVisible()) {
                stuck = true;
                box->done(-1);
            }
        });
        return Dialogs::showAlert({"Title", "Text", Dialogs::Alert::Style::warning, buttons});
    }

    KeyEventMonitor monitor;
    QStringList gridKeys;
    QWidget grid{nullptr, Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint};
    bool stuck = false;
};

TEST_F(PlatformDialogsTest, AnAlertAnswersReturnSpaceAndEscape) {
    struct Case {
        QStringList buttons;
        Qt::Key key;
        int answer;
    };
    // Answers are positions in the button list, and an alert without listed buttons answers 0.
    // Return and Space take the first button, Escape takes Cancel: index 1 of two, index 2 of
    // three.
    const Case cases[] = {
        {{}, Qt::Key_Return, 0},
        {{}, Qt::Key_Space, 0},
        {{}, Qt::Key_Escape, 0},
        {{"Import", "Cancel"}, Qt::Key_Return, 0},
        {{"Import", "Cancel"}, Qt::Key_Space, 0},
        {{"Import", "Cancel"}, Qt::Key_Escape, 1},
        {{"Replace", "Keep Both", "Cancel"}, Qt::Key_Escape, 2},
    };
    for (const Case& c : cases) {
        const std::unique_ptr<char[]> keyName(QTest::toString(c.key)); // a new[] string
        SCOPED_TRACE(c.buttons.join(',').toStdString() + " " + keyName.get());
        gridKeys.clear();
        const int answer = showAlert(c.buttons, [&c](QMessageBox& box) {
            // A failed ASSERT leaves just this lambda, not the test. The alert is then still
            // visible, so showAlert marks it as stuck and closes it.
            ASSERT_TRUE(QTest::qWaitForWindowActive(&box));
            // Sent to the window and not to the widget, so the key takes the path of real keyboard
            // input and the running monitor gets its chance to take it.
            QTest::keyClick(box.windowHandle(), c.key);
        });
        EXPECT_FALSE(stuck) << "the key left the alert open";
        EXPECT_EQ(answer, c.answer);
        EXPECT_TRUE(gridKeys.isEmpty()) << "the grid got " << gridKeys.join(',').toStdString();
    }
}

TEST_F(PlatformDialogsTest, AnAlertBelongsToTheGridInFrontAndGivesItTheKeyboardBack) {
    QCoreApplication::processEvents();
    // With no active window the alert cannot find its parent by asking for the active one, and
    // still has to end up on the grid.
    QApplication::setActiveWindow(nullptr); // the grid's activation is still on its way
    QWidget* parent = nullptr;
    bool onTop = false;
    showAlert({"OK"}, [&](QMessageBox& box) {
        parent = box.parentWidget();
        onTop = box.windowFlags().testFlag(Qt::WindowStaysOnTopHint);
        box.buttons().front()->click();
    });
    EXPECT_EQ(parent, &grid);
    EXPECT_TRUE(onTop) << "above a grid that stays on top";
    EXPECT_TRUE(QTest::qWaitForWindowActive(&grid));
}

TEST_F(PlatformDialogsTest, AnAlertClosedWithoutAButtonGivesTheCancellingAnswer) {
    // close() hides the alert without a button being pressed. The answer is 1, the position of
    // Cancel, just as with Escape.
    EXPECT_EQ(showAlert({"Import", "Cancel"}, [](QMessageBox& box) { box.close(); }), 1);
    EXPECT_FALSE(stuck);
}

} // namespace
