// The general collection view: cells reused by identifier, hit-testing
// through the layout, the selection set and mouse delivery.

#include "views/grid/CollectionView.h"

#include <QAccessible>
#include <QMimeData>
#include <QMouseEvent>
#include <QTest>

#include <gtest/gtest.h>

using namespace mosaro;

namespace {

// Squares of 100 with 20 between them, four to a row.
class SquaresLayout : public CollectionViewLayout {
public:
    // Item i goes to column i % 4 and row i / 4, in steps of 120 (100 wide plus the gap of 20):
    // item 5 gets column 1, row 1 and starts at (140, 140). The frames are rebuilt from nothing,
    // so a shorter list leaves no old ones to be hit.
    void prepare(QSizeF bounds, qsizetype count) override {
        prepared = bounds;
        frames.clear();
        for (qsizetype i = 0; i < count; ++i) {
            frames.emplace_back(20 + (i % 4) * 120, 20 + (i / 4) * 120, 100, 100);
        }
        ++preparations;
    }
    bool shouldInvalidateForBoundsChange(QSizeF size) const override { return size != prepared; }
    // The range is tested before the cast to std::size_t, since a negative index would otherwise
    // wrap to a huge one.
    std::optional<QRectF> frameForItem(qsizetype i) const override {
        return i >= 0 && i < qsizetype(frames.size()) ? std::optional<QRectF>(frames[std::size_t(i)])
                                                      : std::nullopt;
    }
    // The scan gives the indexes in ascending order. QRectF::intersects needs a real overlap, so
    // touching an edge is not enough.
    std::vector<qsizetype> itemsInRect(const QRectF& rect) const override {
        std::vector<qsizetype> out;
        for (qsizetype i = 0; i < qsizetype(frames.size()); ++i) {
            if (frames[std::size_t(i)].intersects(rect)) {
                out.push_back(i);
            }
        }
        return out;
    }
    QSizeF prepared;
    std::vector<QRectF> frames;
    int preparations = 0;
};

// Counts the view's calls instead of drawing. The counters belong to the cell object and run on
// when it is reused for another item.
class LabelCell : public CollectionViewCell {
public:
    LabelCell() : CollectionViewCell(QStringLiteral("Label")) {}
    void paint(QPainter&) override { ++paints; }
    void prepareForReuse() override { ++reuses; }
    void mouseEntered() override { ++entered; }
    void mouseExited() override { ++exited; }
    QString accessibleName() const override { return text; }
    QString accessibleIdentifier() const override { return QStringLiteral("cell_") + text; }
    QString text;
    int paints = 0;
    int reuses = 0;
    int entered = 0;
    int exited = 0;
};

class Source : public CollectionViewDataSource {
public:
    qsizetype numberOfItems(CollectionView&) override { return qsizetype(texts.size()); }
    // The cast holds because the fixture registers LabelCell under this identifier. The text is
    // set on each call, since a reused cell still carries that of its former item.
    CollectionViewCell* cellForItem(CollectionView& view, qsizetype index) override {
        auto* cell = static_cast<LabelCell*>(view.dequeueReusableCell(QStringLiteral("Label"), index));
        cell->text = texts[std::size_t(index)];
        return cell;
    }
    void didSelectItems(CollectionView&, const QList<qsizetype>& indexes) override { selected << indexes; }
    void didDeselectItems(CollectionView&, const QList<qsizetype>& indexes) override {
        deselected << indexes;
    }
    // An invalid QVariant marks an item without an identity, which gives the view nothing to
    // follow through a reload.
    QVariant itemIdentifier(CollectionView&, qsizetype index) override {
        return identified ? QVariant(texts[std::size_t(index)]) : QVariant();
    }
    QMimeData* pasteboardWriter(CollectionView&, qsizetype index) override {
        auto* data = new QMimeData;
        data->setText(texts[std::size_t(index)]);
        return data;
    }
    std::vector<QString> texts;
    bool identified = true; // items tell themselves apart by their text
    QList<qsizetype> selected;
    QList<qsizetype> deselected;
};

class CollectionViewTest : public ::testing::Test {
protected:
    // The raw layout pointer is taken before the move, as the view owns the layout afterwards. The
    // texts come after the data source is set, so the closing reloadData is what brings the six
    // items in. At 500 by 400 they are all in view: the fourth column ends at 480, the second row
    // at 240.
    void SetUp() override {
        auto squares = std::make_unique<SquaresLayout>();
        layout = squares.get();
        view.setCollectionViewLayout(std::move(squares));
        view.registerCell(QStringLiteral("Label"), [] { return std::make_unique<LabelCell>(); });
        view.setDataSource(&source);
        view.resize(500, 400);
        source.texts = {"a", "b", "c", "d", "e", "f"};
        view.reloadData();
    }
    // Reads the frames of the latest prepare, so it has to be called after the reload it is meant
    // for. Item 1 gives (190, 70).
    QPoint centre(qsizetype i) const { return layout->frames[std::size_t(i)].center().toPoint(); }

    CollectionView view;
    SquaresLayout* layout = nullptr;
    Source source;
};

} // namespace

TEST_F(CollectionViewTest, CellsAreReusedByIdentifier) {
    EXPECT_EQ(view.numberOfItems(), 6);
    EXPECT_EQ(view.visibleCells().size(), 6u);
    EXPECT_EQ(view.cellCount(), 6u);
    auto* c = static_cast<LabelCell*>(view.cellForItem(2));
    ASSERT_TRUE(c);
    EXPECT_EQ(c->text, "c");
    EXPECT_EQ(c->frame(), QRectF(260, 20, 100, 100));

    view.reloadData();
    view.reloadData();
    EXPECT_EQ(view.cellCount(), 6u); // no new cells
    // Two items need two of the six cells. The other four still count in cellCount but stand for
    // no item, so index 2 has no cell.
    source.texts = {"x", "y"};
    view.reloadData();
    EXPECT_EQ(view.visibleCells().size(), 2u);
    EXPECT_EQ(view.cellCount(), 6u);
    EXPECT_FALSE(view.cellForItem(2));
    // The first load made new cells and reused none. The three reloads in this test each reuse the
    // two cells still shown, which gives 2 * 3.
    int reuses = 0;
    for (CollectionViewCell* cell : view.visibleCells()) {
        reuses += static_cast<LabelCell*>(cell)->reuses;
    }
    EXPECT_EQ(reuses, 6); // both handed out three times
}

TEST_F(CollectionViewTest, OnlyCellsInsideTheBoundsAreLoadedAndPointsHitThroughTheFrames) {
    view.resize(250, 130); // two columns, one row
    view.reloadData();
    EXPECT_EQ(view.visibleCells().size(), 2u); // the third column starts at 260, the second row at 140
    EXPECT_TRUE(view.cellForItem(0) && view.cellForItem(1));
    EXPECT_FALSE(view.cellForItem(2));
    EXPECT_FALSE(view.cellForItem(4));
    EXPECT_EQ(view.indexAt(QPointF(25, 25)), 0);
    EXPECT_EQ(view.indexAt(QPointF(150, 50)), 1);
    EXPECT_EQ(view.indexAt(QPointF(300, 50)), 2); // hit-testing goes by the layout, loaded or not
    EXPECT_FALSE(view.indexAt(QPointF(130, 50))); // between two items
    view.setContentOffsetX(30);                   // displaced content is hit where it is drawn
    // Displaced by 30, item 0 is drawn from x = 50 to 150. So 60 hits it, while 45, which lies
    // inside its layout frame of 20 to 120, misses.
    EXPECT_EQ(view.indexAt(QPointF(60, 50)), 0);
    EXPECT_FALSE(view.indexAt(QPointF(45, 50)));
}

TEST_F(CollectionViewTest, ClicksSelectOneItemOrSeveralWithModifiers) {
    QTest::mouseClick(&view, Qt::LeftButton, Qt::NoModifier, centre(1));
    EXPECT_EQ(view.selectionIndexes(), (std::set<qsizetype>{1}));
    QTest::mouseClick(&view, Qt::LeftButton, Qt::ControlModifier, centre(3)); // single selection: replaces
    EXPECT_EQ(view.selectionIndexes(), (std::set<qsizetype>{3}));

    view.allowsMultipleSelection = true;
    QTest::mouseClick(&view, Qt::LeftButton, Qt::ControlModifier, centre(4));
    QTest::mouseClick(&view, Qt::LeftButton, Qt::ShiftModifier, centre(5));
    EXPECT_EQ(view.selectionIndexes(), (std::set<qsizetype>{3, 4, 5}));
    QTest::mouseClick(&view, Qt::LeftButton, Qt::ControlModifier, centre(4)); // toggles off
    EXPECT_EQ(view.selectionIndexes(), (std::set<qsizetype>{3, 5}));
    // The columns end at 480 and the second row at 240, so this point is in no frame, and a plain
    // click there clears the selection.
    QTest::mouseClick(&view, Qt::LeftButton, Qt::NoModifier, QPoint(490, 390)); // empty space
    EXPECT_TRUE(view.selectionIndexes().empty());
    // The order follows the steps: 1 is reported deselected when 3 replaces it, 4 when it is
    // toggled off, then 3 and 5, ascending, when the click on empty space clears the rest.
    EXPECT_EQ(source.selected, (QList<qsizetype>{1, 3, 4, 5}));
    EXPECT_EQ(source.deselected, (QList<qsizetype>{1, 4, 3, 5}));

    // Programmatic changes tell nobody.
    view.selectItems({0, 2, 99});
    view.deselectItems({2});
    EXPECT_EQ(view.selectionIndexes(), (std::set<qsizetype>{0}));
    EXPECT_EQ(source.selected.size(), 4);
    view.isSelectable = false;
    QTest::mouseClick(&view, Qt::LeftButton, Qt::NoModifier, centre(1));
    EXPECT_EQ(view.selectionIndexes(), (std::set<qsizetype>{0}));
}

// A reload while the button is down keeps the press with its item, wherever
// the item now stands: the cell that took the press shows it and a move
// drags it. A press whose item is gone, or whose items cannot be told
// apart, ends there and drags nothing, nor any item that took its place.
TEST_F(CollectionViewTest, AReloadDuringAPressKeepsThePressWithItsItem) {
    const struct {
        const char* name;
        std::vector<QString> after;
        bool identified;
        QString dragged; // empty: no drag
        qsizetype at;    // where the dragged item now stands
    } rows[] = {
        {"the same items", {"a", "b", "c", "d", "e", "f"}, true, "b", 1},
        {"the item moved on", {"x", "a", "c", "b", "e"}, true, "b", 3},
        {"the item gone", {"a", "c", "d"}, true, "", -1},
        {"items without identifiers", {"a", "b", "c"}, false, "", -1},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        source.texts = {"a", "b", "c", "d", "e", "f"};
        source.identified = row.identified;
        view.reloadData();
        // Taken before the press, so that comparing pointers later shows whether the very same
        // cell object followed the item to its new index.
        CollectionViewCell* pressed = view.cellForItem(1);
        QStringList drags;
        view.dragRunner = [&](std::unique_ptr<QMimeData> data, const QPixmap&, QPoint) {
            drags << data->text();
            return Qt::IgnoreAction;
        };
        QTest::mousePress(&view, Qt::LeftButton, Qt::NoModifier, centre(1));
        source.texts = row.after;
        view.reloadData();
        // Computed after the reload: (190, 70) plus 30 is (220, 70), still inside item 1, whose
        // frame ends at 240. In the second case the pointer is then over "a" while "b" stands at
        // 3, and in the third over "c", so dragging by position would take the wrong item.
        const QPoint to = centre(1) + QPoint(30, 0);
        // No button changes during a move, hence NoButton; LeftButton says that it is still held,
        // without which this would be a plain hover.
        QMouseEvent move(QEvent::MouseMove, QPointF(to), QPointF(view.mapToGlobal(to)), Qt::NoButton,
                         Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(&view, &move);
        QTest::mouseRelease(&view, Qt::LeftButton, Qt::NoModifier, to);
        if (row.dragged.isEmpty()) {
            EXPECT_TRUE(drags.isEmpty()) << drags.join(",").toStdString();
        } else {
            EXPECT_EQ(drags, QStringList{row.dragged});
            EXPECT_EQ(view.cellForItem(row.at), pressed) << "another cell took the press";
        }
        // The runner holds references to locals of this turn of the loop, so it must not outlive
        // it.
        view.dragRunner = nullptr;
    }
}

TEST_F(CollectionViewTest, ThePointerEntersAndLeavesCells) {
    view.show(); // pointer moves reach a widget on screen
    auto* first = static_cast<LabelCell*>(view.cellForItem(0));
    auto* second = static_cast<LabelCell*>(view.cellForItem(1));
    QTest::mouseMove(&view, centre(0));
    // A second move inside the same cell must not count as another entry.
    QTest::mouseMove(&view, centre(0) + QPoint(5, 5));
    EXPECT_EQ(first->entered, 1);
    QTest::mouseMove(&view, centre(1));
    EXPECT_EQ(first->exited, 1);
    EXPECT_EQ(second->entered, 1);
    QTest::mouseMove(&view, QPoint(490, 390));
    EXPECT_EQ(second->exited, 1);
}

TEST_F(CollectionViewTest, PaintingDrawsEveryLoadedCell) {
    // The pixels are not looked at, just the counters. They stand at 1 because the view has not
    // been shown, and so not painted, before this render.
    QImage image(view.size(), QImage::Format_ARGB32_Premultiplied);
    view.render(&image);
    for (CollectionViewCell* cell : view.visibleCells()) {
        EXPECT_EQ(static_cast<LabelCell*>(cell)->paints, 1);
    }
}

TEST_F(CollectionViewTest, CellsAreAccessibleButtonsNamedAfterTheirItems) {
    QAccessibleInterface* list = QAccessible::queryAccessibleInterface(&view);
    ASSERT_TRUE(list);
    EXPECT_EQ(list->role(), QAccessible::List);
    ASSERT_EQ(list->childCount(), 6);
    QAccessibleInterface* child = list->child(3);
    ASSERT_TRUE(child);
    EXPECT_EQ(child->role(), QAccessible::Button);
    EXPECT_EQ(child->text(QAccessible::Name), "d");
    EXPECT_EQ(child->text(QAccessible::Description), "cell_d");
    // The way up from the child has to agree with the way down: same index, same parent.
    EXPECT_EQ(list->indexOfChild(child), 3);
    EXPECT_EQ(child->parent(), list);
}
