// The live texts: a label, a tooltip and a text field that follow a language
// switch on their own, show a missing key as the key, and never read markup.

#include "platform/Dispatch.h"
#include "platform/UserDefaults.h"
#include "settings/LanguageManager.h"
#include "settings/ReactiveLocalizedText.h"
#include "settings/ReactiveTextField.h"
#include "settings/ReactiveTooltip.h"
#include "support/TestEnvironment.h"

#include <QAccessible>
#include <QClipboard>
#include <QHelpEvent>
#include <QTemporaryDir>
#include <QTest>
#include <QTextDocument>
#include <QtWidgets/QApplication>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QToolTip>
#include <QtWidgets/QVBoxLayout>

#include <gtest/gtest.h>

using namespace mosaro;

namespace {

// Gives each test its own language manager over two small tables in a temporary folder. The
// manager is declared last and so destroyed first, while the defaults it was given and the folder
// still exist.
class ReactiveTextsTest : public ::testing::Test {
protected:
    test::TempEnvironment env;
    QTemporaryDir dir;
    UserDefaults defaults{dir.filePath("d.plist")};
    std::unique_ptr<LanguageManager> manager;

    void SetUp() override {
        const QString root = dir.filePath("Resources");
        test::TempEnvironment::writeFile(root + "/en.lproj/Localizable.strings",
                                         "\"title\" = \"Layout\";\n"
                                         "\"hint\" = \"Start here\";\n"
                                         "\"find\" = \"Search\";\n"
                                         "\"count\" = \"%ld of %@\";\n"
                                         "\"percent\" = \"100% <b>sure</b>\";\n");
        // The German "count" names its arguments by position and in reverse order, which shows
        // whether formatting respects the numbers and not just the sequence.
        test::TempEnvironment::writeFile(root + "/de.lproj/Localizable.strings",
                                         "\"title\" = \"Anordnung\";\n"
                                         "\"hint\" = \"Hier beginnen\";\n"
                                         "\"find\" = \"Suchen\";\n"
                                         "\"count\" = \"%2$@: %1$ld\";\n"
                                         "\"percent\" = \"100% <b>sicher</b>\";\n");
        manager = std::make_unique<LanguageManager>(defaults, root);
        // Starts every test in English, whatever language the machine runs in.
        manager->setCurrentLanguage("en");
    }

    // The tooltip the widget pops up now, or nothing.
    static QString shownTooltip(QWidget* widget) {
        // A tooltip left from an earlier call would otherwise be mistaken for the answer to this
        // one.
        QToolTip::hideText();
        QHelpEvent help(QEvent::ToolTip, QPoint(2, 2), widget->mapToGlobal(QPoint(2, 2)));
        // sendEvent delivers the event before it returns, so the tooltip's state can be read right
        // after it without waiting for the hover delay.
        QApplication::sendEvent(widget, &help);
        return QToolTip::isVisible() ? QToolTip::text() : QString();
    }
};

} // namespace

TEST_F(ReactiveTextsTest, ALanguageSwitchRetranslatesTextTooltipAndPlaceholderAtOnce) {
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* text = new ReactiveLocalizedText("title", {}, &window, *manager);
    auto* counted = new ReactiveLocalizedText("count", {3, QStringLiteral("Apps")}, &window, *manager);
    auto* button = new QPushButton("x", &window);
    ReactiveTooltip* tooltip = ReactiveTooltip::attach(button, "hint", true, {}, *manager);
    auto* field = new ReactiveTextField("find", &window, *manager);
    // The list needs its element type spelled out, since the four pointers have different types
    // and none could be deduced.
    for (QWidget* w : std::initializer_list<QWidget*>{text, counted, button, field}) {
        layout->addWidget(w);
    }
    window.show();

    EXPECT_EQ(text->text(), "Layout");
    EXPECT_EQ(counted->text(), "3 of Apps");
    EXPECT_EQ(tooltip->text(), "Start here");
    EXPECT_EQ(button->accessibleDescription(), "Start here");
    // The tooltip holds the text converted to rich text, so the expected value goes through the
    // same conversion.
    EXPECT_EQ(shownTooltip(button), Qt::convertFromPlainText("Start here"));
    EXPECT_EQ(field->placeholderText(), "Search");

    manager->setCurrentLanguage("de");
    // No reopening, no further calls: everything is German already.
    EXPECT_EQ(text->text(), "Anordnung");
    // Argument 2, "Apps", comes first and argument 1, the 3, second.
    EXPECT_EQ(counted->text(), "Apps: 3"); // the German placeholders' order
    EXPECT_EQ(tooltip->text(), "Hier beginnen");
    EXPECT_EQ(button->accessibleDescription(), "Hier beginnen");
    EXPECT_EQ(shownTooltip(button), Qt::convertFromPlainText("Hier beginnen"));
    EXPECT_EQ(field->placeholderText(), "Suchen");

    // Changing the arguments formats again in the current language.
    counted->setArguments({7, QStringLiteral("Tools")});
    // The format string is still the German one from the switch above, now filled with the new
    // arguments.
    EXPECT_EQ(counted->text(), "Tools: 7");
    // Qt shows one tooltip for the whole application, so it is hidden before the next test.
    QToolTip::hideText();
}

TEST_F(ReactiveTextsTest, AMissingKeyShowsTheKeyInAllThree) {
    QWidget window;
    // These widgets live on the stack but have a parent. They are declared after the window, so
    // they are destroyed first and leave it before it deletes its remaining children.
    ReactiveLocalizedText text("no_such_key", {}, &window, *manager);
    // The key has no placeholder, so formatting it with an argument leaves it as it is.
    ReactiveLocalizedText formatted("other_missing_key", {1}, &window, *manager);
    auto* button = new QPushButton(&window);
    ReactiveTooltip* tooltip = ReactiveTooltip::attach(button, "missing_hint", true, {}, *manager);
    ReactiveTextField field("missing_placeholder", &window, *manager);
    EXPECT_EQ(text.text(), "no_such_key");
    EXPECT_EQ(formatted.text(), "other_missing_key");
    EXPECT_EQ(tooltip->text(), "missing_hint");
    EXPECT_EQ(button->accessibleDescription(), "missing_hint");
    EXPECT_EQ(field.placeholderText(), "missing_placeholder");

    // Still the key after a switch.
    manager->setCurrentLanguage("de");
    EXPECT_EQ(text.text(), "no_such_key");
    EXPECT_EQ(field.placeholderText(), "missing_placeholder");
}

TEST_F(ReactiveTextsTest, APlainTextIsNeitherFormattedNorReadAsMarkup) {
    // With no arguments the text skips formatting, so the lone percent sign survives.
    ReactiveLocalizedText text("percent", {}, nullptr, *manager);
    EXPECT_EQ(text.text(), "100% <b>sure</b>");
    // With automatic format detection the b tags would be taken for markup and vanish from the
    // label.
    EXPECT_EQ(text.textFormat(), Qt::PlainText);

    QPushButton button;
    ReactiveTooltip::attach(&button, "percent", true, {}, *manager);
    button.show();
    // Escaped for the tooltip, so the angle brackets show as written.
    EXPECT_EQ(shownTooltip(&button), Qt::convertFromPlainText("100% <b>sure</b>"));
    QToolTip::hideText();
}

TEST_F(ReactiveTextsTest, ADisabledTooltipNeverShowsButStillDescribesTheWidget) {
    QPushButton button;
    ReactiveTooltip* tooltip = ReactiveTooltip::attach(&button, "hint", false, {}, *manager);
    button.show();
    // The switch governs only the popup. The accessible description is set all the same and keeps
    // following the language, so screen readers are not cut off.
    EXPECT_EQ(shownTooltip(&button), QString());
    EXPECT_EQ(button.accessibleDescription(), "Start here");
    manager->setCurrentLanguage("de");
    EXPECT_EQ(button.accessibleDescription(), "Hier beginnen");

    tooltip->setEnabled(true);
    // Enabling it needs no new text: the tooltip already holds the German one from the switch made
    // while it was off.
    EXPECT_EQ(shownTooltip(&button), Qt::convertFromPlainText("Hier beginnen"));
    QToolTip::hideText();
}

TEST_F(ReactiveTextsTest, CommandAAndCommandVActOnTheFocusedFieldAfterTheKey) {
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* field = new ReactiveTextField("find", &window, *manager);
    layout->addWidget(field);
    window.show();
    window.activateWindow();
    // A widget gets the keyboard focus only in an active window, so the test waits for that before
    // it sets and checks the focus.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    field->setFocus();
    ASSERT_EQ(QApplication::focusWidget(), field);

    // A without Command is just a letter.
    QTest::keyClicks(field, "banana");
    QTest::keyClick(field, Qt::Key_A);
    EXPECT_EQ(field->text(), "bananaa");
    EXPECT_FALSE(field->hasSelectedText());

    // Command-Shift-A still carries Command: select all, once the key is done.
    QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier | Qt::ShiftModifier);
    // The command does not act inside the key event but is put on the main queue. Nothing is
    // selected until drain runs what is waiting there.
    EXPECT_FALSE(field->hasSelectedText());
    MainQueue::drain();
    EXPECT_EQ(field->selectedText(), "bananaa");
    // The shortcut must not type its letter as well, so the text has no further "a".
    EXPECT_EQ(field->text(), "bananaa");

    // Command-V pastes over the selection.
    QApplication::clipboard()->setText("kiwi");
    QTest::keyClick(field, Qt::Key_V, Qt::ControlModifier);
    // The paste is queued too. All of "bananaa" is still selected from the step before, so "kiwi"
    // replaces it and is not added to it.
    MainQueue::drain();
    EXPECT_EQ(field->text(), "kiwi");
}

TEST_F(ReactiveTextsTest, TheCommandGoesToWhicheverFieldHasTheFocus) {
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* typed = new ReactiveTextField("find", &window, *manager);
    // A plain line edit without any shortcut handling of its own from this code, so a selection in
    // it has to come from the other field's command.
    auto* focused = new QLineEdit(&window);
    layout->addWidget(typed);
    layout->addWidget(focused);
    typed->setText("first");
    focused->setText("second");
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    focused->setFocus();

    // The key is sent straight to the field without the focus. It receives the event and queues
    // the command, but the command is carried out on the focused widget.
    QTest::keyClick(typed, Qt::Key_A, Qt::ControlModifier);
    MainQueue::drain();
    EXPECT_EQ(focused->selectedText(), "second");
    EXPECT_FALSE(typed->hasSelectedText());
}
