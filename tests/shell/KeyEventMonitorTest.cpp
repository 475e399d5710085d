// The key monitor's sorting of key presses and which of them it swallows.

#include "shell/KeyEventMonitor.h"
#include "platform/KeyCodes.h"
#include "views/overlays/PopupKeyInterceptor.h"

#include <QtWidgets/QDialog>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QMenu>
#include <QtWidgets/QSlider>
#include <QtWidgets/QVBoxLayout>
#include <QtWidgets/QWidget>

#include <QKeyEvent>
#include <QTest>

#include <gtest/gtest.h>

using namespace mosaro;

namespace {

using Kind = KeyEventMonitor::CommandKeyCombo::Kind;
using Arrow = KeyEventMonitor::ArrowDirection;
// Checks how KeyEventMonitor sorts key presses into Escape, Return, arrows, Command combinations
// and typed characters, and which of them it swallows. The first tests hand key code, flags and
// characters straight to handleKeyEvent(), whose result says whether the key was consumed; most of
// them use a subclass that answers the focus questions from plain fields. The later ones start the
// monitor and send Qt key events to real windows, where focus, dialogs, menus and popups decide
// who gets a key. The last test covers the step between the two, turning Qt keys into Mac key
// codes.
constexpr quint64 command = KeyCodes::EventFlags::command;
constexpr quint64 shift = KeyCodes::EventFlags::shift;

// A monitor whose focus questions the test answers, recording every callback.
class Monitor : public KeyEventMonitor {
public:
    // This and popupFocus are the answers the overridden focus questions give. Both start as
    // false, which means the grid has the keys.
    bool textFocus = false;
    bool popupFocus = false;
    // This and commandResult are what the two callbacks return. The monitor passes such a result
    // on as its decision to consume the key.
    bool typedResult = true;
    bool commandResult = true;
    QStringList calls;

    // Sets a recorder for each callback. The lambdas capture this, so they refer to this very
    // object and its list.
    Monitor() {
        onEscapeKey = [this] { calls << "escape"; };
        onReturnKey = [this] { calls << "return"; };
        // The direction is written as its enum number: 0 up, 1 down, 2 left and 3 right.
        onArrowKey = [this](Arrow a) { calls << QStringLiteral("arrow %1").arg(int(a)); };
        onCommandKey = [this](CommandKeyCombo c) {
            // The kind's enum number comes first, then the digit, which is 0 for kinds without
            // one: Command-2 gives "command 0 2" and Command-Forward-Delete "command 6 0".
            // Reordering the enum would change these texts.
            calls << QStringLiteral("command %1 %2").arg(int(c.kind)).arg(c.number);
            return commandResult;
        };
        onTypedCharacter = [this](const QString& text) {
            calls << QStringLiteral("typed %1").arg(text);
            return typedResult;
        };
    }

protected:
    // Replaces the real focus check, so that the table tests need no window or focused widget.
    bool hasTextFocus() const override { return textFocus; }
    bool popupHasFocus() const override { return popupFocus; }
};

// The rows show an order of precedence. A popup with focus keeps its keys, even Command
// combinations. With focus in a text field, Return, Escape, left, right and characters stay with
// the field, while up, down and Command combinations still go to the grid.
TEST(KeyEventMonitor, TheKeyTable) {
    struct Case {
        const char* name;
        quint32 code;
        quint64 flags;
        QString characters;
        bool textFocus;
        bool popupFocus;
        bool consumed;
        QString call; // empty: no callback
    };
    // Modifiers can change a row's outcome: code 123 in the field moves the caret, but with
    // Command it is kind 8, the left arrow command. Code 0 with Command is left alone and becomes
    // kind 10 once Shift is added.
    const Case cases[] = {
        {"Return on the grid", 36, 0, "\r", false, false, true, "return"},
        {"Return in the search field", 36, 0, "\r", true, false, false, ""},
        {"Escape on the grid", 53, 0, "\x1b", false, false, true, "escape"},
        {"Escape in the search field", 53, 0, "\x1b", true, false, false, ""},
        {"Escape in a popup", 53, 0, "\x1b", false, true, false, ""},
        {"left on the grid", 123, 0, "", false, false, true, "arrow 2"},
        {"right on the grid", 124, 0, "", false, false, true, "arrow 3"},
        {"left in the field moves the caret", 123, 0, "", true, false, false, ""},
        {"down while typing a search", 125, 0, "", true, false, true, "arrow 1"},
        {"up while typing a search", 126, 0, "", true, false, true, "arrow 0"},
        {"a on the grid", 0, 0, "a", false, false, true, "typed a"},
        {"a in the field", 0, 0, "a", true, false, false, ""},
        {"e with an acute accent", 14, 0, QString::fromUtf8("é"), false, false, true,
         QString::fromUtf8("typed é")},
        {"a digit", 18, 0, "1", false, false, true, "typed 1"},
        {"space is whitespace", 49, 0, " ", false, false, true, "typed  "},
        {"a listed symbol", 27, 0, "-", false, false, true, "typed -"},
        {"tilde is not listed", 50, shift, "~", false, false, false, ""},
        {"grave accent is not listed", 50, 0, "`", false, false, false, ""},
        {"several characters", 0, 0, "ab", false, false, false, ""},
        {"a function key", 96, 0, "", false, false, false, ""},
        {"Delete", 51, 0, "\x7f", false, false, false, ""},
        {"Command-1", 18, command, "1", false, false, true, "command 0 1"},
        {"Command-9", 25, command, "9", false, false, true, "command 0 9"},
        {"Command-0 is not handled", 29, command, "0", false, false, false, ""},
        {"Command-minus is plus", 27, command, "-", false, false, true, "command 7 0"},
        {"Command-Shift-E is still e", 14, command | shift, "E", false, false, true, "command 1 0"},
        {"Command-Shift-A", 0, command | shift, "A", false, false, true, "command 10 0"},
        {"Command-A is not handled", 0, command, "a", false, false, false, ""},
        {"Command-left in the field", 123, command, "", true, false, true, "command 8 0"},
        {"Command-Forward-Delete", 117, command, "", false, false, true, "command 6 0"},
        // A popup over the grid answers every key itself.
        {"Return in a popup", 36, 0, "\r", false, true, false, ""},
        {"down in a popup", 125, 0, "", false, true, false, ""},
        {"left in a popup", 123, 0, "", false, true, false, ""},
        {"a in a popup", 0, 0, "a", false, true, false, ""},
        {"Command-2 in a popup", 19, command, "2", false, true, false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new monitor for each row, so its list holds that row's calls and no earlier ones.
        Monitor monitor;
        monitor.textFocus = c.textFocus;
        monitor.popupFocus = c.popupFocus;
        EXPECT_EQ(monitor.handleKeyEvent({c.code, c.flags, c.characters}), c.consumed);
        // A row without a callback expects an empty list, which is not the same as a list holding
        // one empty string.
        EXPECT_EQ(monitor.calls, c.call.isEmpty() ? QStringList() : QStringList{c.call});
    }
}

// Pins the mapping from key code to command. Two pairs share a meaning: 51 and 117 are both
// backspace, and 24 and 27 are both plus.
TEST(KeyEventMonitor, TheCommandTable) {
    const std::pair<quint32, KeyEventMonitor::CommandKeyCombo> table[] = {
        {18, {Kind::number, 1}}, {19, {Kind::number, 2}}, {20, {Kind::number, 3}},  {21, {Kind::number, 4}},
        {23, {Kind::number, 5}}, {22, {Kind::number, 6}}, {26, {Kind::number, 7}},  {28, {Kind::number, 8}},
        {25, {Kind::number, 9}}, {14, {Kind::e}},         {5, {Kind::g}},           {15, {Kind::r}},
        {31, {Kind::o}},         {1, {Kind::s}},          {51, {Kind::backspace}},  {117, {Kind::backspace}},
        {24, {Kind::plus}},      {27, {Kind::plus}},      {123, {Kind::leftArrow}}, {124, {Kind::rightArrow}},
    };
    int found = 0;
    // Walking through 0 to 127 also proves that codes outside the table give no command.
    for (quint32 code = 0; code < 128; ++code) {
        const auto combo = KeyEventMonitor::comboFor(code, command);
        const auto row = std::find_if(std::begin(table), std::end(table),
                                      [code](const auto& r) { return r.first == code; });
        if (row == std::end(table)) {
            EXPECT_FALSE(combo) << code;
        } else {
            ASSERT_TRUE(combo) << code;
            EXPECT_EQ(*combo, row->second) << code;
            ++found;
        }
    }
    // Counts the codes that matched a row. Had one code been typed twice in place of another, the
    // total would fall to 19.
    EXPECT_EQ(found, 20);
    // Code 0 is a command with Shift held, so it is checked apart from the loop, which uses
    // Command alone and expects nothing for it.
    EXPECT_EQ(KeyEventMonitor::comboFor(0, command | shift),
              (KeyEventMonitor::CommandKeyCombo{Kind::shiftA}));
}

// Typing and commands are consumed on the word of their callback, so without one they pass
// through. Return, Escape and arrows have callbacks without a result and are consumed whether or
// not one is set.
TEST(KeyEventMonitor, UnsetCallbacksStillConsumeReturnEscapeAndArrowsButNotTypingOrCommands) {
    KeyEventMonitor monitor;
    EXPECT_TRUE(monitor.handleKeyEvent({36, 0, "\r"}));
    EXPECT_TRUE(monitor.handleKeyEvent({53, 0, "\x1b"}));
    EXPECT_TRUE(monitor.handleKeyEvent({125, 0, ""}));
    EXPECT_FALSE(monitor.handleKeyEvent({0, 0, "a"}));
    EXPECT_FALSE(monitor.handleKeyEvent({14, command, "e"}));
}

TEST(KeyEventMonitor, TheCallbacksResultDecidesWhetherTypingAndCommandsAreConsumed) {
    Monitor monitor;
    monitor.typedResult = false;
    monitor.commandResult = false;
    EXPECT_FALSE(monitor.handleKeyEvent({0, 0, "a"}));
    EXPECT_FALSE(monitor.handleKeyEvent({14, command, "e"}));
    // Both callbacks did run; their false result changed who gets the key, not whether they were
    // asked.
    EXPECT_EQ(monitor.calls.size(), 2);
}

TEST(KeyEventMonitor, StartingTwiceInstallsOneMonitorAndKeysReachItThroughTheWindow) {
    Monitor monitor;
    QWidget window;
    window.resize(200, 100);
    window.show();
    monitor.startMonitoring();
    // Starting again must not install a second monitor, or the keys below would be listed twice.
    monitor.startMonitoring();
    EXPECT_TRUE(monitor.isMonitoring());

    QTest::keyClick(window.windowHandle(), Qt::Key_Escape);
    // Qt's Control modifier stands for Command, and Key_2 becomes code 19, which is command number
    // 2.
    QTest::keyClick(window.windowHandle(), Qt::Key_2, Qt::ControlModifier);
    EXPECT_EQ(monitor.calls, (QStringList{"escape", "command 0 2"})) << "each key once";

    monitor.stopMonitoring();
    // Stopping a monitor that has already stopped must do no harm.
    monitor.stopMonitoring();
    EXPECT_FALSE(monitor.isMonitoring());
    QTest::keyClick(window.windowHandle(), Qt::Key_Escape);
    EXPECT_EQ(monitor.calls.size(), 2);
}

// Uses KeyEventMonitor itself, so the real focus checks run against real widgets.
TEST(KeyEventMonitor, TheRealFocusTestSeesTheSearchField) {
    KeyEventMonitor monitor;
    QStringList typed;
    monitor.onTypedCharacter = [&typed](const QString& t) {
        typed << t;
        return true;
    };
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* field = new QLineEdit(&window);
    // Plays the part of the grid: a widget that can have the focus but takes no text.
    auto* other = new QWidget(&window);
    other->setFocusPolicy(Qt::StrongFocus);
    layout->addWidget(field);
    layout->addWidget(other);
    window.show();
    window.activateWindow();
    // Lets Qt deal with the pending window events before the focus is set and keys are sent.
    QCoreApplication::processEvents();
    monitor.startMonitoring();

    field->setFocus();
    QTest::keyClick(window.windowHandle(), Qt::Key_A);
    EXPECT_EQ(field->text(), QStringLiteral("a")) << "the field gets it";
    EXPECT_TRUE(typed.isEmpty());

    other->setFocus();
    QTest::keyClick(window.windowHandle(), Qt::Key_B);
    // With the focus off the field the same kind of key goes to the callback. Its true result
    // swallows the key, so the field's text stays as it was.
    EXPECT_EQ(typed, QStringList{"b"});
    EXPECT_EQ(field->text(), QStringLiteral("a"));

    // A popup's Escape catcher keeps Escape from the grid.
    int escapes = 0;
    monitor.onEscapeKey = [&escapes] { ++escapes; };
    // A first Escape without the popup sets the baseline of 1, which must not grow once the
    // catcher has the focus.
    QTest::keyClick(window.windowHandle(), Qt::Key_Escape);
    EXPECT_EQ(escapes, 1);
    bool caught = false;
    auto* popup = new PopupKeyInterceptor([&caught] { caught = true; }, &window);
    layout->addWidget(popup);
    popup->show();
    popup->setFocus();
    // If the catcher had no focus, the Escape below would go to the grid for a different reason,
    // so the test stops here.
    ASSERT_TRUE(popup->hasFocus());
    QTest::keyClick(window.windowHandle(), Qt::Key_Escape);
    EXPECT_EQ(escapes, 1);
    EXPECT_TRUE(caught);
}

// The Monitor subclass reports neither text nor popup focus, and no grid view is set, so it is the
// dialog as the target window that keeps the keys from the monitor.
TEST(KeyEventMonitor, KeysAimedAtADialogWindowAreLeftToTheDialog) {
    Monitor monitor;
    QWidget grid;
    grid.resize(200, 100);
    grid.show();
    QDialog alert;
    alert.resize(100, 60);
    alert.show();
    monitor.startMonitoring();
    struct Case {
        Qt::Key key;
        QString call; // what the grid's window gets
    };
    const Case cases[] = {
        {Qt::Key_Return, "return"}, {Qt::Key_Escape, "escape"}, {Qt::Key_Space, "typed  "},
        {Qt::Key_Left, "arrow 2"},  {Qt::Key_A, "typed a"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.call.toStdString());
        // Shown again for each row, since Escape closes the dialog and would leave the next row
        // without a visible target.
        alert.show();
        monitor.calls.clear();
        QTest::keyClick(alert.windowHandle(), c.key);
        EXPECT_TRUE(monitor.calls.isEmpty()) << monitor.calls.join(',').toStdString();
        // The same key sent to the grid's window shows that the monitor is running and that the
        // silence before was due to the dialog.
        QTest::keyClick(grid.windowHandle(), c.key);
        EXPECT_EQ(monitor.calls, QStringList{c.call});
    }
    // The dialog answered its own Escape.
    alert.show();
    QTest::keyClick(alert.windowHandle(), Qt::Key_Escape);
    EXPECT_FALSE(alert.isVisible());
    // Rejected is QDialog's own response to Escape, so the key did arrive there and was not merely
    // dropped.
    EXPECT_EQ(alert.result(), QDialog::Rejected);
    monitor.stopMonitoring();
}

// The popup answer of the subclass stays false here, so an open menu has to be recognised apart
// from the popup focus check.
TEST(KeyEventMonitor, AnOpenMenuGetsTheKeysSentToTheGridsWindow) {
    Monitor monitor;
    QWidget grid;
    grid.resize(300, 200);
    grid.show();
    grid.activateWindow();
    monitor.setGridView(&grid);
    monitor.startMonitoring();

    QMenu menu;
    bool chosen = false;
    menu.addAction(QStringLiteral("Rename"));
    QObject::connect(menu.addAction(QStringLiteral("Graphics")), &QAction::triggered,
                     [&chosen] { chosen = true; });
    // popup() returns at once, unlike exec(), so the test can go on to send keys while the menu is
    // open.
    menu.popup(grid.mapToGlobal(QPoint(10, 10)));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&menu));
    // The keys below depend on Qt treating this menu as the active popup; otherwise they would go
    // to the grid.
    ASSERT_EQ(QApplication::activePopupWidget(), &menu);
    // The window system sends the keys to the focus window, the grid's;
    // Qt hands them on to the open menu.
    for (Qt::Key key : {Qt::Key_Down, Qt::Key_Down, Qt::Key_Return}) {
        QTest::keyClick(grid.windowHandle(), key);
    }
    EXPECT_TRUE(monitor.calls.isEmpty()) << monitor.calls.join(',').toStdString();
    EXPECT_TRUE(chosen) << "the menu's second entry was chosen with Down, Down, Return";
    EXPECT_FALSE(menu.isVisible());

    QTest::keyClick(grid.windowHandle(), Qt::Key_Down);
    EXPECT_EQ(monitor.calls, QStringList{"arrow 1"}) << "the grid has its keys again";
    monitor.stopMonitoring();
}

// Uses the real focus checks. The popup is a plain child widget in the grid's window, so neither
// the target window nor an open menu tells it apart.
TEST(KeyEventMonitor, APopupOverTheGridKeepsItsKeys) {
    KeyEventMonitor monitor;
    QStringList calls;
    monitor.onArrowKey = [&calls](KeyEventMonitor::ArrowDirection a) {
        calls << QStringLiteral("arrow %1").arg(int(a));
    };
    monitor.onTypedCharacter = [&calls](const QString& t) {
        calls << QStringLiteral("typed %1").arg(t);
        return true;
    };
    monitor.onReturnKey = [&calls] { calls << "return"; };
    QWidget grid;
    auto* layout = new QVBoxLayout(&grid);
    auto* popup = new QWidget(&grid); // a popup's frame: its Escape catcher and a slider
    auto* popupLayout = new QVBoxLayout(popup);
    // The catcher's callback is empty because its presence in the popup is what matters here.
    auto* catcher = new PopupKeyInterceptor([] {}, popup);
    auto* slider = new QSlider(Qt::Horizontal, popup);
    slider->setRange(0, 10);
    slider->setValue(5);
    popupLayout->addWidget(catcher);
    popupLayout->addWidget(slider);
    layout->addWidget(popup);
    grid.show();
    grid.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&grid));
    monitor.setGridView(&grid);
    monitor.startMonitoring();

    slider->setFocus();
    QTest::keyClick(grid.windowHandle(), Qt::Key_Right);
    QTest::keyClick(grid.windowHandle(), Qt::Key_Up);
    // From 5, Right and Up add one step each. The focus was on the slider and not on the catcher,
    // so the popup's other controls keep their keys too.
    EXPECT_EQ(slider->value(), 7) << "the focused slider moved with the arrows";
    catcher->setFocus();
    QTest::keyClick(grid.windowHandle(), Qt::Key_A);
    QTest::keyClick(grid.windowHandle(), Qt::Key_Return);
    EXPECT_TRUE(calls.isEmpty()) << calls.join(',').toStdString();

    popup->hide();
    // With the popup hidden, the focus is put on the grid so that the next keys have a clear
    // target there.
    grid.setFocus();
    QTest::keyClick(grid.windowHandle(), Qt::Key_Down);
    QTest::keyClick(grid.windowHandle(), Qt::Key_A);
    EXPECT_EQ(calls, (QStringList{"arrow 1", "typed a"})) << "with the popup gone the grid has its keys";
    monitor.stopMonitoring();
}

// This window is neither a dialog nor a popup, so what sets it apart is that it is not the window
// of the widget given to setGridView().
TEST(KeyEventMonitor, KeysAimedAtAnotherWindowOfOursAreLeftToIt) {
    Monitor monitor;
    QWidget grid;
    grid.resize(200, 100);
    grid.show();
    QWidget other; // a plain window of ours, not a dialog
    auto* field = new QSlider(Qt::Vertical, &other);
    field->setRange(0, 10);
    other.resize(100, 100);
    other.show();
    monitor.setGridView(&grid);
    monitor.startMonitoring();
    for (Qt::Key key : {Qt::Key_Return, Qt::Key_Escape, Qt::Key_Up, Qt::Key_A}) {
        QTest::keyClick(other.windowHandle(), key);
    }
    EXPECT_TRUE(monitor.calls.isEmpty()) << monitor.calls.join(',').toStdString();
    // Up was among the keys ignored a moment ago; aimed at the grid's window it is taken.
    QTest::keyClick(grid.windowHandle(), Qt::Key_Up);
    EXPECT_EQ(monitor.calls, QStringList{"arrow 0"});
    monitor.stopMonitoring();
}

TEST(KeyEventMonitor, QtKeysGiveMacKeyPositions) {
    struct Case {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        std::optional<quint32> code;
    };
    // The modifiers help to find the position: Plus with Shift is 24 on the main block, but with
    // the keypad flag it is 69. A shifted symbol leads back to its key, so At gives 19, the 2 key.
    // Qt's Backspace is 51, and its Delete is the forward delete, 117.
    const Case cases[] = {
        {Qt::Key_A, Qt::NoModifier, 0},
        {Qt::Key_2, Qt::NoModifier, 19},
        {Qt::Key_At, Qt::ShiftModifier, 19},
        {Qt::Key_Return, Qt::NoModifier, 36},
        {Qt::Key_Escape, Qt::NoModifier, 53},
        {Qt::Key_Left, Qt::NoModifier, 123},
        {Qt::Key_Up, Qt::NoModifier, 126},
        {Qt::Key_Plus, Qt::ShiftModifier, 24},
        {Qt::Key_Plus, Qt::KeypadModifier, 69},
        {Qt::Key_5, Qt::KeypadModifier, 87},
        {Qt::Key_Enter, Qt::KeypadModifier, 76},
        {Qt::Key_F5, Qt::NoModifier, 96},
        {Qt::Key_Backspace, Qt::NoModifier, 51},
        {Qt::Key_Delete, Qt::NoModifier, 117},
        {Qt::Key_VolumeUp, Qt::NoModifier, std::nullopt},
    };
    for (const Case& c : cases) {
        QKeyEvent event(QEvent::KeyPress, c.key, c.modifiers);
        const auto key = KeyEventMonitor::keyEventFrom(event);
        // Reduces the result to an optional key code, so a key without a Mac position, such as
        // VolumeUp, can be compared with nullopt in the same line.
        EXPECT_EQ(key ? std::optional(key->keyCode) : std::nullopt, c.code) << c.key;
    }
}

} // namespace
