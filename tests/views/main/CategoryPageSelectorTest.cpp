// The category page selector: its bubbles and their widths, the highlight,
// the Command badges, the width it reports, the title editor and the
// category menus.

#include "discovery/CategoryManager.h"
#include "model/LaunchpadRoot.h"
#include "platform/Appearance.h"
#include "settings/Configuration.h"
#include "settings/LanguageManager.h"
#include "shell/WindowSizeHook.h"
#include "support/TestEnvironment.h"
#include "views/GridTestSupport.h"
#include "views/main/CategoryPageSelectorView.h"
#include "views/main/ContainerView.h"

#include <QKeyEvent>
#include <QTest>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QMenu>

#include <gtest/gtest.h>

using namespace mosaro;

namespace {

// What a test wants of one page. A page without a category has std::nullopt, which is different
// from an id that no category uses, such as 99.
struct PageSpec {
    QString title;
    std::optional<qint64> category;
};

// Custom category names for the test's lifetime.
class CategoryNamesScope {
public:
    // The initializer runs before the body, so before_ holds the names as they were and not the
    // ones set here.
    explicit CategoryNamesScope(const CategoryNameMap& names)
        : before_(CategoryManager::shared().customCategoryNames()) {
        CategoryManager::shared().setCustomCategoryNames(names);
    }
    // Runs also when a failed ASSERT leaves the test early, so the custom names do not reach the
    // next test through the shared manager.
    ~CategoryNamesScope() { CategoryManager::shared().setCustomCategoryNames(before_); }

private:
    CategoryNameMap before_;
};

// Sets up the selector on its own, without the container around it: tests hand it pages and state
// directly and read back its bubbles.
class SelectorTest : public test::EnvironmentTest {
protected:
    void SetUp() override { Configuration::shared().setPageSelectorStyle(PageSelectorStyle::category); }

    // Builds the pages under a new root and returns them in the order of the specs. Each call
    // replaces the root of the call before, so after a second call the fixture no longer holds the
    // first set.
    std::vector<PagePtr> makePages(const std::vector<PageSpec>& specs) {
        root = LaunchpadRoot::create();
        for (const PageSpec& spec : specs) {
            PagePtr page = root->addPage();
            page->title = spec.title;
            page->categoryId = spec.category;
        }
        return root->pages;
    }
    // Makes a shown selector in its resting state. After the current index, setState takes the id
    // of the page being dragged, here none, and whether a title is being edited, here not. Showing
    // matters, because a hidden selector does not react to keys.
    std::unique_ptr<CategoryPageSelectorView> make(const std::vector<PageSpec>& specs,
                                                   qsizetype current = 0) {
        auto view = std::make_unique<CategoryPageSelectorView>();
        view->setState(makePages(specs), current, std::nullopt, false, true);
        view->show();
        return view;
    }
    // Delivers the event before it returns, with the modifiers given here, so the test does not
    // depend on the real keyboard or on which window is active.
    static void key(QWidget* to, QEvent::Type type, int k, Qt::KeyboardModifiers modifiers) {
        QKeyEvent e(type, k, modifiers);
        QCoreApplication::sendEvent(to, &e);
    }

    test::GridSettingsScope settings;
    RootPtr root;
};

} // namespace

TEST_F(SelectorTest, BubblesShowTheShortTitleAndTheCategoryColourWithinTheirWidths) {
    CategoryNamesScope names({{4, QStringLiteral("My Studio")}});
    // Only category 2 gets its own colour; the others must still fall back to the default ones.
    CategoryManager::shared().setCustomCategoryColors({{2, QColor(10, 20, 30)}});
    const QString longName = QStringLiteral("A very long page title that never fits into one bubble");
    const auto view = make(
        {{"", std::nullopt}, {"M", std::nullopt}, {"", 2}, {"", 4}, {longName, 3}, {"  \t ", 6}, {"", 99}});
    // Equal limits demand an exact width. Where the title's width depends on the font, the limits
    // are the narrowest and widest a bubble may be.
    struct Expect {
        const char* name;
        QString title;
        std::optional<QColor> colour;
        double minWidth;
        double maxWidth;
    };
    // The limits of 90 and 150 are for the title's part of the bubble, so the padding of both
    // sides is added to them.
    const double pad = 2 * PageBubbleView::horizontalPadding;
    const Expect expected[] = {
        {"untitled, no category: its page number", localizedFormat("page_number", 1), std::nullopt, 110, 110},
        {"one letter: still 90 wide", "M", std::nullopt, 90 + pad, 90 + pad},
        {"the user's colour for the category", categoryDisplayName(2), QColor(10, 20, 30), 90 + pad,
         150 + pad},
        {"a custom category name as typed, no (custom) caption", "My Studio",
         CategoryManager::defaultCategoryColors().value(4), 90 + pad, 150 + pad},
        {"a long title: 150 wide", longName, CategoryManager::defaultCategoryColors().value(3), 150 + pad,
         150 + pad},
        {"a blank title counts as none", categoryDisplayName(6),
         CategoryManager::defaultCategoryColors().value(6), 90 + pad, 150 + pad},
        {"an id without a colour: no dot", categoryDisplayName(99), std::nullopt, 90 + pad, 150 + pad},
    };
    // Stops the test on a mismatch, as the loop reads a bubble for every expected entry.
    ASSERT_EQ(view->bubbleFrames().size(), qsizetype(std::size(expected)));
    double x = 0;
    for (qsizetype i = 0; i < qsizetype(std::size(expected)); ++i) {
        const Expect& e = expected[i];
        SCOPED_TRACE(e.name);
        const PageBubbleView b = view->bubble(i);
        EXPECT_EQ(b.title, e.title);
        EXPECT_EQ(b.categoryColor(), e.colour);
        const QRectF frame = view->bubbleFrames().value(i);
        EXPECT_GE(frame.width(), e.minWidth);
        EXPECT_LE(frame.width(), e.maxWidth);
        EXPECT_DOUBLE_EQ(frame.left(), x); // 6 points apart, in order
        // Carries the expected left edge to the next bubble, so one wrong width or gap shows up at
        // the bubble after it.
        x = frame.right() + CategoryPageSelectorView::bubbleSpacing;
    }
    // After the loop x is one gap past the last bubble, so that gap comes off and the row's 16
    // points of padding go on. Two bubbles of 110 with gaps of 6 leave x at 232, which gives a row
    // of 242.
    EXPECT_DOUBLE_EQ(view->rowWidth(), x - CategoryPageSelectorView::bubbleSpacing + 16);
    // Unlike the names, the colours have no scope object here and are cleared by hand.
    CategoryManager::shared().setCustomCategoryColors({});
}

TEST_F(SelectorTest, TheHighlightLiesUnderTheCurrentBubbleAndStaysWithoutAFrame) {
    const auto empty = make({});
    EXPECT_FALSE(empty->highlightFrame());
    EXPECT_DOUBLE_EQ(empty->rowWidth(), 16); // the padded background alone

    const auto view = make({{"Work", std::nullopt}, {"", 1}, {"Play", std::nullopt}}, 1);
    // Stops here if there is no highlight, since the lines below read through the optional.
    ASSERT_TRUE(view->highlightFrame());
    EXPECT_EQ(*view->highlightFrame(), view->bubbleFrames().value(1));
    view->setState(view->pages(), 2, std::nullopt, false, true);
    EXPECT_EQ(*view->highlightFrame(), view->bubbleFrames().value(2));
    // Index 7 is past the three pages. The highlight keeps its last frame instead of vanishing or
    // moving to another bubble.
    view->setState(view->pages(), 7, std::nullopt, false, true); // no bubble there
    EXPECT_EQ(*view->highlightFrame(), view->bubbleFrames().value(2));
}

TEST_F(SelectorTest, HoldingCommandShowsTheNumbersOfTheFirstNineBubbles) {
    // Eleven untitled pages, so two lie beyond the ninth and must stay without a badge.
    std::vector<PageSpec> specs(11);
    const auto view = make(specs, 3);
    auto badges = [&] {
        QList<qsizetype> shown;
        for (qsizetype i = 0; i < 11; ++i) {
            if (view->bubble(i).showsCommandBadge()) {
                shown << i;
            }
        }
        return shown;
    };
    key(view.get(), QEvent::KeyPress, Qt::Key_Shift, Qt::ShiftModifier);
    EXPECT_TRUE(badges().isEmpty()); // other modifiers change nothing
    // On macOS Qt reports the Command key as Key_Control, with ControlModifier.
    key(view.get(), QEvent::KeyPress, Qt::Key_Control, Qt::ControlModifier);
    EXPECT_TRUE(view->isCmdPressed());
    EXPECT_EQ(badges(), (QList<qsizetype>{0, 1, 2, 3, 4, 5, 6, 7, 8}));

    // The current bubble under an open edit shows none.
    view->setState(view->pages(), 3, std::nullopt, true, true);
    // Setting the state again keeps the pressed key, so the other badges stay while the edited
    // bubble, index 3, loses its own.
    EXPECT_EQ(badges(), (QList<qsizetype>{0, 1, 2, 4, 5, 6, 7, 8}));
    // The bubble being edited cannot be dragged either, while its neighbour still can.
    EXPECT_FALSE(view->bubble(3).canDrag());
    EXPECT_TRUE(view->bubble(4).canDrag());

    key(view.get(), QEvent::KeyRelease, Qt::Key_Control, Qt::NoModifier);
    EXPECT_FALSE(view->isCmdPressed());
    EXPECT_TRUE(badges().isEmpty());

    // Hidden, the selector stops listening.
    view->hide();
    // The key was already released above, so a true value after this could only come from the
    // hidden view reacting to the new press.
    key(view.get(), QEvent::KeyPress, Qt::Key_Control, Qt::ControlModifier);
    EXPECT_FALSE(view->isCmdPressed());
}

TEST_F(SelectorTest, OnlyAWidthChangeOfAPointOrMoreReachesTheWindow) {
    int updates = 0;
    // Counts in place of resizing a window. The lambda refers to a local variable, so the updater
    // has to be taken out again before the test ends.
    WindowSizeHook::setUpdater([&] { ++updates; });
    Configuration::shared().setCategorySelectorWidth(300);
    CategoryPageSelectorView view;
    // The expected values build on each other: stored is the width in the settings after the case,
    // and updates is the total so far.
    struct Case {
        double width;
        double stored;
        int updates;
    };
    // Each width is compared with the stored one, not with the last one reported. 300.6 and 299.01
    // lie 1.59 apart, but each is less than 1 from 300, so neither is stored. 301 is exactly 1
    // away and counts; 251.4 is 0.9 from the stored 250.5 and does not.
    const Case cases[] = {
        {300.6, 300, 0}, {299.01, 300, 0}, {301, 301, 1}, {250.5, 250.5, 2}, {251.4, 250.5, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.width);
        view.reportWidth(c.width);
        EXPECT_DOUBLE_EQ(Configuration::shared().categorySelectorWidth(), c.stored);
        EXPECT_EQ(updates, c.updates);
    }
    // Laid out, the selector reports its own width.
    const auto shown = make({{"Work", std::nullopt}, {"Games", 6}});
    // The selector's own report comes out of its layout, which needs the event loop to run.
    QCoreApplication::processEvents();
    EXPECT_DOUBLE_EQ(Configuration::shared().categorySelectorWidth(), shown->rowWidth());
    // The stored width feeds into the smallest window size, so the window cannot become narrower
    // than the row.
    EXPECT_GE(Configuration::shared().minimumWindowSize().width(), shown->rowWidth());
    WindowSizeHook::setUpdater(nullptr);
}

// Started in English and switched at run time, the bubbles take the widths
// they have when built in the new language, without a page turn; the row
// reports its new width.
TEST_F(SelectorTest, ALanguageSwitchGivesTheBubblesTheWidthsOfTheirNewTitles) {
    // Pages without a title take their text from the language, through a category name or the page
    // number. "Work" is a typed title and stays the same.
    const std::vector<PageSpec> specs{{"", 2}, {"", 3}, {"", std::nullopt}, {"Work", 8}, {"", 4}};
    for (const char* code : {"de", "fr", "hu", "it", "nl", "ja", "zh-Hans"}) {
        SCOPED_TRACE(code);
        // Every round starts in English again, so the first selector is built with English widths
        // whatever language came before.
        LanguageManager::shared().setCurrentLanguage(QStringLiteral("en"));
        const auto switched = make(specs, 1);
        const QMap<qsizetype, QRectF> english = switched->bubbleFrames();
        LanguageManager::shared().setCurrentLanguage(QString::fromLatin1(code));
        QCoreApplication::processEvents();
        // Built after the switch, this selector has never had other titles and serves as the
        // measure for the switched one.
        const auto built = make(specs, 1);
        // If both languages gave the same widths, a selector that ignored the switch would pass
        // the comparison below.
        ASSERT_NE(built->bubbleFrames(), english) << "the language changes some width";
        EXPECT_EQ(switched->bubbleFrames(), built->bubbleFrames());
        EXPECT_EQ(switched->size(), built->size());
        // The highlight has to move with its bubble, because the frames to its left have changed
        // their widths too.
        EXPECT_EQ(switched->highlightFrame(), built->highlightFrame());
        EXPECT_DOUBLE_EQ(Configuration::shared().categorySelectorWidth(), built->rowWidth());
    }
    LanguageManager::shared().setCurrentLanguage(QStringLiteral("en"));
}

TEST_F(SelectorTest, HoverShadowsOneBubbleAndTheCursorShowsWhatCanBeDragged) {
    const auto view = make({{"One", std::nullopt}, {"Two", std::nullopt}, {"Three", std::nullopt}}, 0);
    struct Case {
        const char* name;
        bool editing;
        std::optional<qint64> dragging;
        std::optional<qsizetype> hovered;
        Qt::CursorShape cursor;
    };
    // A drag is told to the selector by page id and not by index.
    const qint64 dragged = view->pages()[2]->id;
    const Case cases[] = {
        {"another bubble: the open hand", false, std::nullopt, 1, Qt::OpenHandCursor},
        {"the current bubble: the open hand", false, std::nullopt, 0, Qt::OpenHandCursor},
        {"the current bubble under an edit: the arrow", true, std::nullopt, 0, Qt::ArrowCursor},
        {"beside every bubble: the arrow", false, std::nullopt, std::nullopt, Qt::ArrowCursor},
        {"during a page drag the cursor stays", false, dragged, 1, Qt::BusyCursor},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        view->setState(view->pages(), 0, c.dragging, c.editing, true);
        // Starts from a shape that neither of the other outcomes uses, so the last case can show
        // that the hover left the cursor alone.
        view->setCursor(Qt::BusyCursor);
        view->handleHover(c.hovered);
        EXPECT_EQ(view->cursor().shape(), c.cursor);
        EXPECT_EQ(view->hoveredIndex(), c.hovered);
        for (qsizetype i = 0; i < 3; ++i) {
            // With nothing hovered the comparison is false for every index, so no bubble may have
            // a shadow.
            EXPECT_EQ(view->bubble(i).shadowOpacity() > 0, c.hovered == i) << i;
        }
    }
    // A page drag widens every drop area by 10 points above and below, and
    // changes nothing of the layout.
    const QRectF frame = view->bubbleRect(1);
    view->setState(view->pages(), 0, dragged, false, true);
    EXPECT_EQ(view->bubbleRect(1), frame);
    // A point 9 above the frame lies within the 10 added points. The same point hits nothing once
    // the drag is over.
    EXPECT_EQ(view->bubbleAt(QPointF(frame.center().x(), frame.top() - 9)), 1);
    view->setState(view->pages(), 0, std::nullopt, false, true);
    EXPECT_EQ(view->bubbleAt(QPointF(frame.center().x(), frame.top() - 9)), std::nullopt);
}

// ---------------------------------------------------------------- through the pages container

namespace {

// Runs the selector inside a real container, because an edit involves both: the selector shows the
// editor, while the container knows whether a title is being edited and which page is current.
class TitleEditTest : public SelectorTest {
protected:
    // The base runs first, so the category style is set before the container is built.
    void SetUp() override {
        SelectorTest::SetUp();
        state = test::emptyState(env->home());
        ContainerView::Inputs in;
        in.container = state->root();
        in.appState = state.get();
        container = std::make_unique<ContainerView>(in);
    }
    // Call this after the pages have been added: the container then takes them over and gets a
    // size to lay them out in. Until then bubbles is null, so editor() must not be used before it.
    void show() {
        container->setContainer(state->root());
        container->refresh();
        container->resize(1200, 800);
        container->show();
        bubbles = container->categorySelector();
    }
    void addPage(const QString& title, std::optional<qint64> category) {
        PagePtr page = state->root()->addPage();
        page->title = title;
        page->categoryId = category;
    }
    PagePtr page(qsizetype i) const { return state->root()->pages[std::size_t(i)]; }
    QLineEdit* editor() const { return bubbles->titleEditor(); }
    // A click where the pointer is, on whatever lies on top there.
    void clickAt(QPoint inContainer) {
        // childAt finds the innermost visible child at the point, so the click lands on whatever
        // really covers the place, as a person's would.
        QWidget* top = container->childAt(inContainer);
        // In a helper, a failed ASSERT only leaves the helper; the calling test goes on.
        ASSERT_TRUE(top);
        QTest::mouseClick(top, Qt::LeftButton, Qt::NoModifier, top->mapFrom(container.get(), inContainer));
    }

    // Declared before the container and therefore destroyed after it, since the container is given
    // a plain pointer to this state.
    std::unique_ptr<MosaroState> state;
    std::unique_ptr<ContainerView> container;
    // Belongs to the container; the test only looks at it.
    CategoryPageSelectorView* bubbles = nullptr;
};

} // namespace

TEST_F(TitleEditTest, TheEditorStartsFromTheShownTitleAndReturnStoresItTrimmed) {
    addPage("  Work  ", std::nullopt);
    addPage("", 3);
    addPage("", std::nullopt);
    show();
    struct Case {
        const char* name;
        qsizetype page;
        QString prefilled;
        std::optional<QString> typed; // none: Return on the prefilled text
        QString stored;
    };
    // The cases run in order on the same pages: page 0 goes from "  Work  " to "Work", then
    // "Games", then the empty title. Return on a prefilled fallback stores that text, so the page
    // has a real title from then on.
    const Case cases[] = {
        {"spaces around a title stay in the editor", 0, "  Work  ", std::nullopt, "Work"},
        {"a blank title with a category starts from its name", 1, categoryDisplayName(3), std::nullopt,
         categoryDisplayName(3)},
        {"a blank title without one starts from the page number", 2, localizedFormat("page_number", 3),
         std::nullopt, localizedFormat("page_number", 3)},
        {"a new title", 0, "Work", QStringLiteral(" Games  "), "Games"},
        {"only spaces store the empty title", 0, "Games", QStringLiteral(" \t "), ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        container->setCurrentPage(c.page, false);
        bubbles->startRename(c.page);
        ASSERT_TRUE(container->isEditingPageTitle());
        ASSERT_TRUE(editor()->isVisible());
        EXPECT_EQ(editor()->text(), c.prefilled);
        if (c.typed) {
            // Selects everything first, so the typed text replaces the prefilled title instead of
            // being added to it.
            editor()->selectAll();
            QTest::keyClicks(editor(), *c.typed);
        }
        QTest::keyClick(editor(), Qt::Key_Return);
        EXPECT_FALSE(container->isEditingPageTitle());
        EXPECT_FALSE(editor()->isVisible());
        EXPECT_EQ(page(c.page)->title, c.stored);
    }
    // An empty title shows the fallback again.
    EXPECT_EQ(bubbles->bubble(0).title, localizedFormat("page_number", 1));
}

TEST_F(TitleEditTest, TheEditorShowsTheWholeTitleFromItsFirstLetter) {
    // Eight pages with one category each and one without any give the nine titles that the loop
    // below goes through.
    for (int id = 1; id <= 8; ++id) {
        addPage("", id);
    }
    addPage("", std::nullopt);
    show();
    for (const char* code : {"en", "de"}) {
        LanguageManager::shared().setCurrentLanguage(QString::fromLatin1(code));
        for (qsizetype i = 0; i < 9; ++i) {
            container->setCurrentPage(i, false);
            bubbles->startRename(i);
            ASSERT_TRUE(editor()->isVisible());
            SCOPED_TRACE(editor()->text().toStdString() + " in " + code);
            // A frameless line edit scrolls its text once the text, its two
            // 2-point margins and the caret are wider than the field.
            const int needed = editor()->fontMetrics().horizontalAdvance(editor()->text()) + 2 * 2 + 1;
            EXPECT_LE(needed, editor()->contentsRect().width());
            // Cancels instead of confirming: a stored category name would become a fixed title and
            // no longer change for the next language.
            bubbles->cancelEditing();
        }
    }
    LanguageManager::shared().setCurrentLanguage(QStringLiteral("en"));
}

TEST_F(TitleEditTest, WhatIsTypedReplacesTheOldTitleWheneverTheEditorTakesTheKeyboard) {
    addPage("Productivity", std::nullopt);
    show();
    container->activateWindow();
    // Qt gives the keyboard focus only within the active window, so the focus checks below depend
    // on this wait.
    ASSERT_TRUE(QTest::qWaitForWindowActive(container.get()));
    struct Case {
        const char* name;
        std::function<void()> between;
    };
    // The second case takes the focus away, sets the caret, which drops the selection, and hands
    // the focus back. The editor has to select the whole title again, or "Hello" would be typed
    // into the middle of it.
    const Case cases[] = {
        {"typed as the editor opens", [] {}},
        {"the keyboard handed back to the editor",
         [&] {
             container->setFocus(Qt::OtherFocusReason);
             editor()->setCursorPosition(2);
             editor()->setFocus(Qt::OtherFocusReason);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The case before has stored "Hello", so the title is put back first.
        page(0)->title = "Productivity";
        container->setCurrentPage(0, false);
        bubbles->startRename(0);
        ASSERT_TRUE(editor()->hasFocus());
        c.between();
        ASSERT_TRUE(editor()->hasFocus());
        EXPECT_EQ(editor()->selectedText(), "Productivity");
        QTest::keyClicks(editor(), "Hello");
        QTest::keyClick(editor(), Qt::Key_Return);
        EXPECT_EQ(page(0)->title, "Hello");
    }
}

TEST_F(TitleEditTest, TheWindowActivatedAgainKeepsTheCaretAPersonPlaced) {
    addPage("Productivity", std::nullopt);
    show();
    container->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(container.get()));
    bubbles->startRename(0);
    ASSERT_TRUE(editor()->hasFocus());
    // Placing the caret removes the selection made when the editor opened, as a click into the
    // text would.
    editor()->setCursorPosition(3);
    ASSERT_FALSE(editor()->hasSelectedText());
    QWidget other;
    other.show();
    other.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
    // Coming back this way, Qt restores the focus because the window became active and not because
    // a widget asked for it. The editor must tell the two apart: here the selection and caret stay
    // as they were.
    container->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(container.get()));
    ASSERT_TRUE(editor()->hasFocus());
    EXPECT_FALSE(editor()->hasSelectedText()) << "the whole title was selected again";
    EXPECT_EQ(editor()->cursorPosition(), 3);
    QTest::keyClicks(editor(), "X");
    // The X goes in after the third letter. Had the title been selected again, the text would now
    // be just "X".
    EXPECT_EQ(editor()->text(), "ProXductivity");
    bubbles->cancelEditing();
}

TEST_F(TitleEditTest, EscapeAClickElsewhereOrAnotherPageCloseTheEditWithoutStoring) {
    addPage("Work", std::nullopt);
    addPage("Play", std::nullopt);
    show();
    struct Case {
        const char* name;
        std::function<void()> close;
        // Tells whether the typed text is still in the selector after the edit has closed; the
        // page's title is untouched either way.
        bool textKept;
    };
    const Case cases[] = {
        {"Escape", [&] { QTest::keyClick(editor(), Qt::Key_Escape); }, false},
        {"a click over the container", [&] { clickAt(QPoint(600, 300)); }, true},
        {"a click on another bubble closes only the edit",
         [&] { clickAt(bubbles->mapTo(container.get(), bubbles->bubbleRect(1).center().toPoint())); }, true},
        {"another page", [&] { container->turnToPage(1); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        container->setCurrentPage(0, false);
        bubbles->startRename(0);
        // The opened editor has its title selected, so this leaves just "X" in it, and a title
        // stored by mistake would no longer read "Work".
        QTest::keyClicks(editor(), "X");
        editor()->clearFocus(); // losing the focus changes nothing
        EXPECT_TRUE(container->isEditingPageTitle());
        c.close();
        EXPECT_FALSE(container->isEditingPageTitle());
        EXPECT_FALSE(editor()->isVisible());
        EXPECT_EQ(page(0)->title, "Work");
        // A click closes the edit but leaves its text behind, while Escape and turning the page
        // also clear it. Opening the editor again fills it anew.
        EXPECT_EQ(bubbles->editingPageTitle().isEmpty(), !c.textKept);
    }
    EXPECT_EQ(container->currentPage(), 1); // only the last case turned the page
}

TEST_F(TitleEditTest, TheCategoryMenuOffersRenameAndEveryCategoryWithTheCurrentOneChecked) {
    CategoryNamesScope names({{2, QStringLiteral("Work Stuff")}});
    addPage("", std::nullopt);
    addPage("", 5);
    show();
    std::vector<std::pair<PagePtr, std::optional<qint64>>> chosen;
    // Keeps the container's own handler, so the wrapper can note each choice and still pass it on
    // to be stored.
    const auto save = bubbles->onCategoryChange;
    bubbles->onCategoryChange = [&](const PagePtr& p, std::optional<qint64> id) {
        chosen.emplace_back(p, id);
        save(p, id);
    };
    struct Case {
        qsizetype page;
        // Row 0 stands for no category and row n for category n, so the page with category 5
        // expects row 5.
        int checkedRow; // among the category rows
    };
    for (const Case& c : {Case{0, 0}, Case{1, 5}}) {
        SCOPED_TRACE(c.page);
        std::unique_ptr<QMenu> menu(bubbles->makeCategoryMenu(c.page, nullptr));
        const QList<QAction*> actions = menu->actions();
        // Rename, a separator, the entry for no category and eight categories make 11. The
        // category rows therefore begin at index 2.
        ASSERT_EQ(actions.size(), 11);
        EXPECT_EQ(actions[0]->text(), localized("rename"));
        EXPECT_TRUE(actions[1]->isSeparator());
        QStringList titles;
        for (int row = 0; row < 9; ++row) {
            titles << actions[2 + row]->text();
            EXPECT_EQ(actions[2 + row]->isChecked(), row == c.checkedRow) << row;
        }
        EXPECT_EQ(titles[0], localized("category_none"));
        // A custom name replaces the built-in one in the menu as well, while row 3 keeps its
        // display name.
        EXPECT_EQ(titles[2], "Work Stuff");
        EXPECT_EQ(titles[3], categoryDisplayName(3));
    }
    // Choosing the checked entry still asks; choosing another stores it.
    std::unique_ptr<QMenu> menu(bubbles->makeCategoryMenu(1, nullptr));
    // Row 5 is the category the page already has. The handler is still called with 5, and the
    // choice of no category follows from the same menu.
    menu->actions()[2 + 5]->trigger();
    menu->actions()[2 + 0]->trigger();
    ASSERT_EQ(chosen.size(), 2u);
    EXPECT_EQ(chosen[0].second, 5);
    EXPECT_EQ(chosen[1].second, std::nullopt);
    EXPECT_EQ(page(1)->categoryId, std::nullopt);
    // Without a title or a category the bubble goes back to its page number, which counts from 1.
    EXPECT_EQ(bubbles->bubble(1).title, localizedFormat("page_number", 2));
}

TEST_F(TitleEditTest, AnAmpersandInACategoryNameIsShownAsItStands) {
    // What a menu shows: its text with the mnemonic marks taken out.
    const auto shown = [](const QAction* action) { return action->iconText(); };
    addPage("", 4);
    show();
    for (const char* code : {"en", "de", "nl"}) {
        SCOPED_TRACE(code);
        LanguageManager::shared().setCurrentLanguage(QString::fromLatin1(code));
        std::unique_ptr<QMenu> menu(bubbles->makeCategoryMenu(0, nullptr));
        const QString name = categoryDisplayName(4);
        // Makes sure the name has an ampersand in this language, as the comparison would otherwise
        // prove nothing.
        ASSERT_TRUE(name.contains(QLatin1Char('&'))) << name.toStdString();
        // Qt reads a single & in an action's text as the mark of a shortcut letter and shows && as
        // one &. The name has to go in with its ampersands doubled to come out unchanged.
        EXPECT_EQ(shown(menu->actions()[2 + 4]), name);
    }
    LanguageManager::shared().setCurrentLanguage(QStringLiteral("en"));
    // Two ampersands side by side show that each one is doubled: passed on as they stand, "R&D &&
    // Tools" would appear as "RD & Tools".
    CategoryNamesScope names({{2, QStringLiteral("R&D && Tools")}});
    std::unique_ptr<QMenu> menu(bubbles->makeCategoryMenu(0, nullptr));
    EXPECT_EQ(shown(menu->actions()[2 + 2]), QStringLiteral("R&D && Tools"));
}

TEST_F(TitleEditTest, AClickOnTheCurrentBubbleOpensItsMenuAnotherTurnsThePage) {
    addPage("One", std::nullopt);
    addPage("Two", std::nullopt);
    addPage("Three", std::nullopt);
    show();
    int menus = 0;
    // Takes the place of showing the menu: it counts the call and picks the first entry at once,
    // so one click runs through to the rename.
    bubbles->popUpMenu = [&](QMenu* menu) {
        ++menus;
        menu->actions()[0]->trigger(); // rename from the menu
    };
    auto click = [&](qsizetype i, Qt::MouseButton button = Qt::LeftButton) {
        QTest::mouseClick(bubbles, button, Qt::NoModifier, bubbles->bubbleRect(i).center().toPoint());
    };
    // The page is not current yet, so this click turns to it and opens no menu. Going from page 0
    // to 2 counts as trailing.
    click(2);
    EXPECT_EQ(container->currentPage(), 2);
    EXPECT_EQ(container->pageTransitionDirection(), PageTransitionDirection::trailing);
    EXPECT_EQ(menus, 0);
    // The same click on the same bubble now meets the current page and opens the menu, which
    // starts the rename.
    click(2);
    EXPECT_EQ(menus, 1);
    EXPECT_EQ(container->currentPage(), 2);
    EXPECT_TRUE(container->isEditingPageTitle());
    // Closes the edit, so the next click does not begin with an editor open on page 2.
    QTest::keyClick(editor(), Qt::Key_Escape);

    // A right click on another page's bubble: renaming turns to that page first.
    click(0, Qt::RightButton);
    EXPECT_EQ(menus, 2);
    EXPECT_EQ(container->currentPage(), 0);
    EXPECT_EQ(container->pageTransitionDirection(), PageTransitionDirection::leading);
    EXPECT_TRUE(container->isEditingPageTitle());
    // The editor holds the title of the page that was clicked and not of the page that was current
    // before.
    EXPECT_EQ(editor()->text(), "One");
}
