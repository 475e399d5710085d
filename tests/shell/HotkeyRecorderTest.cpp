// The hot-key recorder as a widget: clicking starts recording, the next
// combination is taken from real key presses (ahead of the grid's own key
// handling and shortcuts), Escape cancels, and the focus goes back
// afterwards.

#include "shell/HotkeyRecorder.h"
#include "platform/NotificationCenter.h"
#include "shell/HotkeyRecorderView.h"
#include "shell/KeyEventMonitor.h"
#include "support/TestEnvironment.h"
#include "views/overlays/PopupKeyInterceptor.h"

#include <QShortcut>
#include <QSignalSpy>
#include <QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QVBoxLayout>

#include <gtest/gtest.h>

using namespace mosaro;
using namespace mosaro::test;

namespace {

// Drives the hot-key recorder with real Qt mouse and key events. A click starts recording, and the
// next usable combination ends it and reaches the delegate as display text, Mac key code and
// Carbon mask; Escape ends it without a report. Keys are sent to the window rather than to the
// view, so they take the same route as a user's and can meet the grid's key monitor and shortcuts
// on the way. Handing the focus back is delayed, and the manual clock lets a test step up to that
// moment. The last test goes through the owning HotkeyRecorder and its signal instead of a
// delegate.
class RecordingDelegate : public HotkeyRecorderDelegate {
public:
    QStringList calls;
    // Joins the three values into one string, such as "⌘K 40 256", so that a single comparison
    // covers text, key code and mask, and the list's length tells how often the delegate was
    // called.
    void didRecordHotkey(const QString& hotkey, quint32 keyCode, quint32 modifiers) override {
        calls << QStringLiteral("%1 %2 %3").arg(hotkey).arg(keyCode).arg(modifiers);
    }
};

// A window holding the recorder view above a line edit. The window is shown and active before a
// test body begins, because the tests rely on keyboard focus.
class HotkeyRecorderViewTest : public ::testing::Test {
protected:
    HotkeyRecorderViewTest() {
        auto* layout = new QVBoxLayout(&window);
        view = new HotkeyRecorderView(&window);
        field = new QLineEdit(&window);
        layout->addWidget(view);
        layout->addWidget(field);
        view->setDelegate(&delegate);
        window.resize(240, 120);
        window.show();
        window.activateWindow();
        // EXPECT and not ASSERT, since a fatal assertion returns from the function and cannot be
        // used in a constructor.
        EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
        // Counts the requests to move the focus back to the search field; the tests compare this
        // number before and after the delay.
        NotificationCenter::defaultCenter().addObserver(QStringLiteral("RestoreFocusToSearch"), &context,
                                                        [this](const Notification&) { ++restoreFocusPosts; });
    }

    void click() { QTest::mouseClick(view, Qt::LeftButton, {}, view->rect().center()); }
    // Sends a press and a release to the window's handle, leaving it to Qt to find the receiver,
    // as it does for real input.
    void press(Qt::Key key, Qt::KeyboardModifiers modifiers = {}) {
        QTest::keyClick(window.windowHandle(), key, modifiers);
    }
    // Renders the view into an image and reads one pixel, so the colours can be checked without
    // looking at the screen.
    QColor pixel(QPoint at) const { return view->grab().toImage().pixelColor(at); }

    // Declared first, so the manual clock is in place before the widgets are created and outlives
    // them.
    ManualClockScope clock;
    QObject context;
    QWidget window;
    // Belongs to the window as its child. A test that deletes it early sets the pointer to null.
    HotkeyRecorderView* view = nullptr;
    QLineEdit* field = nullptr;
    RecordingDelegate delegate;
    int restoreFocusPosts = 0;
};

TEST_F(HotkeyRecorderViewTest, ClickingStartsRecordingInBlueAndASecondClickChangesNothing) {
    EXPECT_EQ(view->sizeHint(), QSize(120, 28));
    EXPECT_EQ(view->displayedText(), QString("⌘⇧2"));
    EXPECT_EQ(view->keyCode(), 19u);
    EXPECT_EQ(view->modifiers(), 768u);
    const QPoint inside(10, 4);
    const QPoint border(0, view->height() / 2);
    const QColor idleFill = pixel(inside);
    // Colours are judged by how far blue exceeds red rather than by exact shades: near zero is a
    // neutral grey, a larger gap is blue.
    EXPECT_LT(std::abs(idleFill.blue() - idleFill.red()), 10) << "no blue while idle";

    click();
    EXPECT_TRUE(view->isRecording());
    EXPECT_EQ(view->displayedText(), QString("Press keys..."));
    EXPECT_TRUE(view->hasFocus());
    const QColor fill = pixel(inside);
    EXPECT_GT(fill.blue() - fill.red(), 30) << "a light blue fill";
    const QColor edge = pixel(border);
    EXPECT_GT(edge.blue() - edge.red(), 80) << "a blue border";

    // If a second click started recording again, the press below could be reported twice; the
    // single entry in the delegate's list rules that out.
    click();
    EXPECT_TRUE(view->isRecording());
    press(Qt::Key_K, Qt::ControlModifier);
    EXPECT_EQ(delegate.calls, QStringList{"⌘K 40 256"}) << "one press is taken once";
    EXPECT_FALSE(view->isRecording());
    EXPECT_EQ(view->displayedText(), QString("⌘K"));
    const QColor after = pixel(inside);
    EXPECT_LT(std::abs(after.blue() - after.red()), 10);
}

// The rows share one view, so each also shows that recording can start again after the one before.
// Masks are sums of Carbon bits: ⌃⇧⌘4 gives 4096 + 512 + 256 = 4864. The keypad 8 and the main 8
// have the same text but keep their own codes, 91 and 28.
TEST_F(HotkeyRecorderViewTest, TakesAKeyWithAModifierOrAFunctionKeyAlone) {
    struct Case {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        const char* expected; // display string, key code, Carbon mask
    };
    // Command is the Control key here, Control the Meta key.
    const Case cases[] = {
        {Qt::Key_2, Qt::ControlModifier | Qt::ShiftModifier, "⇧⌘2 19 768"},
        {Qt::Key_At, Qt::ControlModifier | Qt::ShiftModifier, "⇧⌘2 19 768"}, // as X11 reports it
        {Qt::Key_A, Qt::ShiftModifier, "⇧A 0 512"},
        {Qt::Key_F5, Qt::NoModifier, "F5 96 0"},
        {Qt::Key_F5, Qt::ControlModifier, "⌘F5 96 256"},
        {Qt::Key_8, Qt::ControlModifier | Qt::KeypadModifier, "⌘8 91 256"},
        {Qt::Key_8, Qt::ControlModifier, "⌘8 28 256"},
        {Qt::Key_4, Qt::MetaModifier | Qt::ShiftModifier | Qt::ControlModifier, "⌃⇧⌘4 21 4864"},
        {Qt::Key_K, Qt::ControlModifier | Qt::AltModifier, "⌥⌘K 40 2304"},
        {Qt::Key_Space, Qt::MetaModifier, "⌃Space 49 4096"},
        {Qt::Key_Return, Qt::ControlModifier, "⌘↩ 36 256"},
        {Qt::Key_Escape, Qt::NoModifier, nullptr}, // cancels
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected ? c.expected : "escape");
        // Reports from the previous row are dropped, so the comparison below sees this row's
        // report alone.
        delegate.calls.clear();
        click();
        // Without a running recording the press would prove nothing, so the test stops here.
        ASSERT_TRUE(view->isRecording());
        press(c.key, c.modifiers);
        EXPECT_FALSE(view->isRecording());
        if (c.expected) {
            EXPECT_EQ(delegate.calls, QStringList{QString::fromUtf8(c.expected)});
            // The view must also keep what it reported, or its text and values would differ from
            // those its owner was given.
            EXPECT_EQ(
                QStringLiteral("%1 %2 %3").arg(view->hotkey()).arg(view->keyCode()).arg(view->modifiers()),
                QString::fromUtf8(c.expected));
        } else {
            // The Escape row has no expected text: recording ends, but the delegate hears nothing.
            EXPECT_TRUE(delegate.calls.isEmpty());
        }
    }
}

TEST_F(HotkeyRecorderViewTest, PlainKeysAndModifiersOnTheirOwnDoNotEndRecording) {
    click();
    press(Qt::Key_A);
    press(Qt::Key_2);
    // Press and release are sent separately to imitate a modifier tapped on its own. Although the
    // press carries the Control flag, a modifier key does not count as the key of a combination.
    QTest::keyPress(window.windowHandle(), Qt::Key_Control, Qt::ControlModifier);
    QTest::keyRelease(window.windowHandle(), Qt::Key_Control, Qt::NoModifier);
    QTest::keyPress(window.windowHandle(), Qt::Key_Shift, Qt::ShiftModifier);
    QTest::keyRelease(window.windowHandle(), Qt::Key_Shift, Qt::NoModifier);
    EXPECT_TRUE(view->isRecording());
    EXPECT_TRUE(delegate.calls.isEmpty());

    // The recording has survived the ignored keys and takes the first usable combination, here
    // with Shift alone as the modifier.
    press(Qt::Key_A, Qt::ShiftModifier);
    EXPECT_EQ(delegate.calls, QStringList{"⇧A 0 512"});
}

TEST_F(HotkeyRecorderViewTest, EscapeCancelsKeepsTheCombinationAndStillReachesTheWindowsKeys) {
    // A combination other than the default, so that falling back to the default after the cancel
    // would be noticed. Setting it is not reported to the delegate, whose list is still empty
    // further down.
    view->setCombination("⌥⌘K", 40, 2304);
    // Stands for the grid's key handling. If the view swallowed Escape, the count of escapes would
    // stay at 0.
    KeyEventMonitor monitor;
    int escapes = 0;
    monitor.onEscapeKey = [&escapes] { ++escapes; };
    monitor.startMonitoring();

    click();
    press(Qt::Key_Escape);
    EXPECT_FALSE(view->isRecording());
    EXPECT_TRUE(delegate.calls.isEmpty());
    EXPECT_EQ(view->displayedText(), QString("⌥⌘K"));
    EXPECT_EQ(view->keyCode(), 40u);
    EXPECT_EQ(view->modifiers(), 2304u);
    EXPECT_EQ(escapes, 1) << "Escape goes on to the grid's key handling";

    // Recording has ended: a combination is no longer taken.
    press(Qt::Key_J, Qt::ControlModifier);
    EXPECT_TRUE(delegate.calls.isEmpty());
    EXPECT_EQ(view->displayedText(), QString("⌥⌘K"));
}

TEST_F(HotkeyRecorderViewTest, WhileRecordingCombinationsDoNotReachTheGridKeysOrShortcuts) {
    KeyEventMonitor monitor;
    QStringList commands;
    // The callback claims each command key and notes its number, so a combination that slipped
    // past the recorder would leave a trace.
    monitor.onCommandKey = [&commands](KeyEventMonitor::CommandKeyCombo combo) {
        commands << QString::number(combo.number);
        return true;
    };
    QStringList typed;
    monitor.onTypedCharacter = [&typed](const QString& text) {
        typed << text;
        return true;
    };
    monitor.startMonitoring();
    int shortcutHits = 0;
    // A shortcut on the same window for Ctrl+Shift+K. Qt resolves shortcuts ahead of normal key
    // delivery, so the recorder has to get in before them as well.
    QShortcut shortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_K), &window);
    QObject::connect(&shortcut, &QShortcut::activated, [&shortcutHits] { ++shortcutHits; });

    click();
    press(Qt::Key_3, Qt::ControlModifier);
    EXPECT_EQ(delegate.calls, QStringList{"⌘3 20 256"});
    click();
    press(Qt::Key_K, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(delegate.calls.size(), 2);
    click();
    press(Qt::Key_X); // a plain key goes on as before
    EXPECT_TRUE(commands.isEmpty());
    EXPECT_EQ(shortcutHits, 0);
    // The plain X was no combination: it went through to the monitor while the view stayed in
    // recording, which is why an Escape has to follow before the idle checks.
    EXPECT_EQ(typed, QStringList{"x"});

    // Idle again: the same keys do what they did before.
    press(Qt::Key_Escape);
    press(Qt::Key_3, Qt::ControlModifier);
    press(Qt::Key_K, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(commands, QStringList{"3"});
    EXPECT_EQ(shortcutHits, 1);
    // Still the two combinations from before; the idle view took neither of the last ones.
    EXPECT_EQ(delegate.calls.size(), 2);
}

TEST_F(HotkeyRecorderViewTest, AFieldThatIsHiddenWhileRecordingStopsTakingKeys) {
    KeyEventMonitor monitor;
    QStringList commands;
    monitor.onCommandKey = [&commands](KeyEventMonitor::CommandKeyCombo combo) {
        commands << QString::number(combo.number);
        return true;
    };
    monitor.startMonitoring();
    click();
    // Hiding must end the recording, or a field that is no longer on screen would keep taking
    // combinations away from the grid.
    view->hide();
    EXPECT_FALSE(view->isRecording());
    press(Qt::Key_3, Qt::ControlModifier);
    EXPECT_TRUE(delegate.calls.isEmpty());
    EXPECT_EQ(commands, QStringList{"3"}) << "the grid's keys work again";
}

TEST_F(HotkeyRecorderViewTest, AfterRecordingTheFocusGoesToTheSearchFieldALittleLater) {
    click();
    press(Qt::Key_K, Qt::ControlModifier);
    // The hand-back is due at 0.05. At 0.04 nothing may have been posted, and the further 0.01
    // reaches the mark.
    clock.advance(0.04);
    EXPECT_EQ(restoreFocusPosts, 0);
    clock.advance(0.01);
    EXPECT_EQ(restoreFocusPosts, 1);

    click();
    press(Qt::Key_Escape);
    clock.advance(0.05);
    EXPECT_EQ(restoreFocusPosts, 2) << "also after a cancel";

    click();
    press(Qt::Key_K, Qt::ControlModifier);
    // Deleted while the hand-back is pending, so the delayed step must not depend on the view
    // still being there.
    delete view; // the hand-back still happens
    view = nullptr;
    clock.advance(0.05);
    EXPECT_EQ(restoreFocusPosts, 3);
}

// When a popup holds a key catcher, the focus goes there instead of to the search field, so that
// the popup keeps its keyboard handling after a recording.
TEST_F(HotkeyRecorderViewTest, InsideAPopupTheFocusGoesBackToItsKeyCatcher) {
    auto* popup = new QWidget(&window);
    auto* column = new QVBoxLayout(popup);
    auto* catcher = new PopupKeyInterceptor({}, popup);
    column->addWidget(catcher);
    window.layout()->addWidget(popup);
    popup->show();
    // The search starts at the given widget: from the window it reaches the catcher inside the
    // popup, while the line edit has none and gives null.
    EXPECT_EQ(HotkeyRecorderView::findPopupKeyView(&window), catcher);
    EXPECT_EQ(HotkeyRecorderView::findPopupKeyView(field), nullptr);
    // Remembered so that the last check can show that this hand-back posted no request for the
    // search field.
    const int postsBefore = restoreFocusPosts;

    click();
    EXPECT_TRUE(view->hasFocus());
    press(Qt::Key_K, Qt::ControlModifier);
    clock.advance(0.05);
    EXPECT_EQ(QApplication::focusWidget(), catcher);
    EXPECT_EQ(restoreFocusPosts, postsBefore);
}

// Needs nothing but the manual clock, which keeps the delayed hand-back under the test's control.
class HotkeyRecorderTest : public ::testing::Test {
protected:
    ManualClockScope clock;
};

// Follows the values both ways: setValues() passes them down to the view, and a recording comes
// back up as the signal and the recorder's own getters.
TEST_F(HotkeyRecorderTest, ShowsTheOwnersValuesAndWritesBackWhatIsRecorded) {
    QWidget window;
    auto* recorder = new HotkeyRecorder(&window);
    new QVBoxLayout(&window);
    window.layout()->addWidget(recorder);
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));

    // Key code 0 is passed on as it is, not replaced by the 19 that would fit the text.
    recorder->setValues("⌘⇧2", 0, 0);
    EXPECT_EQ(recorder->view()->displayedText(), QString("⌘⇧2"));
    EXPECT_EQ(recorder->view()->keyCode(), 0u);
    recorder->setValues("⌥⌘K", 40, 2304);
    EXPECT_EQ(recorder->view()->displayedText(), QString("⌥⌘K"));
    EXPECT_EQ(recorder->view()->modifiers(), 2304u);

    // The spy is created after the calls to setValues(), so it counts signals from recordings
    // alone.
    QSignalSpy recorded(recorder, &HotkeyRecorder::hotkeyRecorded);
    QTest::mouseClick(recorder->view(), Qt::LeftButton);
    QTest::keyClick(window.windowHandle(), Qt::Key_F5);
    ASSERT_EQ(recorded.size(), 1);
    // The signal's arguments are text, key code and mask. F5 is a function key, so it is accepted
    // with a mask of 0.
    EXPECT_EQ(recorded.front(), (QVariantList{QString("F5"), 96u, 0u}));
    EXPECT_EQ(recorder->hotkey(), QString("F5"));
    EXPECT_EQ(recorder->keyCode(), 96u);
    EXPECT_EQ(recorder->modifiers(), 0u);

    // A cancelled recording writes nothing.
    QTest::mouseClick(recorder->view(), Qt::LeftButton);
    QTest::keyClick(window.windowHandle(), Qt::Key_Escape);
    EXPECT_EQ(recorded.size(), 1);
    EXPECT_EQ(recorder->hotkey(), QString("F5"));
}

} // namespace
