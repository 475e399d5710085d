// The dot page selector: how each dot looks, where it takes clicks, and a
// picture of it.

#include "views/main/CirclePageSelector.h"
#include "model/LaunchpadRoot.h"
#include "views/GridTestSupport.h"
#include "views/main/PageDotView.h"

#include <QPainter>
#include <QTest>

#include <gtest/gtest.h>

using namespace mosaro;

namespace {

// Builds a dot without a widget. The page id is 100 plus the index, the same numbering that
// pages() passes on, so a dragging id of 102 means the dot at index 2 is the one being dragged.
PageDotView dot(qsizetype index, qsizetype current, std::optional<qsizetype> hovered = std::nullopt,
                std::optional<qint64> dragging = std::nullopt) {
    PageDotView d;
    d.index = index;
    d.pageId = 100 + index;
    d.currentPage = current;
    d.hoveredIndex = hovered;
    d.draggingPageId = dragging;
    return d;
}

// The root is local and goes out of scope on return, so the tests hold only the copied vector of
// page pointers.
std::vector<PagePtr> pages(int count) {
    RootPtr root = LaunchpadRoot::create();
    for (int i = 0; i < count; ++i) {
        root->addPage(100 + i);
    }
    return root->pages;
}

} // namespace

// Several states can hold at once, and the rows pin down which one wins. The dragged row is also
// current and hovered, yet takes 0.7 rather than 1.2 or 1.4. The shadow is independent of that
// order: it is 0.4 in the rows where the pointer is on the dot and 0 elsewhere.
TEST(PageDotView, LooksFollowDraggedThenCurrentThenHovered) {
    struct Case {
        const char* name;
        PageDotView dot;
        double scale;
        double fillAlpha;
        double ringAlpha;
        double shadow;
    };
    const Case cases[] = {
        {"plain", dot(1, 0), 1.0, 0.3, 0, 0},
        {"current", dot(0, 0), 1.2, 1.0, 0, 0},
        {"hovered", dot(1, 0, 1), 1.4, 0.3, 0, 0.4},
        {"current keeps 1.2 under the pointer", dot(0, 0, 0), 1.2, 1.0, 0, 0.4},
        {"dragged: a hollow ring at 70 %", dot(2, 2, 2, 102), 0.7, 0, 0.9, 0.4},
        {"another page dragged", dot(1, 2, std::nullopt, 102), 1.0, 0.3, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_DOUBLE_EQ(c.dot.scale(), c.scale);
        // QColor stores its channels as integers, so an alpha such as 0.3 need not come back
        // exactly; hence the tolerance.
        EXPECT_NEAR(c.dot.fillColor().alphaF(), c.fillAlpha, 0.01);
        EXPECT_NEAR(c.dot.ringColor().alphaF(), c.ringAlpha, 0.01);
        EXPECT_DOUBLE_EQ(c.dot.shadowOpacity(), c.shadow);
    }
    // While a page is dragged every dot takes clicks 24 points higher and 10 lower.
    const QRectF slot(20, 10, 30, 30);
    EXPECT_EQ(dot(0, 0).hitRect(slot), slot);
    // The dragged page here is 101 while this dot stands for 100, so a drag of some other page is
    // enough to enlarge the area. The top goes from 10 to 10 - 24 = -14 and the height becomes 30
    // + 24 + 10 = 64.
    EXPECT_EQ(dot(0, 0, std::nullopt, 101).hitRect(slot), QRectF(20, -14, 30, 64));
}

TEST(CirclePageSelector, OneDotPerPageThirtyPointsApartOnACapsule) {
    CirclePageSelector selector;
    selector.setState(pages(4), 1, std::nullopt, true);
    EXPECT_EQ(selector.focusPolicy(), Qt::NoFocus);
    const QRectF first = selector.dotSlot(0);
    // Four dots have three gaps between the first and the last: 3 x 30 = 90.
    EXPECT_DOUBLE_EQ(selector.dotSlot(3).center().x() - first.center().x(), 90);
    EXPECT_EQ(first.size(), QSizeF(30, 30));
    // 20 points of padding on the sides, 10 above and below, plus room for the soft edge.
    EXPECT_EQ(selector.sizeHint().width() - int(first.left()) * 2, 4 * 30);
    EXPECT_EQ(selector.dotAt(selector.dotSlot(2).center()), 2);
    // dotAt() returns an optional, so a miss is an empty value and cannot be confused with dot 0.
    EXPECT_FALSE(selector.dotAt(QPointF(1, 1)));

    // A single page still gets its dot. The left edge measured with four pages is used again here,
    // which also shows that the side margin does not depend on the number of pages.
    selector.setState(pages(1), 0, std::nullopt, true);
    EXPECT_EQ(selector.sizeHint().width() - int(first.left()) * 2, 30);
}

TEST(CirclePageSelector, AClickSetsTheDirectionFirstThenThePage) {
    CirclePageSelector selector;
    // The callbacks below merely record, so the selector stays at page 2 throughout and each click
    // is compared with 2: page 4 is trailing, page 0 is leading, and page 2 itself counts as
    // leading.
    selector.setState(pages(5), 2, std::nullopt, true);
    selector.resize(selector.sizeHint());
    std::vector<std::string> calls;
    selector.setTransitionDirection = [&](PageTransitionDirection d) {
        calls.push_back(d == PageTransitionDirection::trailing ? "trailing" : "leading");
    };
    selector.setCurrentPageAnimated = [&](qsizetype page) {
        calls.push_back("page " + std::to_string(page));
    };
    for (qsizetype target : {4, 0, 2}) {
        QTest::mouseClick(&selector, Qt::LeftButton, Qt::NoModifier,
                          selector.dotSlot(target).center().toPoint());
    }
    // The direction has to be known before the page changes, since the turn is animated by it. The
    // list checks the order of the calls as well as their values.
    EXPECT_EQ(calls,
              (std::vector<std::string>{"trailing", "page 4", "leading", "page 0", "leading", "page 2"}));

    // Hidden while a search text is entered: no clicks.
    selector.setState(pages(5), 2, std::nullopt, false);
    EXPECT_TRUE(selector.testAttribute(Qt::WA_TransparentForMouseEvents));
}

TEST(CirclePageSelector, HoveringAndDraggingChangeTheDots) {
    CirclePageSelector selector;
    selector.setState(pages(3), 0, std::nullopt, true);
    selector.resize(selector.sizeHint());
    selector.show();
    QTest::mouseMove(&selector, selector.dotSlot(1).center().toPoint());
    EXPECT_EQ(selector.hoveredIndex(), 1);
    EXPECT_DOUBLE_EQ(selector.dot(1).scale(), 1.4);
    EXPECT_EQ(selector.cursor().shape(), Qt::OpenHandCursor);
    // This point lies in the margin outside the dots, so the hover must be dropped and not kept
    // from the last dot.
    QTest::mouseMove(&selector, QPoint(2, 2));
    EXPECT_FALSE(selector.hoveredIndex());

    // The selector's own pages are handed back, so the dragged id is certain to belong to one of
    // its dots. Dot 2 is then the dragged one, while dot 0 merely knows that a drag is going on.
    selector.setState(selector.pages(), 0, selector.pages()[2]->id, true);
    EXPECT_TRUE(selector.dot(2).isDragged());
    EXPECT_TRUE(selector.dot(0).isDragUnderway());
    // The page numbers stand above the dots: a press there hits the dot.
    const QPointF number = selector.dotSlot(1).center() - QPointF(0, 20);
    // The point is 20 above the centre and so 5 above the 30 point slot. It hits only because the
    // area reaches 24 points higher during a drag.
    EXPECT_EQ(selector.dotAt(number), 1);
}

TEST(CirclePageSelector, APictureOfSeveralPages) {
    CirclePageSelector selector;
    selector.setState(pages(6), 2, std::nullopt, true);
    selector.resize(selector.sizeHint());
    CirclePageSelector dragging;
    // Id 104 is the page at index 4, so the second picture shows a dragged dot apart from the
    // current one at index 2.
    dragging.setState(pages(6), 2, 104, true);
    dragging.resize(dragging.sizeHint());

    // On a desktop-like backdrop, the way the window shows it.
    QImage image(selector.width() + 40, selector.height() * 2 + 60, QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&image);
    QLinearGradient backdrop(0, 0, image.width(), image.height());
    backdrop.setColorAt(0, QColor(52, 84, 140));
    backdrop.setColorAt(1, QColor(120, 70, 130));
    // A new QImage has undefined contents, so the backdrop must cover the whole of it before
    // anything else is drawn.
    painter.fillRect(image.rect(), backdrop);
    // DrawChildren without DrawWindowBackground keeps the widget's own background out, so the
    // gradient shows around the capsule. The picture leaves 20 points at the edges and between the
    // two selectors.
    selector.render(&painter, QPoint(20, 20), QRegion(), QWidget::DrawChildren);
    dragging.render(&painter, QPoint(20, selector.height() + 40), QRegion(), QWidget::DrawChildren);
    painter.end();
    const QString path = test::screenshotPath("page-selector-6-pages");
    ASSERT_TRUE(image.save(path)) << path.toStdString();

    // The current dot is white; a plain one is a faint white over the capsule.
    const QPointF current = selector.dotSlot(2).center() + QPointF(20, 20);
    // The selector was drawn at (20, 20), so its dot positions are shifted by the same amount to
    // find them in the image.
    const QPointF plain = selector.dotSlot(0).center() + QPointF(20, 20);
    EXPECT_GT(qGray(image.pixel(current.toPoint())), 240);
    EXPECT_LT(qGray(image.pixel(plain.toPoint())), qGray(image.pixel(current.toPoint())));
}
