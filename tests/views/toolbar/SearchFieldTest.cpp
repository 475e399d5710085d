// The toolbar's search control: opening and closing, focus, the keys it
// passes to the grid, its texts and colour.

#include "views/toolbar/SearchField.h"
#include "platform/Dispatch.h"
#include "platform/NotificationCenter.h"
#include "settings/Configuration.h"
#include "settings/LanguageManager.h"
#include "support/TestEnvironment.h"

#include <QSignalSpy>
#include <QTest>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QApplication>
#include <QtWidgets/QVBoxLayout>

#include <gtest/gtest.h>

using namespace mosaro;

namespace {

// A shown, active window with the search control and one other focusable widget.
class SearchFieldTest : public test::EnvironmentTest {
protected:
    // Builds the window anew for each test. The layout and both widgets become children of the
    // window, which deletes them, so the raw pointers in the fixture own nothing.
    void SetUp() override {
        LanguageManager::shared().setCurrentLanguage("en");
        auto* layout = new QVBoxLayout(&window);
        search = new SearchFieldView(&window);
        other = new QWidget(&window);
        // A plain QWidget has no focus policy by default. This one gets a policy because it serves
        // as the place the focus moves to when it leaves the search field.
        other->setFocusPolicy(Qt::StrongFocus);
        layout->addWidget(search);
        layout->addWidget(other);
        window.show();
        window.activateWindow();
        QCoreApplication::processEvents();
        // A widget has the keyboard focus only while its window is active, so without this the
        // focus checks in the tests would fail for an unrelated reason. A fatal failure in SetUp
        // also keeps the test body from running.
        ASSERT_EQ(QApplication::activeWindow(), &window);
        field = search->textField();
    }

    // Opened by the magnifier, focused once the delay has passed.
    void openAndFocus() {
        QTest::mouseClick(search->expandButton(), Qt::LeftButton);
        // Moves the manual clock by the full opening delay, so no real time passes.
        clock.advance(0.15);
        ASSERT_TRUE(search->isFocused());
        ASSERT_TRUE(field->hasFocus());
    }

    // Every name posted while the test runs, in order.
    QStringList recordPosts(const QStringList& names) {
        // The window is the observer and each handler appends to posted, which a test can clear
        // between steps to look at one key at a time.
        for (const QString& name : names) {
            NotificationCenter::defaultCenter().addObserver(
                name, &window, [this](const Notification& n) { posted << n.name; });
        }
        return names;
    }

    // Declared before the window, so it is in place when the widgets are created and outlives them
    // when the fixture is destroyed.
    test::ManualClockScope clock;
    QWidget window;
    SearchFieldView* search = nullptr;
    QWidget* other = nullptr;
    SearchTextField* field = nullptr;
    QStringList posted;
};

} // namespace

TEST_F(SearchFieldTest, StartsClosedWithTheFixedSizes) {
    EXPECT_FALSE(search->isExpanded());
    EXPECT_TRUE(field->isHidden() || !field->isVisible());
    EXPECT_TRUE(search->expandButton()->isVisible());
    EXPECT_EQ(search->placeholderKey(), "search");
    EXPECT_EQ(search->maxExpandedWidth(), 250);
    EXPECT_EQ(search->buttonSize(), 36);
    EXPECT_EQ(search->height(), 36);
    EXPECT_EQ(field->objectName(), "searchField");
}

TEST_F(SearchFieldTest, TheMagnifierOpensAtOnceAndFocusesLater) {
    QSignalSpy expanded(search, &ExpandableSearchButton::expandedChanged);
    QTest::mouseClick(search->expandButton(), Qt::LeftButton);
    EXPECT_TRUE(search->isExpanded());
    EXPECT_TRUE(field->isVisible());
    EXPECT_TRUE(search->clearButton()->isVisible()); // also with no text
    EXPECT_FALSE(search->expandButton()->isVisible());
    EXPECT_EQ(expanded.count(), 1);
    // Stops just short of the 0.15 delay, and the next step of 0.01 completes it. Together they
    // show that the focus comes neither early nor late.
    clock.advance(0.14);
    EXPECT_FALSE(search->isFocused());
    EXPECT_FALSE(field->hasFocus());
    clock.advance(0.01);
    EXPECT_TRUE(search->isFocused());
    EXPECT_TRUE(field->hasFocus());
}

TEST_F(SearchFieldTest, TextArrivingWhileClosedOpensFocusesAndPutsTheCursorAtTheEnd) {
    QSignalSpy texts(search, &ExpandableSearchButton::textChanged);
    search->setText("safari");
    EXPECT_TRUE(search->isExpanded());
    EXPECT_TRUE(search->shouldMoveCursorToEnd());
    // Moves the cursor away from the end by hand, so that the later jump to position 6, the length
    // of "safari", can be told from a cursor that was there all along.
    field->setCursorPosition(2);
    MainQueue::drain(); // the focus comes on the next turn
    EXPECT_TRUE(field->hasFocus());
    EXPECT_EQ(field->cursorPosition(), 2);
    // The cursor moves in a separate step after the focus: it is still at 2 once the field has the
    // focus, and the pending flag is cleared when the move is done.
    clock.advance(0.01);
    EXPECT_EQ(field->cursorPosition(), 6);
    EXPECT_FALSE(search->shouldMoveCursorToEnd());
    ASSERT_EQ(texts.count(), 1);
    EXPECT_EQ(texts.front().front().toString(), "safari");
}

TEST_F(SearchFieldTest, EscapeAndTheClearButtonEmptyAndClose) {
    // Both ways of closing go through the same checks. Each pass opens the field again with the
    // magnifier, so the first closing must leave the control ready for use.
    const std::function<void()> closers[] = {
        [this] { QTest::keyClick(field, Qt::Key_Escape); },
        [this] { QTest::mouseClick(search->clearButton(), Qt::LeftButton); },
    };
    int which = 0;
    for (const auto& close : closers) {
        // Puts the index into failure messages: 0 is Escape, 1 the clear button.
        SCOPED_TRACE(which++);
        openAndFocus();
        QTest::keyClicks(field, "mail");
        ASSERT_EQ(search->text(), "mail");
        // Created after the typing, so it counts the closing alone: emptying four letters must
        // give a single signal with the empty text.
        QSignalSpy texts(search, &ExpandableSearchButton::textChanged);
        close();
        EXPECT_EQ(search->text(), "");
        EXPECT_FALSE(search->isExpanded());
        EXPECT_FALSE(search->isFocused());
        EXPECT_FALSE(field->hasFocus());
        EXPECT_TRUE(search->expandButton()->isVisible());
        ASSERT_EQ(texts.count(), 1);
        EXPECT_EQ(texts.front().front().toString(), "");
        clock.advance(1); // nothing reopens it
        EXPECT_FALSE(search->isExpanded());
    }
}

TEST_F(SearchFieldTest, LosingTheFocusClosesOnlyAnEmptyField) {
    openAndFocus();
    other->setFocus();
    EXPECT_FALSE(search->isFocused());
    EXPECT_FALSE(search->isExpanded());

    // The magnifier can be clicked again because the empty field has just closed. This time the
    // text "no" holds the field open while the focus still goes.
    openAndFocus();
    QTest::keyClicks(field, "no");
    other->setFocus();
    EXPECT_FALSE(search->isFocused());
    EXPECT_TRUE(search->isExpanded());
    EXPECT_EQ(search->text(), "no");
}

TEST_F(SearchFieldTest, ArrowsAndReturnGoToTheGrid) {
    recordPosts({"MoveSelectionUp", "MoveSelectionDown", "MoveSelectionLeft", "MoveSelectionRight",
                 "LaunchSelectedItem"});
    openAndFocus();
    // Return with no text still launches.
    QTest::keyClick(field, Qt::Key_Return);
    EXPECT_EQ(posted, QStringList{"LaunchSelectedItem"});
    posted.clear();

    QTest::keyClicks(field, "abc");
    // Position 1 of "abc" leaves room on both sides: if the field handled the arrows itself, Left
    // would go to 0 and Right to 2, and the check below would see it.
    field->setCursorPosition(1);
    const std::pair<Qt::Key, const char*> keys[] = {{Qt::Key_Up, "MoveSelectionUp"},
                                                    {Qt::Key_Down, "MoveSelectionDown"},
                                                    {Qt::Key_Left, "MoveSelectionLeft"},
                                                    {Qt::Key_Right, "MoveSelectionRight"},
                                                    {Qt::Key_Enter, "LaunchSelectedItem"}};
    // Comparing with a list of one name also catches a key that posts twice or posts a second
    // name. Enter on the keypad must act like Return above.
    for (const auto& [key, name] : keys) {
        posted.clear();
        QTest::keyClick(field, key);
        EXPECT_EQ(posted, QStringList{name}) << name;
        EXPECT_EQ(field->cursorPosition(), 1) << name; // the insertion point stays
        EXPECT_EQ(search->text(), "abc") << name;
        EXPECT_TRUE(search->isExpanded()) << name;
    }
}

TEST_F(SearchFieldTest, ClosedBeforeItsFocusArrivesItStaysClosed) {
    // Escape in the root view lets go of the focus while the opening's
    // delayed focus is still to come: it must not open the field again.
    search->setFocused(true);
    ASSERT_TRUE(search->isExpanded());
    // Withdrawing the request closes the empty field and must also cancel the focus that is still
    // waiting on the clock.
    search->setFocused(false);
    EXPECT_FALSE(search->isExpanded());
    // Goes well past the 0.15 delay, so a focus that was still pending would have arrived by now.
    clock.advance(1);
    EXPECT_FALSE(search->isExpanded());
    EXPECT_FALSE(search->isFocused());
    EXPECT_FALSE(field->hasFocus());
}

TEST_F(SearchFieldTest, AskingForTheFocusOpensTheFieldAndFocusesIt) {
    // Closed: it opens, the focus follows after the opening delay.
    search->setFocused(true);
    EXPECT_TRUE(search->isExpanded());
    clock.advance(0.15);
    EXPECT_TRUE(field->hasFocus());

    // Open with text but focus elsewhere: back at once.
    QTest::keyClicks(field, "x");
    other->setFocus();
    ASSERT_FALSE(field->hasFocus());
    // The field is already open, so there is no opening delay: the focus is checked without moving
    // the clock, and the text must survive.
    search->setFocused(true);
    EXPECT_TRUE(field->hasFocus());
    EXPECT_TRUE(search->isFocused());
    EXPECT_EQ(search->text(), "x");
}

TEST_F(SearchFieldTest, ThePlaceholderFollowsTheLanguage) {
    EXPECT_EQ(field->placeholderText(), localized("search"));
    // The same field is used throughout, so the placeholder must update on the language change
    // itself, without the control being built again.
    LanguageManager::shared().setCurrentLanguage("de");
    EXPECT_EQ(field->placeholderText(), "Suchen");
    LanguageManager::shared().setCurrentLanguage("ja");
    EXPECT_EQ(field->placeholderText(), QString::fromUtf8("検索"));
    // Also leaves the shared language manager on English for whatever runs next.
    LanguageManager::shared().setCurrentLanguage("en");
    EXPECT_EQ(field->placeholderText(), "Search");
}

TEST_F(SearchFieldTest, TypedTextUsesTheCustomLabelColour) {
    Configuration& config = Configuration::shared();
    const bool wasCustom = config.useCustomLabelColor();
    const QColor wasColor = config.appLabelColor();
    const QColor standard = QApplication::palette().color(QPalette::Text);
    // Picks a colour that differs from the palette's own text colour. If the two were equal, the
    // checks below could pass without the setting having an effect.
    const QColor custom = standard == QColor(200, 30, 40) ? QColor(20, 200, 40) : QColor(200, 30, 40);

    config.setUseCustomLabelColor(false);
    // Setting the colour while the switch is off must not change the field; turning the switch on
    // applies the stored colour at once.
    config.setAppLabelColor(custom);
    EXPECT_EQ(field->palette().color(QPalette::Text), standard);
    config.setUseCustomLabelColor(true);
    EXPECT_EQ(field->palette().color(QPalette::Text), custom);

    // The configuration is shared by the whole process, so the earlier values are put back. The
    // checks above are not fatal, which means these lines run even when one fails.
    config.setUseCustomLabelColor(wasCustom);
    config.setAppLabelColor(wasColor);
}
