// The hover row shared by the menus: pointer tracking, the highlight that
// switches or fades, its painting and the click callback.

#include "views/overlays/HoverHighlightButton.h"

#include <QEnterEvent>
#include <QPainter>
#include <QTest>
#include <QtWidgets/QApplication>

#include <gtest/gtest.h>

using namespace mosaro;

namespace {

// The smallest concrete row: it paints nothing except the highlight, so a difference between two
// grabs of a row can only come from the hover state. The two using lines make the inherited
// functions callable from the tests.
class Row : public HoverHighlightButton {
public:
    explicit Row(qreal cornerRadius = 0, int fadeMs = 0) : cornerRadius_(cornerRadius) {
        // The fixed size makes (30, 15) the middle and (0, 0) a corner in the pixel checks.
        setFixedSize(60, 30);
        QPalette pal = palette();
        pal.setColor(QPalette::Highlight, Qt::blue);
        setPalette(pal);
        // The highlight is translucent, so the row needs an opaque background of its own for the
        // blend to be predictable.
        setAutoFillBackground(true);
        // With 0 the fade is not set up at all, so the first test sees the behaviour a row has by
        // default.
        if (fadeMs > 0) {
            setHoverFade(fadeMs, QEasingCurve::Linear);
        }
    }
    using HoverHighlightButton::callOnClick;
    using HoverHighlightButton::clearHighlight;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        paintHighlight(p, cornerRadius_);
    }

private:
    qreal cornerRadius_;
};

// Sends the event straight to the widget, so no shown window or real pointer is needed. sendEvent
// delivers before it returns, which lets the tests check the state on the next line.
void enter(QWidget& w) {
    QEnterEvent event(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
    QApplication::sendEvent(&w, &event);
}

void leave(QWidget& w) {
    QEvent event(QEvent::Leave);
    QApplication::sendEvent(&w, &event);
}

TEST(HoverHighlightButtonTest, HighlightFollowsThePointerAtOnceWithoutFade) {
    Row row;
    EXPECT_FALSE(row.isHovered());
    EXPECT_EQ(row.highlight(), 0);
    enter(row);
    EXPECT_TRUE(row.isHovered());
    EXPECT_EQ(row.highlight(), 1);
    leave(row);
    EXPECT_FALSE(row.isHovered());
    EXPECT_EQ(row.highlight(), 0);
}

TEST(HoverHighlightButtonTest, FadedHighlightRisesToFullAndClears) {
    Row row(0, 40);
    enter(row);
    EXPECT_TRUE(row.isHovered());
    // No events have been processed since the pointer entered, so the 40 ms fade cannot have
    // reached its end.
    EXPECT_LT(row.highlight(), 1);
    EXPECT_TRUE(QTest::qWaitFor([&] { return row.highlight() == 1; }, 2000));
    leave(row);
    EXPECT_TRUE(QTest::qWaitFor([&] { return row.highlight() == 0; }, 2000));
    enter(row);
    // Clears in the middle of a running fade. Processing events afterwards shows that the fade no
    // longer writes to the highlight.
    row.clearHighlight();
    EXPECT_EQ(row.highlight(), 0);
    QCoreApplication::processEvents();
    EXPECT_EQ(row.highlight(), 0);
}

TEST(HoverHighlightButtonTest, PaintsTheAccentAtTenPercentWithRoundedCorners) {
    Row square;
    Row rounded(8);
    const QImage plain = square.grab().toImage();
    enter(square);
    enter(rounded);
    const QImage flat = square.grab().toImage();
    const QImage round = rounded.grab().toImage();
    const QColor middle = flat.pixelColor(30, 15);
    EXPECT_NE(middle, plain.pixelColor(30, 15));
    // The background seen through the blue accent at 10 %.
    const QColor under = plain.pixelColor(30, 15);
    // Ten percent of pure blue adds nothing to red and 25.5 to blue: a background channel of 240
    // gives red 216 and blue 241.5. The tolerance of 2 absorbs rounding.
    EXPECT_NEAR(middle.red(), under.red() * 0.9, 2);
    EXPECT_NEAR(middle.blue(), under.blue() * 0.9 + 255 * 0.1, 2);
    EXPECT_EQ(flat.pixelColor(0, 0), middle);
    EXPECT_EQ(round.pixelColor(30, 15), middle);
    // Pixel (0, 0) lies outside a corner of radius 8, so the bare background must show there.
    EXPECT_EQ(round.pixelColor(0, 0), plain.pixelColor(0, 0));
}

TEST(HoverHighlightButtonTest, ClickCallbackMayDeleteTheRow) {
    // On the heap because the callback deletes it. That happens while the click is still being
    // delivered, so the row's code must not touch its members once the callback has returned.
    auto* row = new Row;
    int taps = 0;
    row->callOnClick([&] {
        ++taps;
        delete row;
        row = nullptr;
    });
    row->show();
    QTest::mouseClick(row, Qt::LeftButton);
    EXPECT_EQ(taps, 1);
    EXPECT_EQ(row, nullptr);
}

} // namespace
