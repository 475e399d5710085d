// The rename popup as a layer of the overlay stack: it starts from the
// item's title, refuses a name that is empty once trimmed, hands the trimmed
// name on, and closes without renaming on cancel, Escape and the backdrop.

#include "model/ModelFixtures.h"
#include "platform/NotificationCenter.h"
#include "settings/ReactiveLocalizedText.h"
#include "settings/ReactiveTextField.h"
#include "support/TestEnvironment.h"
#include "views/overlays/OverlayContainer.h"
#include "views/overlays/RenameOverlay.h"
#include "views/overlays/RenamePopupView.h"

#include <QSignalSpy>
#include <QTest>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>

#include <functional>

#include <gtest/gtest.h>

using namespace mosaro;
using namespace mosaro::test;

namespace {

// Opens the rename popup through an OverlayContainer, types and clicks in it, and checks what
// comes out: the calls of performRename gathered in renamed, the renamePopupClosed signals and the
// focus notifications counted in restores. The callback merely records, so an item keeps its title
// unless a test changes it. The popup needs both a target and the flag, which may come in either
// order. Time stands still until a test advances the manual clock, and the field takes the focus
// only after a delay on that clock.
struct Renamed {
    ItemPtr item;
    QString name;
};

class RenamePopupTest : public EnvironmentTest {
protected:
    // Declared before window, so the manual clock is in place before the widgets are made and
    // outlives them.
    ManualClockScope time;
    QWidget window;
    // A plain pointer: window is the parent and deletes the container.
    OverlayContainer* overlay = nullptr;
    std::vector<Renamed> renamed;
    AppPtr mail = app("Mail");
    GroupPtr work = group("Work");
    int restores = 0;
    NotificationCenter::Token token = 0;

    void SetUp() override {
        token = NotificationCenter::defaultCenter().addObserver("RestoreFocusToSearch", nullptr,
                                                                [this](const Notification&) { ++restores; });
        OverlayContainer::Inputs in;
        // The other inputs keep their defaults: the rename layer is used here without a database
        // or managers.
        in.performRename = [this](const ItemPtr& item, const QString& name) {
            renamed.push_back({item, name});
        };
        overlay = new OverlayContainer(std::move(in), &window);
        window.resize(900, 700);
        overlay->setGeometry(window.rect());
        window.show();
        window.activateWindow();
        // Without an active window hasFocus() would stay false and the focus checks could not
        // pass.
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    }
    void TearDown() override { NotificationCenter::defaultCenter().removeObserver(token); }

    // Asked anew at each call, because the popup comes and goes. It is null while none is shown,
    // and a pointer kept across a closing or a change of target must not be used.
    RenamePopupView* popup() const { return overlay->renameOverlay()->popup(); }

    // Opens the popup for item as the grid screen does, and lets the field take the focus.
    RenamePopupView* open(const ItemPtr& item) {
        overlay->setRenameTarget(item);
        overlay->setShowRenamePopup(true);
        // 0.1 s is the field's delay, so the popup is returned with the focus already in its
        // field.
        time.advance(0.1);
        QCoreApplication::processEvents();
        return popup();
    }
    // Gone, and the deferred deletion run.
    void expectClosed() {
        EXPECT_FALSE(popup());
        EXPECT_FALSE(overlay->hasLayers());
        EXPECT_FALSE(overlay->isVisible());
        EXPECT_FALSE(overlay->renameOverlay()->showRenamePopup());
        // processEvents() does not see to deferred deletions, so they are sent here, for all
        // objects as the receiver is null. A popup pointer that the test still holds is dead from
        // here on.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
};

} // namespace

TEST_F(RenamePopupTest, OpensOnTheItemsTitleWithTheKindsHeadingAndFocusesTheField) {
    struct Case {
        ItemPtr item;
        const char* heading;
    };
    for (const Case& c : {Case{mail, "rename_app"}, Case{work, "rename_group"}}) {
        // Not through open(), which moves the clock on by the whole 0.1 s and would hide the time
        // before the field has the focus.
        overlay->setRenameTarget(c.item);
        overlay->setShowRenamePopup(true);
        ASSERT_TRUE(popup());
        EXPECT_TRUE(overlay->isVisible());
        EXPECT_EQ(popup()->geometry(), overlay->rect());
        EXPECT_EQ(popup()->titleLabel()->key(), QString::fromLatin1(c.heading));
        EXPECT_EQ(popup()->newName(), c.item->title);
        EXPECT_EQ(popup()->textField()->placeholderKey(), QStringLiteral("enter_new_name"));
        EXPECT_FALSE(popup()->emptyNameLabel()->isVisible());
        EXPECT_TRUE(popup()->renameButton()->isEnabled());
        // The field takes the focus 0.1 s after it comes on screen.
        EXPECT_FALSE(popup()->textField()->hasFocus());
        // Stops halfway, at 0.05 s, where the focus must not have moved yet. The second step
        // brings the clock to 0.1 s.
        time.advance(0.05);
        QCoreApplication::processEvents();
        EXPECT_FALSE(popup()->textField()->hasFocus());
        time.advance(0.05);
        QCoreApplication::processEvents();
        EXPECT_TRUE(popup()->textField()->hasFocus());
        QTest::mouseClick(popup()->cancelButton(), Qt::LeftButton);
        expectClosed();
    }
}

TEST_F(RenamePopupTest, TheNameLabelIsNoLargerThanItsField) {
    overlay->setRenameTarget(mail);
    overlay->setShowRenamePopup(true);
    ASSERT_TRUE(popup());
    auto* name = popup()->findChild<QLabel*>("rename_popup_name_label");
    ASSERT_TRUE(name);
    // QFontInfo tells the font that is really used after matching, not the one asked for. Label
    // and field both come to 13 pixels.
    EXPECT_EQ(QFontInfo(name->font()).pixelSize(), 13); // headline
    EXPECT_EQ(QFontInfo(popup()->textField()->font()).pixelSize(), 13);
    EXPECT_EQ(QFontInfo(popup()->titleLabel()->font()).pixelSize(), 17);     // second-level title
    EXPECT_EQ(QFontInfo(popup()->emptyNameLabel()->font()).pixelSize(), 10); // caption
}

TEST_F(RenamePopupTest, TypedNameIsTrimmedAtBothEndsAndHandedOnByReturnOrTheButton) {
    QSignalSpy closed(overlay, &OverlayContainer::renamePopupClosed);
    // Typed in the field, submitted with Return.
    RenamePopupView* p = open(mail);
    ASSERT_TRUE(p);
    // With the old title selected the keys replace it; otherwise they would be added to Mail.
    p->textField()->selectAll();
    QTest::keyClicks(p->textField(), QStringLiteral("   Mail  Pro  "));
    QTest::keyClick(p->textField(), Qt::Key_Return);
    // An assertion that stops the test, because the next lines index into the list.
    ASSERT_EQ(renamed.size(), 1u);
    EXPECT_EQ(renamed[0].item, mail);
    EXPECT_EQ(renamed[0].name, QStringLiteral("Mail  Pro")); // inner spaces stay
    EXPECT_EQ(closed.count(), 1);
    expectClosed();
    // Line breaks and tabs around the name, submitted with the rename button.
    p = open(work);
    // Set through the popup and not typed, since Return in the field submits and a line break
    // can't be typed there.
    p->setNewName(QStringLiteral("\n\t Projects \r\n"));
    QTest::mouseClick(p->renameButton(), Qt::LeftButton);
    ASSERT_EQ(renamed.size(), 2u);
    EXPECT_EQ(renamed[1].item, work);
    EXPECT_EQ(renamed[1].name, QStringLiteral("Projects"));
    EXPECT_EQ(closed.count(), 2);
    expectClosed();
    // The target stays known after closing.
    EXPECT_EQ(overlay->renameOverlay()->itemToRename(), work);
}

TEST_F(RenamePopupTest, ANameOfBlanksIsRefusedAndThePopupStaysOpen) {
    QSignalSpy closed(overlay, &OverlayContainer::renamePopupClosed);
    RenamePopupView* p = open(mail);
    // Nothing at all, spaces alone, and a mixture with a tab and a line break: all three are empty
    // once trimmed.
    for (const QString& blank : {QString(), QStringLiteral("   "), QStringLiteral(" \t\n ")}) {
        p->setNewName(blank);
        EXPECT_TRUE(p->emptyNameLabel()->isVisible()) << blank.toStdString();
        EXPECT_EQ(p->emptyNameLabel()->key(), QStringLiteral("name_cannot_be_empty"));
        EXPECT_FALSE(p->renameButton()->isEnabled());
        // Three ways to submit. The disabled button stops the click, but Return and a direct
        // submit() do not pass through it, so the name has to be checked there as well.
        QTest::keyClick(p->textField(), Qt::Key_Return);
        QTest::mouseClick(p->renameButton(), Qt::LeftButton);
        p->submit();
        // The same pointer as before: the popup has stayed, and was not closed and built again.
        EXPECT_EQ(popup(), p);
        EXPECT_TRUE(p->isPresented());
    }
    EXPECT_TRUE(renamed.empty());
    EXPECT_EQ(closed.count(), 0);
    // A character brings the button back and takes the line away.
    QTest::keyClicks(p->textField(), QStringLiteral("x"));
    EXPECT_TRUE(p->renameButton()->isEnabled());
    EXPECT_FALSE(p->emptyNameLabel()->isVisible());
    // The card keeps its size while the line comes and goes.
    const QSize card = p->content()->size();
    // The size above was taken with the line hidden; emptying the name shows it again for the
    // second measurement.
    p->setNewName(QString());
    EXPECT_EQ(p->content()->size(), card);
    EXPECT_EQ(card.width(), RenamePopupView::cardWidth);
}

TEST_F(RenamePopupTest, CancelEscapeAndTheBackdropCloseWithoutRenaming) {
    QSignalSpy closed(overlay, &OverlayContainer::renamePopupClosed);
    // Each action is given the popup as an argument, because each opening makes a new one. The
    // point (5, 5) for the backdrop lies in the corner, well away from the card in the middle of
    // the 900 by 700 window.
    const std::vector<std::pair<const char*, std::function<void(RenamePopupView*)>>> ways = {
        {"cancel", [](RenamePopupView* p) { QTest::mouseClick(p->cancelButton(), Qt::LeftButton); }},
        {"escape in the field", [](RenamePopupView* p) { QTest::keyClick(p->textField(), Qt::Key_Escape); }},
        {"backdrop", [](RenamePopupView* p) { QTest::mouseClick(p, Qt::LeftButton, {}, QPoint(5, 5)); }},
    };
    int n = 0;
    for (const auto& [name, close] : ways) {
        RenamePopupView* p = open(mail);
        ASSERT_TRUE(p) << name;
        ASSERT_TRUE(p->textField()->hasFocus()) << name;
        // Gives the popup an unsaved name, so that an action that submitted it by mistake would
        // show up in renamed.
        QTest::keyClicks(p->textField(), QStringLiteral("Draft"));
        // Reset just before closing, so that notifications from earlier rounds or from the opening
        // are not counted. The check below asks for at least one, not exactly one.
        restores = 0;
        close(p);
        // n goes up with each round, so the count must be 1, 2 and 3: one signal for each closing.
        EXPECT_EQ(closed.count(), ++n) << name;
        EXPECT_TRUE(renamed.empty()) << name;
        expectClosed();
        // The focus goes back to the search field.
        EXPECT_GE(restores, 1) << name;
        EXPECT_EQ(mail->title, QStringLiteral("Mail"));
    }
}

TEST_F(RenamePopupTest, EveryOpeningStartsAfreshFromTheCurrentTitle) {
    RenamePopupView* p = open(mail);
    QTest::keyClicks(p->textField(), QStringLiteral(" typed"));
    QTest::mouseClick(p->cancelButton(), Qt::LeftButton);
    expectClosed();
    // Changed on the item while no popup is open. The next opening must read it again and show
    // neither Mail nor the abandoned text.
    mail->title = QStringLiteral("Post");
    p = open(mail);
    ASSERT_TRUE(p);
    EXPECT_EQ(p->newName(), QStringLiteral("Post"));
    // A new target while open replaces the popup.
    overlay->setRenameTarget(work);
    // The flag was not touched: the change of target alone brings up the new popup, with the
    // heading for a group.
    ASSERT_TRUE(popup());
    EXPECT_NE(popup(), p);
    EXPECT_EQ(popup()->newName(), QStringLiteral("Work"));
    EXPECT_EQ(popup()->titleLabel()->key(), QStringLiteral("rename_group"));
}

TEST_F(RenamePopupTest, NoTargetShowsNothingAndTheGridScreenCanCloseIt) {
    QSignalSpy closed(overlay, &OverlayContainer::renamePopupClosed);
    // The flag without a target is kept but shows nothing, and the container stays hidden too.
    overlay->setShowRenamePopup(true);
    EXPECT_FALSE(popup());
    EXPECT_FALSE(overlay->isVisible());
    // The target arriving while the flag is set shows it.
    overlay->setRenameTarget(mail);
    ASSERT_TRUE(popup());
    EXPECT_TRUE(overlay->isVisible());
    // Cleared by the grid screen (its own Escape handler): gone, not reported back.
    overlay->setShowRenamePopup(false);
    expectClosed();
    // Other than with cancel, Escape and the backdrop, a closing that starts with the flag sends
    // no signal.
    EXPECT_EQ(closed.count(), 0);
    EXPECT_TRUE(renamed.empty());
}

TEST_F(RenamePopupTest, TitlesStayPlainText) {
    // Has both a tag and an ampersand, which rich text would turn into formatting and an entity.
    // The characters must come back unchanged after Return.
    mail->title = QStringLiteral("<b>Mail</b> & Co");
    RenamePopupView* p = open(mail);
    EXPECT_EQ(p->newName(), QStringLiteral("<b>Mail</b> & Co"));
    QTest::keyClick(p->textField(), Qt::Key_Return);
    ASSERT_EQ(renamed.size(), 1u);
    EXPECT_EQ(renamed[0].name, QStringLiteral("<b>Mail</b> & Co"));
}

TEST_F(RenamePopupTest, WhatIsTypedReplacesTheOldNameWheneverTheFieldTakesTheKeyboard) {
    struct Case {
        const char* name;
        ItemPtr item;
        // What happens between the opening and the typing.
        std::function<void(RenamePopupView&)> between;
        // The name that performRename must be given.
        QString stored;
    };
    const Case cases[] = {
        {"typed as the field opens", mail, [](RenamePopupView&) {}, "Tom & Jerry"},
        {"a group's new name", work, [](RenamePopupView&) {}, "Tom & Jerry"},
        {"the keyboard handed back to the field", mail,
         [](RenamePopupView& p) {
             // Takes the keyboard away first, so that the field really gains the focus again
             // below.
             p.renameButton()->setFocus(Qt::OtherFocusReason);
             // Moving the caret drops the selection. If the field did not select everything again
             // on getting the focus, the text would go in after the M and give MTom & Jerryail.
             p.textField()->setCursorPosition(1);
             p.textField()->setFocus(Qt::OtherFocusReason);
         },
         "Tom & Jerry"},
        {"a click into the field places the caret", mail,
         [](RenamePopupView& p) {
             // The focus has to be elsewhere, so that it is the click that brings it into the
             // field.
             p.renameButton()->setFocus(Qt::OtherFocusReason);
             QLineEdit* field = p.textField();
             // Four pixels from the right edge is past the end of Mail, so the caret lands after
             // the l. Nothing is selected then, and the typed text is added: MailTom & Jerry.
             QTest::mouseClick(field, Qt::LeftButton, Qt::NoModifier,
                               QPoint(field->width() - 4, field->height() / 2));
         },
         "MailTom & Jerry"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Emptied for each case, so that size 1 and index 0 below speak of this case alone.
        renamed.clear();
        RenamePopupView* p = open(c.item);
        ASSERT_TRUE(p);
        ASSERT_TRUE(p->textField()->hasFocus());
        c.between(*p);
        // Checked again after the step in between, as the keys are sent straight to the field.
        ASSERT_TRUE(p->textField()->hasFocus());
        QTest::keyClicks(p->textField(), QStringLiteral("Tom & Jerry"));
        QTest::keyClick(p->textField(), Qt::Key_Return);
        ASSERT_EQ(renamed.size(), 1u);
        EXPECT_EQ(renamed[0].name, c.stored);
        expectClosed();
    }
}
