// Toasts over the window, the loading screen and the confirmation dialog.

#include "platform/NotificationCenter.h"
#include "settings/Language.h"
#include "settings/LanguageManager.h"
#include "settings/ReactiveLocalizedText.h"
#include "support/BuiltStringTables.h"
#include "support/TestEnvironment.h"
#include "views/main/TextFit.h"
#include "views/overlays/ConfirmDialog.h"
#include "views/overlays/LoadingStateView.h"
#include "views/overlays/PopupKeyInterceptor.h"
#include "views/overlays/ToastView.h"
#include "views/toolbar/SearchToolbarView.h"

#include <QTest>
#include <QVariantAnimation>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QToolButton>

#include <gtest/gtest.h>

using namespace mosaro;

// Builds toasts, the loading screen and the confirmation dialog as real widgets and checks their
// rows, texts, sizes and callbacks. A Toast goes through ToastManager::show to a
// ToastContainerView, which makes a ToastView row for it; the close button or the end of its
// duration takes it away again. These tests run on a manual clock: they advance it by 0 before
// they look at the rows, and by seconds to let toasts expire. The fitting tests put translated
// messages into such rows, language by language. The dialog's tests count its two callbacks and
// the focus notifications.
TEST(ToastViewTest, RowsAppearInOrderAndLeaveAfterTheirDuration) {
    test::ManualClockScope clock;
    QWidget window;
    window.resize(600, 400);
    ToastManager manager;
    ToastContainerView column(&manager, &window);
    window.show();
    manager.show(Toast{.message = QStringLiteral("<b>first</b>"), .type = ToastType::success});
    manager.show(Toast{.message = QStringLiteral("second"), .type = ToastType::error, .duration = 5});
    // No time passes, but work that is due at once gets to run before the rows are read.
    clock.advance(0);
    ASSERT_EQ(column.rows().size(), 2);
    EXPECT_EQ(column.rows()[0]->messageLabel()->text(), QStringLiteral("<b>first</b>"));
    EXPECT_EQ(column.rows()[0]->messageLabel()->textFormat(), Qt::PlainText);
    EXPECT_LT(column.rows()[0]->geometry().top(), column.rows()[1]->geometry().top());
    EXPECT_EQ(column.rows()[0]->width(), 350);
    // The row is centred: (600 - 350) / 2 = 125.
    EXPECT_EQ(column.rows()[0]->geometry().left(), 125);
    // The first toast names no duration and is gone after 3 s. The second asked for 5 s and stays
    // until the clock has moved on by 2 more.
    clock.advance(3);
    ASSERT_EQ(column.rows().size(), 1);
    EXPECT_EQ(column.rows()[0]->messageLabel()->text(), QStringLiteral("second"));
    clock.advance(2);
    EXPECT_TRUE(column.rows().isEmpty());
    EXPECT_TRUE(manager.toasts().empty());
}

TEST(ToastViewTest, TheCloseButtonRemovesTheRowAtOnce) {
    test::ManualClockScope clock;
    QWidget window;
    window.resize(600, 400);
    ToastManager manager;
    ToastContainerView column(&manager, &window);
    // One object shown twice, so both entries carry the same id. They still get a row each, which
    // with the other toast makes three.
    const Toast same{.message = QStringLiteral("twice")};
    manager.show(same);
    manager.show(same);
    manager.show(Toast{.message = QStringLiteral("other")});
    clock.advance(0);
    ASSERT_EQ(column.rows().size(), 3);
    // One id listed twice: one close takes both rows.
    column.rows()[0]->closeButton()->click();
    clock.advance(0);
    ASSERT_EQ(column.rows().size(), 1);
    EXPECT_EQ(column.rows()[0]->messageLabel()->text(), QStringLiteral("other"));
    // The remaining toast runs out by itself after the usual 3 s; closing the others has not
    // disturbed it.
    clock.advance(3);
    EXPECT_TRUE(manager.toasts().empty());
}

namespace {

// A shown window wider than the widest row, with its column of toasts, on a
// clock the test moves.
class ToastColumnTest : public ::testing::Test {
protected:
    test::ManualClockScope clock;
    QWidget window;
    ToastManager manager;
    // Declared last because it uses both manager and window, and so destroyed first. It is also a
    // child of window, which would otherwise try to delete a member.
    ToastContainerView column{&manager, &window};

    void SetUp() override {
        window.resize(1200, 400);
        window.show();
    }
    // Ends the column's motion at once.
    void finishMotion() { column.animation()->setCurrentTime(column.animation()->duration()); }
    // Closes the first row and lets it leave.
    void closeFirstRow() {
        // The order matters: the column takes up the change when the clock runs, and only then is
        // there a motion to end.
        column.rows()[0]->closeButton()->click();
        clock.advance(0);
        finishMotion();
    }
};

} // namespace

// Messages are 14 points (device-independent pixels), medium; a message that
// fits the 350-point row stays on one line with icon, text and close button
// grouped in the middle; a longer one wraps, the row as tall as its lines,
// and is cut after three lines, the last one ending in "…".
TEST_F(ToastColumnTest, MessagesAre14PointsAndWrapOnlyWhenTheRowIsTooNarrow) {
    const struct {
        QString message;
        int lines;
    } cases[] = {
        {localizedFormat("grid_saved_to_file", QStringLiteral("Layout.mosa")), 1},
        {localized("sort_completed_successfully"), 1},
        {localizedFormat("item_removed_successfully", QStringLiteral("Calculator")), 1},
        {localizedFormat("items_removed_successfully", qint64(12)), 1},
        {QStringLiteral("A message long enough to need more than three lines of the row at its "
                        "fourteen points, so that what does not fit is cut after the third line of it, "
                        "and the rest is left out"),
         3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message.toStdString());
        manager.show(Toast{.message = c.message, .type = ToastType::success});
        clock.advance(0);
        // Holds only because closeFirstRow() has cleared the row of the case before.
        ASSERT_EQ(column.rows().size(), 1);
        // Positions and sizes are read below, so the row must have arrived at its place.
        finishMotion();
        ToastView* row = column.rows()[0];
        QLabel* message = row->messageLabel();
        EXPECT_EQ(QFontInfo(message->font()).pixelSize(), 14);
        EXPECT_EQ(message->font().weight(), QFont::Medium);
        EXPECT_EQ(row->width(), ToastView::maximumWidth);
        const int lineSpacing = QFontMetrics(message->font()).lineSpacing();
        // Rounds the height to whole lines, as a label may be some pixels off. With a line spacing
        // of 17, a height of 51 gives (51 + 8) / 17 = 3 and one of 18 gives (18 + 8) / 17 = 1.
        EXPECT_EQ((message->height() + lineSpacing / 2) / lineSpacing, c.lines) << message->height();
        // The row leaves at least 24 pixels in height beyond the text.
        EXPECT_GE(row->height(), message->height() + 24);
        if (c.lines == 3) {
            // The label holds the cut text itself, ending in the ellipsis character. The tooltip
            // is where the full message can still be read.
            EXPECT_TRUE(message->text().endsWith(QChar(0x2026))) << message->text().toStdString();
            EXPECT_EQ(message->toolTip(), c.message);
        }
        if (c.lines == 1) {
            // Wide enough for the whole message on a single line, so it was neither wrapped nor
            // shortened.
            EXPECT_GE(message->width(), QFontMetrics(message->font()).horizontalAdvance(c.message));
            // Grouped in the middle of the row.
            const int left = row->findChild<QLabel*>("toast_icon")->geometry().left();
            // QRect::right() is the last column inside the rectangle, hence the further 1. In a
            // row of 350, a button from 310 with a width of 20 has right() 329 and leaves 350 -
            // 329 - 1 = 20.
            const int right = row->width() - row->closeButton()->geometry().right() - 1;
            // Two pixels of difference are allowed for rounding when the group is centred.
            EXPECT_NEAR(left, right, 2);
        }
        closeFirstRow();
    }
}

// A save refused because the layout is read-only says so, whole, within the
// row's lines, in every language of the program: nothing of it is cut,
// not even the foot of a second line of Japanese. So do the messages of a
// save that found the layout file moved, replaced or deleted.
TEST(ToastViewTest, TheSaveMessagesFitTheRowInEveryLanguage) {
    // Makes sure first that the keys lead to the messages meant here; the loop below looks at
    // their size but not at their meaning.
    EXPECT_TRUE(test::tableText("en", "layout_save_read_only").contains("read-only"));
    EXPECT_TRUE(test::tableText("en", "layout_file_gone_saved_anew").contains("moved or deleted"));
    EXPECT_TRUE(test::tableText("en", "layout_file_moved_not_saved").contains("moved or deleted"));
    for (const char* key :
         {"layout_save_read_only", "layout_file_gone_saved_anew", "layout_file_moved_not_saved"}) {
        for (const Language& language : Language::allLanguages()) {
            SCOPED_TRACE(language.code.toStdString() + " " + key);
            const QString text = test::tableText(language.code, key);
            ASSERT_FALSE(text.isEmpty());
            // The row stands alone, without a manager or a column and without being shown. Its
            // label's width is read straight after construction.
            ToastView row(Toast{.message = text, .type = ToastType::error}, {});
            QLabel* message = row.messageLabel();
            // Compares the height the text needs at the label's width with the most the label may
            // take. Anything beyond that would be cut off.
            EXPECT_LE(message->heightForWidth(message->width()), message->maximumHeight())
                << text.toStdString() << " is cut at " << message->width() << " pixels";
        }
    }
}

// Our own messages that carry a name or an address say it whole within the
// row's lines in every language: the kept layout's file name, the help
// page's address and the feedback address, none cut and none sticking out.
TEST(ToastViewTest, MessagesWithANameOrAnAddressShowItWholeInEveryLanguage) {
    const struct {
        const char* key;
        QString value;
    } texts[] = {
        {"previous_layout_kept", QStringLiteral("db-unusable-2025-12-31-235959-12")},
        {"layout_file_replaced_saved_beside", QStringLiteral("db-grid-2025-12-31-235959-12")},
        {"could_not_open_help_page", SearchToolbarView::helpPageURL()},
        {"could_not_open_feedback_mail", SearchToolbarView::feedbackEmailAddress()},
    };
    for (const Language& language : Language::allLanguages()) {
        for (const auto& t : texts) {
            SCOPED_TRACE(language.code.toStdString() + " " + t.key);
            // Formats the table text of the language in the loop, whatever language the program is
            // set to.
            const QString text = formatLocalized(test::tableText(language.code, t.key), {t.value});
            // Fails if a translation has lost its placeholder, since the value would then be
            // missing and the fit would prove nothing.
            ASSERT_TRUE(text.contains(t.value)) << text.toStdString();
            ToastView row(Toast{.message = text, .type = ToastType::error}, {});
            const QLabel* message = row.messageLabel();
            // Measures the full text and not what the label holds, so a shortened label can't hide
            // a lack of room. The height of 100000 is as good as unlimited: only the width makes
            // the text wrap.
            const QRect needed = message->fontMetrics().boundingRect(
                QRect(0, 0, message->width(), 100000), int(message->alignment()) | Qt::TextWordWrap, text);
            EXPECT_LE(needed.height(), message->maximumHeight())
                << text.toStdString() << " is cut at " << message->width() << " pixels";
            // Word wrap can't break inside a long word such as an address. It would make the
            // needed rectangle wider rather than taller, so the width needs its own check.
            EXPECT_LE(needed.width(), message->width()) << text.toStdString() << " sticks out";
        }
    }
}

// Every toast the launcher shows, in every language, with arguments of a
// usual length, fits its row whole: the text-fit log would find nothing of
// it cut, and the row is as tall as its text.
TEST_F(ToastColumnTest, EveryToastFitsItsRowWholeInEveryLanguage) {
    // The arguments fill the placeholders in order; the list is empty where the message is shown
    // as it stands. File names and counts are given at a usual length.
    const struct {
        const char* key;
        QVariantList arguments;
    } texts[] = {
        {"ai_change_waits_keep_or_revert_first", {}},
        {"create_database_failed", {}},
        {"import_launchpad_db_failed", {}},
        {"import_appstore_db_failed", {}},
        {"grid_saved_to_file", {QStringLiteral("Layout.mosa")}},
        {"grid_loaded_from_file", {QStringLiteral("Layout.mosa")}},
        {"layout_save_failed", {QStringLiteral("disk I/O error")}},
        {"layout_save_read_only", {}},
        {"layout_file_moved_not_saved", {}},
        {"layout_file_gone_saved_anew", {}},
        {"layout_file_replaced_saved_beside", {QStringLiteral("db-grid-2025-12-31-235959-12")}},
        {"previous_layout_kept", {QStringLiteral("db-unusable-2025-12-31-235959-12")}},
        {"sort_completed_successfully", {}},
        {"everything_sorted_successfully", {}},
        {"failed_to_remove_items", {}},
        {"item_removed_successfully", {QStringLiteral("Calculator")}},
        {"items_removed_successfully", {qint64(12)}},
        {"icons_regenerated_successfully", {}},
        {"failed_to_regenerate_icons", {}},
        {"failed_to_rebuild_database", {}},
        {"database_rebuilt_successfully", {}},
        {"uninstall_success_single", {}},
        {"uninstall_success", {qint64(12)}},
        {"could_not_open_help_page", {SearchToolbarView::helpPageURL()}},
        {"could_not_open_feedback_mail", {SearchToolbarView::feedbackEmailAddress()}},
    };
    for (const Language& language : Language::allLanguages()) {
        for (const auto& t : texts) {
            SCOPED_TRACE(language.code.toStdString() + " " + t.key);
            const QString format = test::tableText(language.code, t.key);
            ASSERT_FALSE(format.isEmpty());
            const QString text = formatLocalized(format, t.arguments);
            manager.show(Toast{.message = text, .type = ToastType::error});
            clock.advance(0);
            ASSERT_EQ(column.rows().size(), 1);
            finishMotion();
            // Lets posted layout requests through, so that the label has its final size when it is
            // measured.
            QCoreApplication::processEvents();
            ToastView* row = column.rows()[0];
            QLabel* message = row->messageLabel();
            // A row may shorten a message that is too long, and the shortened text would then pass
            // the measurements below. Only an unchanged text shows that the whole message fits.
            EXPECT_EQ(message->text(), text) << "the message was shortened";
            for (const TextFit& fit : TextFit::measure(*message)) {
                EXPECT_TRUE(fit.fits())
                    << text.toStdString() << " needs " << fit.needed.width() << "x" << fit.needed.height()
                    << ", room " << fit.room.width() << "x" << fit.room.height();
            }
            // The label's geometry is relative to the row, while the row's own is relative to the
            // column. Adding row->pos() brings both into the same coordinates.
            EXPECT_TRUE(row->geometry().contains(message->geometry().translated(row->pos())))
                << "the text reaches past its row";
            // Without this the next message would come in as a second row and the size check would
            // stop the test.
            closeFirstRow();
        }
    }
}

// A layout file named too long for the row's three lines loses the middle of
// its name, not the end of the message: the message is whole and still says
// which file, by its start and its extension. A short name stays whole.
TEST_F(ToastColumnTest, ALongFileNameIsShortenedInItsMiddleSoTheMessageFits) {
    const QString longName =
        QStringLiteral("Family computer layout before the big reinstall of everything on 2026-12-17, the "
                       "final version kept for the archive.mosa");
    const QString shortName = QStringLiteral("Layout.mosa");
    // 82 characters without a space: there is nowhere to wrap, so shortening has to make the name
    // fit the width as well as the three lines.
    const QString spaceless =
        QStringLiteral("Familycomputerlayoutbeforethebigreinstallofeverything20261217finalversionkept.mosa");
    for (const char* code : {"en", "de", "fr", "ja"}) {
        for (const char* key : {"grid_saved_to_file", "grid_loaded_from_file"}) {
            for (const QString& name : {longName, spaceless, shortName}) {
                SCOPED_TRACE(std::string(code) + " " + key + " " + name.toStdString());
                const QString whole = formatLocalized(test::tableText(code, key), {name});
                // The name is given a second time by itself, which lets the row tell the part it
                // may shorten from the words around it.
                manager.show(Toast{.message = whole, .type = ToastType::success, .name = name});
                clock.advance(0);
                ASSERT_EQ(column.rows().size(), 1);
                finishMotion();
                QCoreApplication::processEvents();
                QLabel* message = column.rows()[0]->messageLabel();
                // Read after the row has been laid out, as the label may hold a shortened message
                // by then.
                const QString shown = message->text();
                for (const TextFit& fit : TextFit::measure(*message)) {
                    EXPECT_TRUE(fit.fits())
                        << shown.toStdString() << " needs " << fit.needed.width() << "x"
                        << fit.needed.height() << " of " << fit.room.width() << "x" << fit.room.height();
                }
                if (name == shortName) {
                    // The name is shortened only when there is need: one that fits stays as it is.
                    EXPECT_EQ(shown, whole);
                } else {
                    // The words around the name stay; the name keeps its start and extension.
                    const QString format = test::tableText(code, key);
                    // Splits the format at its placeholder; the 2 below is the length of %@. With
                    // a format such as "Saved to %@." at is 9, the words before are "Saved to "
                    // and mid(11) is the full stop.
                    const qsizetype at = format.indexOf("%@");
                    // The first 12 characters of the name must survive: "Family compu" for the
                    // long name, "Familycomput" for the one without spaces.
                    EXPECT_TRUE(shown.startsWith(format.left(at) + name.left(12))) << shown.toStdString();
                    EXPECT_TRUE(shown.endsWith(".mosa" + format.mid(at + 2))) << shown.toStdString();
                    EXPECT_TRUE(shown.contains(QChar(0x2026))) << shown.toStdString();
                    // The tooltip keeps the message with the full name.
                    EXPECT_EQ(message->toolTip(), whole);
                }
                closeFirstRow();
            }
        }
    }
}

TEST(LoadingStateViewTest, ShowsTheLineOfThePhase) {
    LoadingStateView creating(MosaroState::State::creatingDatabase);
    ASSERT_NE(creating.text(), nullptr);
    EXPECT_EQ(creating.text()->key(), QStringLiteral("creating_database"));
    EXPECT_EQ(creating.text()->text(), localized("creating_database"));
    // If localized() gave back the key for want of a translation, the line above would still
    // agree. This one makes sure there is a real text.
    EXPECT_NE(creating.text()->text(), QStringLiteral("creating_database"));

    LoadingStateView loading(MosaroState::State::loadingApps);
    ASSERT_NE(loading.text(), nullptr);
    EXPECT_EQ(loading.text()->text(), localized("loading_apps"));
    EXPECT_NE(loading.text()->text(), QStringLiteral("loading_apps"));

    LoadingStateView ready(MosaroState::State::ready);
    // The ready state has no line to show, so text() is null there, while the indicator exists all
    // the same.
    EXPECT_EQ(ready.text(), nullptr);
    EXPECT_NE(ready.indicator(), nullptr);
}

namespace {

// Opens a fresh dialog for each test and counts what it calls: confirms and cancels through its
// two callbacks, restores through the notification centre. The counts add up over a test, so a
// check after a second opening includes the first.
class ConfirmDialogTest : public ::testing::Test {
protected:
    QWidget window;
    int confirms = 0;
    int cancels = 0;
    int restores = 0;
    NotificationCenter::Token token = 0;
    ConfirmDialog* dialog = nullptr;

    void SetUp() override {
        token = NotificationCenter::defaultCenter().addObserver("RestoreFocusToSearch", nullptr,
                                                                [this](const Notification&) { ++restores; });
        window.resize(800, 600);
        // An existing key serves for the texts; these tests look at sizes and callbacks, not at
        // the wording.
        make(QStringLiteral("cancel"));
        window.show();
        window.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
        // Presented only once the window is active, so that the key interceptor can really take
        // the focus.
        dialog->setIsPresented(true);
    }
    // Only the message differs between calls. The pointer is simply overwritten, so a caller who
    // wants one dialog in the window deletes the old one first.
    void make(const QString& messageKey) {
        dialog = new ConfirmDialog(
            &window,
            {QStringLiteral("cancel"), messageKey, QStringLiteral("cancel"), QStringLiteral("cancel")},
            ConfirmDialog::ButtonRole::destructive, [this] { ++confirms; }, [this] { ++cancels; });
    }
    void TearDown() override { NotificationCenter::defaultCenter().removeObserver(token); }
};

} // namespace

TEST_F(ConfirmDialogTest, ButtonsCloseAndRunTheirAction) {
    EXPECT_EQ(dialog->card()->width(), 400);
    QTest::mouseClick(dialog->confirmButton(), Qt::LeftButton);
    EXPECT_FALSE(dialog->isPresented());
    EXPECT_EQ(confirms, 1);
    EXPECT_EQ(cancels, 0);

    // The same dialog can be presented again after closing, and its callbacks still work.
    dialog->setIsPresented(true);
    QTest::mouseClick(dialog->cancelButton(), Qt::LeftButton);
    EXPECT_FALSE(dialog->isPresented());
    EXPECT_EQ(confirms, 1);
    EXPECT_EQ(cancels, 1);
}

TEST_F(ConfirmDialogTest, TheBackdropCancelsAndTheCardDoesNot) {
    // Five pixels inside the card's corner, given in the dialog's coordinates and sent to the
    // dialog itself.
    QTest::mouseClick(dialog, Qt::LeftButton, {}, dialog->card()->geometry().topLeft() + QPoint(5, 5));
    EXPECT_TRUE(dialog->isPresented());
    QTest::mouseClick(dialog, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_FALSE(dialog->isPresented());
    // The backdrop counts as cancelling and runs the cancel callback, which Escape does not.
    EXPECT_EQ(cancels, 1);
    EXPECT_EQ(confirms, 0);
    EXPECT_EQ(restores, 1);
}

TEST_F(ConfirmDialogTest, EscapeClosesWithoutEitherActionAndReturnConfirms) {
    EXPECT_TRUE(PopupKeyInterceptor::holdsFocus());
    // Sent to the interceptor because it holds the focus while the dialog is open, as the line
    // above confirms.
    QTest::keyClick(dialog->keyInterceptor(), Qt::Key_Escape);
    EXPECT_FALSE(dialog->isPresented());
    EXPECT_EQ(cancels, 0);
    EXPECT_EQ(confirms, 0);
    EXPECT_EQ(restores, 1);

    // Other keys go on past the interceptor.
    dialog->setIsPresented(true);
    QTest::keyClick(dialog->keyInterceptor(), Qt::Key_Return);
    EXPECT_FALSE(dialog->isPresented());
    // Return acts like the confirm button: it closes the dialog and runs the confirm callback
    // once.
    EXPECT_EQ(confirms, 1);
}

TEST_F(ConfirmDialogTest, RemovingTheFrameHandsTheFocusBack) {
    // Deleted while still presented, so the notification has to come from its destruction.
    // TearDown does not touch the pointer afterwards.
    delete dialog;
    EXPECT_EQ(restores, 1);
}

TEST_F(ConfirmDialogTest, ALongMessageMakesTheCardTallerNotWider) {
    // Measured with the short message, before the dialog is deleted.
    const int shortHeight = dialog->card()->height();
    delete dialog;
    // A key without a translation is shown as it stands, so the 40 repeats make a message of many
    // lines without needing a table entry.
    make(QStringLiteral("no such key ") + QString(QStringLiteral("many words ")).repeated(40));
    dialog->setIsPresented(true);
    EXPECT_EQ(dialog->card()->width(), 400);
    EXPECT_GT(dialog->card()->height(), shortHeight);
}
