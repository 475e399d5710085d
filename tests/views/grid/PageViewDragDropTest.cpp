// Dragging on a grid page as the widgets see it: the data a dragged cell
// hands to the drag, the drop-target marks while a drag moves over the page,
// and drops sent as events that change the tree and the saved layout.

#include "model/LaunchpadDB.h"
#include "support/GridStateFixture.h"
#include "views/GridTestSupport.h"
#include "views/grid/DragData.h"
#include "views/grid/FixedColumnsFlowLayout.h"
#include "views/grid/NonFocusCollectionView.h"
#include "views/grid/PageView.h"
#include "views/grid/PageViewCoordinator.h"
#include "views/grid/SimpleCollectionViewItem.h"

#include <QDragEnterEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMimeData>
#include <QTest>

#include <gtest/gtest.h>

using namespace mosaro;
using namespace mosaro::test;

namespace {

// Root page 0: A B C D G1[X,Y]; root page 1: E F.
class PageViewDragDrop : public GridStateTest {
protected:
    // The base class goes first, because opening a tree needs the state it sets up. Tests rely on
    // this layout for their indexes: G1 is item 4 of page 0.
    void SetUp() override {
        GridStateTest::SetUp();
        open(tree({{"A", "B", "C", "D", "G1[X,Y]"}, {"E", "F"}}));
    }
    // The pages hold a plain pointer to the state, so they are destroyed before the base class
    // cleans up.
    void TearDown() override {
        pages.clear();
        GridStateTest::TearDown();
    }

    // Shows one root page at a fixed size, so that item frames are laid out before a test asks for
    // points in them. The fixture owns the view; the reference stays good even when more pages are
    // added, since the vector stores pointers.
    PageView& showPage(qsizetype index) {
        PageView::Inputs in;
        in.page = root()->pages[std::size_t(index)];
        in.apps = in.page->items;
        in.appState = state.get();
        in.onAppTap = [](const ItemPtr&) {};
        auto page = std::make_unique<PageView>(std::move(in));
        page->resize(1440, 900);
        page->show();
        pages.push_back(std::move(page));
        return *pages.back();
    }
    // The cast is unchecked and the callers use the result at once, so the index must be one that
    // has a cell on the shown page.
    static SimpleCollectionViewItem* cell(const PageView& page, qsizetype index) {
        return static_cast<SimpleCollectionViewItem*>(page.collectionView()->cellForItem(index));
    }
    // Points of the page's collection view: the middle of an item, the gap
    // before it (its left edge), after the last item.
    static QPointF onItem(const PageView& page, qsizetype index) {
        return cell(page, index)->frame().center();
    }
    // Lies inside the cell, five hundredths of its width from the left edge: a cell from 200 to
    // 300 gives 205. The layout reads that strip as the gap before the item, not as the item.
    static QPointF gapBefore(const PageView& page, qsizetype index) {
        const QRectF frame = cell(page, index)->frame();
        return QPointF(frame.left() + 0.05 * frame.width(), frame.center().y());
    }
    // The mirror of gapBefore: a cell from 200 to 300 gives 295, which the layout names as the gap
    // before the next item.
    static QPointF gapAfter(const PageView& page, qsizetype index) {
        const QRectF frame = cell(page, index)->frame();
        return QPointF(frame.right() - 0.05 * frame.width(), frame.center().y());
    }
    // Reads the flag on the cells themselves, not the index the highlight manager keeps. The two
    // can differ, as when the pointer is in a gap.
    static std::vector<qsizetype> marked(const PageView& page) {
        std::vector<qsizetype> out;
        for (CollectionViewCell* c : page.collectionView()->visibleCells()) {
            if (static_cast<SimpleCollectionViewItem*>(c)->isDragTarget) {
                out.push_back(c->index());
            }
        }
        return out;
    }

    // Builds the text a dragged cell would carry, with the database id looked up by title. The
    // index must be the item's place on the source page at that moment, so take the payload before
    // the tree changes.
    QString single(const QString& title, qint64 sourceIndex, qsizetype sourcePage) const {
        return DragDataWriter::singlePayload(
            {id(title), sourceIndex, root()->pages[std::size_t(sourcePage)]->id});
    }

    // A drag entering and moving over the page; answers whether it was accepted.
    static bool hover(PageView& page, const QString& text, QPointF at) {
        QMimeData data;
        data.setText(text);
        // The events go straight to the collection view, enter before move as in a real drag, so
        // no drag session or pointer is needed.
        QDragEnterEvent enter(at.toPoint(), Qt::MoveAction | Qt::LinkAction, &data, Qt::LeftButton,
                              Qt::NoModifier);
        QCoreApplication::sendEvent(page.collectionView(), &enter);
        QDragMoveEvent move(at.toPoint(), Qt::MoveAction | Qt::LinkAction, &data, Qt::LeftButton,
                            Qt::NoModifier);
        QCoreApplication::sendEvent(page.collectionView(), &move);
        // Entering and moving at the same point must be judged alike; the single answer returned
        // below depends on it.
        EXPECT_EQ(enter.isAccepted(), move.isAccepted());
        return move.isAccepted();
    }
    static bool drop(PageView& page, const QString& text, QPointF at) {
        QMimeData data;
        data.setText(text);
        return drop(page, data, at);
    }
    // Sends the drop alone, with no enter or move before it. A test can therefore drop something
    // other than what it hovered with, and the drop has to be judged by itself.
    static bool drop(PageView& page, const QMimeData& data, QPointF at) {
        QDropEvent event(at.toPoint(), Qt::MoveAction | Qt::LinkAction, &data, Qt::LeftButton,
                         Qt::NoModifier);
        QCoreApplication::sendEvent(page.collectionView(), &event);
        return event.isAccepted();
    }

    // The saved layout before and after the 10 ms save.
    void expectSavedAfterTenMilliseconds(const QString& before, const QString& after) {
        EXPECT_EQ(layout(savedTree()), before);
        // The clock is moved by hand: at 9.9 ms the old layout must still be stored, and 0.2 ms
        // later, at 10.1 ms, the new one.
        time.advance(0.0099);
        EXPECT_EQ(layout(savedTree()), before);
        time.advance(0.0002);
        EXPECT_EQ(layout(savedTree()), after);
    }

    GridSettingsScope settings;
    // Owns every page made by showPage until TearDown, so the references given to tests last for
    // the whole test.
    std::vector<std::unique_ptr<PageView>> pages;
};

TEST_F(PageViewDragDrop, TheLayoutNamesItemsAndGapsAtThePointsTheTestsUse) {
    PageView& page = showPage(0);
    auto& c = page.coordinator();
    using P = std::pair<qsizetype, DropOperation>;
    // The same item is named in two ways depending on where the point lies in it. The strip after
    // item 1 is reported as before item 2, so a gap has one name from either side; a point outside
    // the page has no position.
    EXPECT_EQ(c.dropPosition(onItem(page, 1)), P(1, DropOperation::on));
    EXPECT_EQ(c.dropPosition(gapBefore(page, 1)), P(1, DropOperation::before));
    EXPECT_EQ(c.dropPosition(gapAfter(page, 1)), P(2, DropOperation::before));
    EXPECT_EQ(c.dropPosition(QPointF(-5, -5)), std::nullopt);
}

TEST_F(PageViewDragDrop, DroppingAnApplicationOntoAnotherMakesAGroupThatIsSaved) {
    PageView& page = showPage(0);
    const QString payload = single("A", 0, 0);
    ASSERT_TRUE(hover(page, payload, onItem(page, 2)));
    // Before the drop the mark lies on C, the item that would take the dragged one in.
    EXPECT_EQ(marked(page), std::vector<qsizetype>{2});

    ASSERT_TRUE(drop(page, payload, onItem(page, 2)));
    // The dragged cell left the page at once.
    ASSERT_EQ(page.coordinator().apps().size(), 4u);
    // B has moved up to the first place, so it is A that left and not the last cell.
    EXPECT_EQ(page.coordinator().apps()[0]->title, "B");
    // The tree: a new group in C's place holding C then A, stored with fresh ids.
    const PagePtr page0 = root()->pages[0];
    ASSERT_EQ(page0->items.size(), 4u);
    // C was item 2; taking A out from in front of it moves its place to 1, and the group stands
    // there.
    const ItemPtr made = page0->items[1];
    ASSERT_EQ(made->kind(), NodeKind::group);
    EXPECT_EQ(pageText(std::static_pointer_cast<LaunchpadGroup>(made)->pages[0]), "C A");
    // The notice is posted with the drop itself, while the stored layout below is still the old
    // one.
    EXPECT_TRUE(postedNames().contains("DragDropComplete"));

    const QString before = "A B C D G1(X Y) | E F";
    EXPECT_EQ(layout(savedTree()), before);
    time.advance(0.0099);
    EXPECT_EQ(layout(savedTree()), before);
    time.advance(0.0002);
    // Read from the store again, so what follows checks the saved group and not the one in memory.
    const RootPtr saved = savedTree();
    ASSERT_EQ(saved->pages[0]->items.size(), 4u);
    ASSERT_EQ(saved->pages[0]->items[1]->kind(), NodeKind::group);
    EXPECT_EQ(saved->pages[0]->items[1]->type, 2);
    EXPECT_EQ(pageText(std::static_pointer_cast<LaunchpadGroup>(saved->pages[0]->items[1])->pages[0]), "C A");
}

TEST_F(PageViewDragDrop, TheMarkGoesThreeTenthsOfASecondAfterASingleItemDrop) {
    PageView& page = showPage(0);
    const QString payload = single("B", 1, 0);
    ASSERT_TRUE(hover(page, payload, onItem(page, 3)));
    ASSERT_EQ(marked(page), std::vector<qsizetype>{3});
    // Onto itself: refused at the drop, the mark stays until the clearing.
    ASSERT_TRUE(hover(page, payload, onItem(page, 3)));
    // The payload is now D over D, while the mark came from hovering with B. Refusal does not take
    // the mark off; only the delayed clearing does.
    ASSERT_FALSE(drop(page, single("D", 3, 0), onItem(page, 3)));
    EXPECT_EQ(marked(page), std::vector<qsizetype>{3});
    // Brackets the delay of 0.3 s, counted from the drop: at 0.29 the mark is there, at 0.31 it is
    // gone.
    time.advance(0.29);
    EXPECT_EQ(marked(page), std::vector<qsizetype>{3});
    time.advance(0.02);
    EXPECT_TRUE(marked(page).empty());
    // The manager's index has to be cleared along with the look, or it would still name item 3 as
    // current.
    EXPECT_EQ(page.coordinator().dragDropHandler().highlightManager.currentHighlightedIndex, std::nullopt);
}

TEST_F(PageViewDragDrop, MovingOnIntoAGapTakesTheMarkOff) {
    PageView& page = showPage(0);
    const QString payload = single("A", 0, 0);
    ASSERT_TRUE(hover(page, payload, onItem(page, 2)));
    EXPECT_EQ(marked(page), std::vector<qsizetype>{2});
    // The gap before item 3 still counts as accepted, but as a place to insert, so the look of a
    // grouping target has to go.
    ASSERT_TRUE(hover(page, payload, gapBefore(page, 3)));
    EXPECT_TRUE(marked(page).empty()); // the item before the gap is current, without the look
    EXPECT_EQ(page.coordinator().dragDropHandler().highlightManager.currentHighlightedIndex, 2);
    // Hovering over itself is accepted, although a drop there would be refused. No item is current
    // then, unlike in the gap.
    ASSERT_TRUE(hover(page, payload, onItem(page, 0))); // over itself
    EXPECT_TRUE(marked(page).empty());
    EXPECT_EQ(page.coordinator().dragDropHandler().highlightManager.currentHighlightedIndex, std::nullopt);
}

TEST_F(PageViewDragDrop, TheEndOfADragThatStartedOnThePageClearsTheMark) {
    PageView& page = showPage(0);
    ASSERT_TRUE(hover(page, single("E", 0, 1), onItem(page, 1)));
    ASSERT_EQ(marked(page), std::vector<qsizetype>{1});
    // No drop was sent and the clock has not moved, so the mark must go at once here and not after
    // the delay that follows a drop.
    page.coordinator().draggingEnded(*page.collectionView(), Qt::IgnoreAction);
    EXPECT_TRUE(marked(page).empty());
}

TEST_F(PageViewDragDrop, DroppingInAGapReordersThePageAndSaves) {
    PageView& page = showPage(0);
    const QString payload = single("A", 0, 0);
    // The target index counts A as still in its place. Once A is taken out, the gap before item 3
    // becomes place 2, which puts A between C and D and not after D.
    ASSERT_TRUE(hover(page, payload, gapBefore(page, 3)));
    ASSERT_TRUE(drop(page, payload, gapBefore(page, 3)));
    QStringList shown;
    for (const ItemPtr& item : page.coordinator().apps()) {
        shown << item->title;
    }
    EXPECT_EQ(shown.join(' '), "B C A D G1");
    EXPECT_EQ(pageText(root()->pages[0]), "B C A D G1(X Y)");
    // One reordering is counted once, though it shows in both the page's list and the tree.
    EXPECT_EQ(eventNames(), QStringList{"mosaromac_item_reordered"});
    expectSavedAfterTenMilliseconds("A B C D G1(X Y) | E F", "B C A D G1(X Y) | E F");
}

TEST_F(PageViewDragDrop, AnItemFromAnotherPageDroppedInAGapMovesHere) {
    PageView& page = showPage(0);
    const QString payload = single("E", 0, 1);
    // Nothing is taken out of this page, so the index needs no shift: E lands at place 1 and B
    // moves to 2. The source page must lose E in the same save.
    ASSERT_TRUE(hover(page, payload, gapBefore(page, 1)));
    ASSERT_TRUE(drop(page, payload, gapBefore(page, 1)));
    expectSavedAfterTenMilliseconds("A B C D G1(X Y) | E F", "A E B C D G1(X Y) | F");
}

TEST_F(PageViewDragDrop, AnItemFromAnotherPageDroppedOntoAnApplicationMakesAGroup) {
    PageView& page = showPage(1);
    const QString payload = single("B", 1, 0);
    ASSERT_TRUE(hover(page, payload, onItem(page, 1)));
    ASSERT_TRUE(drop(page, payload, onItem(page, 1)));
    // Past the 10 ms of the save, so the tree read next is the new one.
    time.advance(0.02);
    const RootPtr saved = savedTree();
    EXPECT_EQ(pageText(saved->pages[0]), "A C D G1(X Y)");
    ASSERT_EQ(saved->pages[1]->items.size(), 2u);
    // The group keeps F's place at 1, because B came from the other page and left no hole in front
    // of it. F, the target, comes first in the group and B second.
    ASSERT_EQ(saved->pages[1]->items[1]->kind(), NodeKind::group);
    EXPECT_EQ(pageText(std::static_pointer_cast<LaunchpadGroup>(saved->pages[1]->items[1])->pages[0]), "F B");
}

TEST_F(PageViewDragDrop, ASelectionDroppedInAGapMovesTogether) {
    // Set before the page is made, so the page is built in edit mode.
    state->setIsEditMode(true);
    PageView& page = showPage(0);
    const QString payload = DragDataWriter::multiPayload(
        {{id("A"), 0, root()->pages[0]->id}, {id("B"), 1, root()->pages[0]->id}});
    // The gap after D is the gap before item 4. Both dragged items lie in front of it, so the
    // place becomes 4 - 2 = 2, and A and B go in there in their old order.
    ASSERT_TRUE(hover(page, payload, gapAfter(page, 3)));
    ASSERT_TRUE(drop(page, payload, gapAfter(page, 3)));
    EXPECT_EQ(pageText(root()->pages[0]), "C D A B G1(X Y)");
    time.advance(0.02);
    EXPECT_EQ(layout(savedTree()), "C D A B G1(X Y) | E F");
}

// Drops that are refused leave the tree, the page and the saved layout alone.
struct RefusedDrop {
    const char* name;
    bool acceptedWhileHovering; // what validation answered
    // A function and not a finished text, because the ids exist only once the fixture has opened
    // its tree.
    std::function<QString(const PageViewDragDrop&)> payload;
    // Worked out late as well: the point depends on the cells of a page that is already laid out.
    std::function<QPointF(const PageView&)> at;
};

// The parameter is an index into refusedDrops(). The helpers of the base fixture are protected, so
// this class passes them on publicly for the case functions, which are not members.
class RefusedDrops : public PageViewDragDrop, public ::testing::WithParamInterface<int> {
public:
    // Cases get at the fixture's helpers through these.
    QString singleOf(const QString& title, qint64 index, qsizetype page) const {
        return single(title, index, page);
    }
    static QPointF itemCentre(const PageView& page, qsizetype index) { return onItem(page, index); }
    static QPointF gapAt(const PageView& page, qsizetype index) { return gapBefore(page, index); }
};

std::vector<RefusedDrop> refusedDrops() {
    using F = const PageViewDragDrop&;
    // The cast holds because the functions are only called from a RefusedDrops test, which passes
    // itself.
    auto self = [](F f) -> const RefusedDrops& { return static_cast<const RefusedDrops&>(f); };
    // The first three carry a real item: validation accepts the hover, and only the drop finds
    // that nothing may change. The last two are not item payloads and are turned down while still
    // hovering.
    return {
        {"onto itself", true, [=](F f) { return self(f).singleOf("B", 1, 0); },
         [](const PageView& p) { return RefusedDrops::itemCentre(p, 1); }},
        {"into the gap before itself", true, [=](F f) { return self(f).singleOf("B", 1, 0); },
         [](const PageView& p) { return RefusedDrops::gapAt(p, 1); }},
        {"a group onto an application", true, [=](F f) { return self(f).singleOf("G1", 4, 0); },
         [](const PageView& p) { return RefusedDrops::itemCentre(p, 0); }},
        {"text that is no item", false, [](F) { return QStringLiteral("hello"); },
         [](const PageView& p) { return RefusedDrops::itemCentre(p, 0); }},
        {"a page-reorder drag", false, [](F) { return QStringLiteral("mosaro-page-reorder:1"); },
         [](const PageView& p) { return RefusedDrops::gapAt(p, 0); }},
    };
}

TEST_P(RefusedDrops, ChangeNothing) {
    const RefusedDrop c = refusedDrops()[std::size_t(GetParam())];
    SCOPED_TRACE(c.name);
    PageView& page = showPage(0);
    const QString payload = c.payload(*this);
    // Some cases are accepted here and refused on the next line, so an accepted hover is no
    // promise that the drop will work.
    EXPECT_EQ(hover(page, payload, c.at(page)), c.acceptedWhileHovering);
    EXPECT_FALSE(drop(page, payload, c.at(page)));
    EXPECT_EQ(page.coordinator().apps().size(), 5u);
    EXPECT_EQ(pageText(root()->pages[0]), "A B C D G1(X Y)");
    // A full second is a hundred times the save delay, so a save that was wrongly scheduled would
    // show in the stored layout.
    time.advance(1.0);
    EXPECT_EQ(layout(savedTree()), "A B C D G1(X Y) | E F");
    EXPECT_FALSE(postedNames().contains("DragDropComplete"));
    EXPECT_TRUE(eventNames().isEmpty());
}

// The end of the range is not included, so this runs cases 0 to 4. It has to grow with the list: a
// case beyond it would never run, and a larger end would read past the list.
INSTANTIATE_TEST_SUITE_P(Cases, RefusedDrops, ::testing::Range(0, 5));

TEST_F(PageViewDragDrop, NoGroupingInsideAnOpenGroupsPage) {
    const auto group = std::static_pointer_cast<LaunchpadGroup>(item("G1"));
    PageView::Inputs in;
    in.page = group->pages[0];
    in.apps = in.page->items;
    in.appState = state.get();
    // This flag makes the page behave as the inside of a group. The state is not told of an open
    // group, so the refusal below comes with the flag alone.
    in.isGroupView = true;
    PageView page(std::move(in));
    page.resize(1440, 900);
    page.show();
    const QString payload = DragDataWriter::singlePayload({id("X"), 0, group->pages[0]->id});
    // X over Y is accepted as a hover, like the other item drags, but it leaves no mark and the
    // drop is refused, since a group cannot hold a group.
    EXPECT_TRUE(hover(page, payload, onItem(page, 1)));
    EXPECT_TRUE(marked(page).empty()); // never marked on a group page
    EXPECT_FALSE(drop(page, payload, onItem(page, 1)));
    time.advance(1.0);
    EXPECT_EQ(layout(savedTree()), "A B C D G1(X Y) | E F");
}

TEST_F(PageViewDragDrop, DataWithoutTextIsRefusedAndTakesTheMarkOff) {
    PageView& page = showPage(0);
    ASSERT_TRUE(hover(page, single("E", 0, 1), onItem(page, 1)));
    QMimeData files;
    files.setUrls({QUrl::fromLocalFile("/Applications/Some.app")});
    // A move without a new enter, as if the drag already over the page now carried a file. The
    // mark set by E must not stay behind.
    QDragMoveEvent move(onItem(page, 1).toPoint(), Qt::MoveAction, &files, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(page.collectionView(), &move);
    EXPECT_FALSE(move.isAccepted());
    EXPECT_TRUE(marked(page).empty());
    EXPECT_FALSE(drop(page, files, onItem(page, 1)));
}

TEST_F(PageViewDragDrop, WithoutAnActionManagerADropChangesOnlyThePage) {
    // Taken away before the page is made, so the page never works with a manager.
    state->actionManager = nullptr;
    PageView& page = showPage(0);
    const QString payload = single("A", 0, 0);
    ASSERT_TRUE(hover(page, payload, gapBefore(page, 3)));
    EXPECT_TRUE(drop(page, payload, gapBefore(page, 3)));
    // The page's own list is reordered and the drop counts as accepted, with A at place 2 as in
    // the normal reorder. The tree and the store change only through the manager, so both keep the
    // old order.
    EXPECT_EQ(page.coordinator().apps()[2]->title, "A");
    EXPECT_EQ(pageText(root()->pages[0]), "A B C D G1(X Y)");
    time.advance(1.0);
    EXPECT_EQ(layout(savedTree()), "A B C D G1(X Y) | E F");
}

// ---------------------------------------------------------------- the source

class PageViewDragSource : public PageViewDragDrop {
protected:
    static QJsonObject json(const QMimeData& data) {
        // Text that is not a JSON object gives an empty object, so a wrong payload fails on its
        // values and does not crash.
        return QJsonDocument::fromJson(data.text().toUtf8()).object();
    }
    // Presses on the item's cell and moves the pointer by (dx, dy).
    static void pressAndMove(PageView& page, qsizetype index, QPoint by) {
        const QPoint start = onItem(page, index).toPoint();
        QTest::mousePress(page.collectionView(), Qt::LeftButton, Qt::NoModifier, start);
        // A move event names no button of its own; the held left button is given in the set of
        // pressed buttons, which is where Qt reports it. No release follows, so the press is still
        // open when the move arrives.
        QMouseEvent move(QEvent::MouseMove, QPointF(start + by),
                         page.collectionView()->mapToGlobal(start + by), Qt::NoButton, Qt::LeftButton,
                         Qt::NoModifier);
        QCoreApplication::sendEvent(page.collectionView(), &move);
    }
};

TEST_F(PageViewDragSource, ACellHandsItsItemToTheDrag) {
    PageView& page = showPage(0);
    // The caller owns the returned data, hence the unique_ptr.
    std::unique_ptr<QMimeData> data(page.coordinator().pasteboardWriter(*page.collectionView(), 2));
    ASSERT_TRUE(data);
    const QJsonObject payload = json(*data);
    // The payload names the item by id and its source by index and page id, the same three values
    // the drop tests build by hand.
    EXPECT_EQ(payload.value("id").toInteger(), id("C"));
    EXPECT_EQ(payload.value("sourceIndex").toInteger(), 2);
    EXPECT_EQ(payload.value("sourcePageId").toInteger(), root()->pages[0]->id);
    // An application also offers its bundle as a file, resolved when asked.
    EXPECT_TRUE(data->formats().contains("text/uri-list"));
    EXPECT_TRUE(static_cast<DragMimeData&>(*data).hasFileURLProvider());
    // A group offers no file.
    std::unique_ptr<QMimeData> group(page.coordinator().pasteboardWriter(*page.collectionView(), 4));
    ASSERT_TRUE(group);
    // G1 is item 4. Without the file format, a group dragged elsewhere cannot be taken for an
    // application bundle.
    EXPECT_FALSE(group->formats().contains("text/uri-list"));
}

TEST_F(PageViewDragSource, ASelectionTravelsAsOnePayloadInPageOrder) {
    state->setIsEditMode(true);
    // Chosen in the order D, B on purpose, so that the check for B before D proves the payload
    // follows the page and not the order of selecting.
    state->setSelectedItemIds({id("D"), id("B")});
    PageView& page = showPage(0);
    ASSERT_EQ(page.collectionView()->selectionIndexes(), (std::set<qsizetype>{1, 3}));
    // The drag is asked for at cell 3 only, but that cell belongs to the selection, so B travels
    // too.
    std::unique_ptr<QMimeData> data(page.coordinator().pasteboardWriter(*page.collectionView(), 3));
    ASSERT_TRUE(data);
    const QJsonObject payload = json(*data);
    EXPECT_TRUE(payload.value("isMultiDrag").toBool());
    const auto entries = DragDataParser().parseMultiDrag(data->text());
    ASSERT_TRUE(entries);
    ASSERT_EQ(entries->size(), 2u);
    EXPECT_EQ((*entries)[0].id, id("B"));
    EXPECT_EQ((*entries)[1].id, id("D"));
    // An unselected cell is dragged on its own.
    std::unique_ptr<QMimeData> lone(page.coordinator().pasteboardWriter(*page.collectionView(), 0));
    ASSERT_TRUE(lone);
    // B and D are still selected, but A is not among them, so the payload names A alone.
    EXPECT_EQ(DragDataParser().parse(lone->text())->id, id("A"));
}

TEST_F(PageViewDragSource, NothingIsDraggedWhileASearchIsShownButMarksAreCleared) {
    PageView& page = showPage(0);
    ASSERT_TRUE(hover(page, single("E", 0, 1), onItem(page, 1)));
    ASSERT_EQ(marked(page), std::vector<qsizetype>{1});
    PageView::Inputs in = page.inputs();
    // The page is given a copy of its own inputs with only the search changed, as an ordinary
    // update would do.
    in.searchText = "b";
    page.updateView(std::move(in));
    // Set by hand after the update, so that the clearing seen below is the work of the writer call
    // and not of updateView. The writer has to clear marks even though it returns no data.
    cell(page, 1)->isDragTarget = true;
    EXPECT_EQ(page.coordinator().pasteboardWriter(*page.collectionView(), 1), nullptr);
    EXPECT_FALSE(cell(page, 1)->isDragTarget);
}

TEST_F(PageViewDragSource, APressMovedPastTheDragDistanceStartsADragOfThatItem) {
    PageView& page = showPage(0);
    std::vector<QString> texts;
    Qt::DropAction answer = Qt::MoveAction;
    // Takes the place of a real drag session, which would wait for the user. It records the data
    // and returns the drop action at once.
    page.collectionView()->dragRunner = [&](std::unique_ptr<QMimeData> data, const QPixmap& image, QPoint) {
        texts.push_back(data->text());
        EXPECT_FALSE(image.isNull());
        return answer;
    };
    // The move is 5 in Manhattan length, below Qt's default drag distance of 10.
    pressAndMove(page, 1, QPoint(3, 2)); // not far enough
    EXPECT_TRUE(texts.empty());
    // Built from the application's setting, so it passes the limit wherever that differs. The
    // pressAndMove call presses anew, so the short move before it does not count towards this one.
    pressAndMove(page, 1, QPoint(QApplication::startDragDistance() + 1, 0));
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(DragDataParser().parse(texts[0])->id, id("B"));
    // The session ends when the runner returns, so a later drag is not blocked.
    EXPECT_FALSE(page.collectionView()->isDragSessionRunning());
    // One drag per press.
    QMouseEvent again(QEvent::MouseMove, onItem(page, 1) + QPointF(40, 0), QPointF(), Qt::NoButton,
                      Qt::LeftButton, Qt::NoModifier);
    // The button is still held and the pointer is well away, yet the press has already been used
    // for its drag.
    QCoreApplication::sendEvent(page.collectionView(), &again);
    EXPECT_EQ(texts.size(), 1u);
    // The page did not swipe.
    EXPECT_DOUBLE_EQ(page.collectionView()->contentOffsetTarget(), 0);
}

TEST_F(PageViewDragSource, TheDragImageIsTheIconAndTitleOnATransparentGround) {
    // B with an icon that is opaque in the middle and clear in its margin,
    // selected in edit mode: the page draws a plate behind it.
    auto b = std::static_pointer_cast<MosaroAppNode>(root()->pages[0]->items[1]);
    // Guards the index used above: the icon must go to the same item that is selected and dragged
    // below.
    ASSERT_EQ(b->title, QStringLiteral("B"));
    // Put in the cache before the page is made, so the cell shows this icon from the start and the
    // alpha values below are known.
    b->iconCache = letterIcon(Qt::red, 'B');
    state->setIsEditMode(true);
    state->setSelectedItemIds({id("B")});
    PageView& page = showPage(0);
    SimpleCollectionViewItem* item = cell(page, 1);
    // Without a visible plate the checks for clear pixels beside the icon would pass for no
    // reason.
    ASSERT_TRUE(item->highlightLook().visible);
    ASSERT_FALSE(item->shownIcon().isNull());

    QPixmap dragged;
    page.collectionView()->dragRunner = [&](std::unique_ptr<QMimeData>, const QPixmap& image, QPoint) {
        dragged = image;
        return Qt::IgnoreAction;
    };
    pressAndMove(page, 1, QPoint(QApplication::startDragDistance() + 1, 0));
    ASSERT_FALSE(dragged.isNull());

    const QRectF icon = item->iconFrame();
    const qreal side = std::min(icon.width(), icon.height());
    // The image handed to the drag and the one asked for directly go through the same checks, so
    // the two cannot drift apart.
    for (const QPixmap& pixmap : {dragged, page.collectionView()->dragImage(1)}) {
        const QImage image = pixmap.toImage().convertToFormat(QImage::Format_ARGB32);
        ASSERT_TRUE(image.hasAlphaChannel());
        // The image is as large as the cell, which is what lets points of the icon frame be used
        // as points in the image.
        EXPECT_EQ(pixmap.deviceIndependentSize(), item->frame().size());
        const qreal ratio = pixmap.devicePixelRatio();
        const auto alphaAt = [&](QPointF point) {
            // Points are in logical units and pixels are not: at a ratio of 2 the point (50, 20)
            // reads pixel (100, 40). The clamp keeps points at the edge inside the image.
            return qAlpha(image.pixel(std::clamp(int(point.x() * ratio), 0, image.width() - 1),
                                      std::clamp(int(point.y() * ratio), 0, image.height() - 1)));
        };
        const QSizeF size = pixmap.deviceIndependentSize();
        // The corners of the image are clear.
        for (const QPointF corner :
             {QPointF(0, 0), QPointF(size.width() - 1, 0), QPointF(0, size.height() - 1),
              QPointF(size.width() - 1, size.height() - 1)}) {
            EXPECT_EQ(alphaAt(corner), 0) << corner.x() << "," << corner.y();
        }
        // The icon's middle is opaque, not faded.
        EXPECT_EQ(alphaAt(icon.center()), 255);
        // Halfway from the middle to the icon's edge on both axes: for a side of 80 that is 20 to
        // the right and 20 down. One opaque pixel in the centre would not be enough.
        EXPECT_EQ(alphaAt(icon.center() + QPointF(side / 4, side / 4)), 255);
        // Beside the icon, where the plate lies on the page, nothing is drawn.
        EXPECT_EQ(alphaAt(QPointF(1, icon.center().y())), 0);
        // Level with the icon's middle but near the cell's edge, so a plate drawn into the image
        // would show up here.
        EXPECT_EQ(alphaAt(QPointF(size.width() - 2, icon.center().y())), 0);
    }
    // The cell on the page still has its plate and its own scale.
    EXPECT_TRUE(item->highlightLook().visible);
}

TEST_F(PageViewDragSource, PressingASelectedItemKeepsTheSelectionForTheDrag) {
    state->setIsEditMode(true);
    state->setSelectedItemIds({id("A"), id("C")});
    PageView& page = showPage(0);
    std::vector<QString> texts;
    page.collectionView()->dragRunner = [&](std::unique_ptr<QMimeData> data, const QPixmap&, QPoint) {
        texts.push_back(data->text());
        return Qt::IgnoreAction;
    };
    // The press lands on C, which is selected along with A. If the press already reduced the
    // selection to C, the payload would hold one item only.
    pressAndMove(page, 2, QPoint(0, QApplication::startDragDistance() + 2));
    ASSERT_EQ(texts.size(), 1u);
    const auto entries = DragDataParser().parseMultiDrag(texts[0]);
    ASSERT_TRUE(entries);
    ASSERT_EQ(entries->size(), 2u);
    // Both items are in the payload, in page order, though the pointer took hold of the second.
    EXPECT_EQ((*entries)[0].id, id("A"));
    EXPECT_EQ((*entries)[1].id, id("C"));
    // A plain click on a selected item still selects it alone.
    const QPoint at = onItem(page, 2).toPoint();
    // A press and release without a move, so there is no drag to keep the selection for, and C is
    // left alone in it.
    QTest::mouseClick(page.collectionView(), Qt::LeftButton, Qt::NoModifier, at);
    EXPECT_EQ(page.collectionView()->selectionIndexes(), (std::set<qsizetype>{2}));
    // The state has to follow the collection view, as it is the state that other parts read the
    // selection from.
    EXPECT_EQ(state->selectedItemIds(), QList<qint64>{id("C")});
}

TEST_F(PageViewDragSource, AFinishedDragTakesTheMarksOffItsPage) {
    PageView& page = showPage(0);
    page.collectionView()->dragRunner = [&](std::unique_ptr<QMimeData> data, const QPixmap&, QPoint) {
        // While the drag runs it passes over its own page.
        EXPECT_TRUE(hover(page, data->text(), onItem(page, 3)));
        EXPECT_EQ(marked(page), std::vector<qsizetype>{3});
        return Qt::IgnoreAction;
    };
    // A moved down by 30, beyond Qt's default drag distance. The whole drag, runner included, is
    // over when this call returns.
    pressAndMove(page, 0, QPoint(0, 30));
    // No drop was sent and the clock has not moved, so it is the end of the drag that clears the
    // mark, even for an ignored one.
    EXPECT_TRUE(marked(page).empty());
}

} // namespace
