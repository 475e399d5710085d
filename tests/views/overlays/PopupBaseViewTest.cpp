// The popup frame: Escape and clicks on the backdrop close it (or run the
// background action) and hand the focus back to the search field.

#include "views/overlays/PopupBaseView.h"
#include "platform/NotificationCenter.h"

#include <QSignalSpy>
#include <QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QVBoxLayout>

#include <gtest/gtest.h>

using namespace mosaro;

namespace {

// Presents a PopupBaseView holding a small card with a text field, sends it keys and clicks, and
// reads back whether it is still presented. The focus going back to the search field is followed
// through the RestoreFocusToSearch notification, which the fixture's observer merely counts in
// restores. SetUp waits for an active window before it presents the popup, so a test starts with
// the popup open and restores as the opening left it.
class PopupBaseViewTest : public ::testing::Test {
protected:
    QWidget window;
    // Made before popup, so it is the earlier child of window and lies behind it.
    QLineEdit* search = new QLineEdit(&window);
    PopupBaseView* popup = new PopupBaseView(&window);
    // Has no parent until SetUp adds it to the card's layout, which hands it to the card.
    QLineEdit* inside = new QLineEdit;
    int restores = 0;
    NotificationCenter::Token token = 0;

    void SetUp() override {
        token = NotificationCenter::defaultCenter().addObserver("RestoreFocusToSearch", nullptr,
                                                                [this](const Notification&) { ++restores; });
        auto* card = new QWidget;
        card->setFixedSize(200, 100);
        auto* layout = new QVBoxLayout(card);
        layout->addWidget(inside);
        popup->setContent(card);
        window.resize(600, 400);
        window.show();
        window.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
        popup->setIsPresented(true);
    }

    // The observer's lambda holds this, and the default centre outlives the fixture: left in
    // place, it would be called on a destroyed object.
    void TearDown() override { NotificationCenter::defaultCenter().removeObserver(token); }
};

} // namespace

TEST_F(PopupBaseViewTest, CoversTheWindowWithTheContentCentred) {
    EXPECT_TRUE(popup->isVisible());
    EXPECT_EQ(popup->geometry(), window.rect());
    EXPECT_EQ(popup->content()->geometry().center(), window.rect().center());
    window.resize(800, 500);
    EXPECT_EQ(popup->geometry(), window.rect());
    EXPECT_EQ(popup->content()->geometry().center(), window.rect().center());
    // Half-transparent black.
    const QImage image = popup->grab().toImage();
    // In the 800 by 500 window the centred 200 by 100 card starts near (300, 200), so this pixel
    // belongs to the backdrop.
    const QColor corner = image.pixelColor(3, 3);
    EXPECT_EQ(corner.red(), corner.blue());
    EXPECT_LT(corner.red(), 140);
}

TEST_F(PopupBaseViewTest, EscapeClosesFromAnywhereInTheWindowAndRestoresTheSearchFocus) {
    QSignalSpy presented(popup, &PopupBaseView::isPresentedChanged);
    inside->setFocus();
    QTest::keyClick(inside, Qt::Key_Escape);
    EXPECT_FALSE(popup->isPresented());
    EXPECT_FALSE(popup->isVisible());
    EXPECT_EQ(restores, 1);
    ASSERT_EQ(presented.count(), 1);
    EXPECT_FALSE(presented.at(0).at(0).toBool());

    // Meant for the search field behind it: still the popup's.
    popup->setIsPresented(true);
    QTest::keyClick(search, Qt::Key_Escape);
    EXPECT_FALSE(popup->isPresented());
    EXPECT_EQ(restores, 2);

    // Closed, it leaves Escape alone.
    QTest::keyClick(search, Qt::Key_Escape);
    EXPECT_EQ(restores, 2);
}

TEST_F(PopupBaseViewTest, AClickOnTheBackdropCloses) {
    QTest::mouseClick(popup, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_FALSE(popup->isPresented());
    EXPECT_EQ(restores, 1);
}

TEST_F(PopupBaseViewTest, AClickOnTheContentDoesNotClose) {
    const QPoint onCard = popup->content()->geometry().topLeft() + QPoint(2, 2);
    // The event goes to the popup itself and not to the card under the point, so the popup has to
    // tell by the position. The card's geometry is already in the popup's coordinates.
    QTest::mouseClick(popup, Qt::LeftButton, {}, onCard);
    QTest::mouseClick(inside, Qt::LeftButton);
    EXPECT_TRUE(popup->isPresented());
    EXPECT_EQ(restores, 0);
}

TEST_F(PopupBaseViewTest, ABackgroundActionRunsInsteadOfClosing) {
    int taps = 0;
    popup->setOnBackgroundTap([&] { ++taps; });
    QTest::mouseClick(popup, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_EQ(taps, 1);
    EXPECT_TRUE(popup->isPresented());
    // The focus is handed back although the popup stays open.
    EXPECT_EQ(restores, 1);
}
