// The queue of announced messages, the card and the layer that shows it.

#include "platform/Appearance.h"
#include "platform/NotificationCenter.h"
#include "shell/LogLines.h"
#include "shell/MessageCard.h"
#include "shell/MessageNotificationManager.h"
#include "shell/MessageNotificationView.h"
#include "support/TestEnvironment.h"
#include "views/GridTestSupport.h"

#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>

#include <QPainter>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

using namespace mosaro;

namespace {

// An omitted title or link stays nullopt, which is not the same as a present but empty string; the
// card tests use both forms.
Message message(qint64 id, std::optional<QString> title = std::nullopt, QString text = QStringLiteral("Text"),
                std::optional<QString> link = std::nullopt) {
    return {id, std::move(title), std::move(text), std::move(link)};
}

// Reads the manager's state back as plain ids, so that a step can be compared with one expected id
// and one expected list.
class MessageQueueTest : public test::EnvironmentTest {
protected:
    std::optional<qint64> current() const {
        return manager.currentMessage() ? std::optional(manager.currentMessage()->id) : std::nullopt;
    }
    QList<qint64> waiting() const {
        QList<qint64> ids;
        for (const Message& m : manager.messageQueue()) {
            ids << m.id;
        }
        return ids;
    }

    // Declared before the manager, so the manual clock is in place when the manager is built and
    // is still there when it is destroyed.
    test::ManualClockScope time;
    MessageNotificationManager manager;
};

} // namespace

TEST_F(MessageQueueTest, MessagesShowOneAtATimeInArrivalOrder) {
    // Nothing happens until the main queue runs.
    manager.show(message(1));
    manager.show(message(2));
    manager.show(message(3));
    EXPECT_FALSE(manager.isShowing());
    EXPECT_TRUE(waiting().isEmpty());
    // show() only takes effect through the main queue: before this drain nothing is showing and
    // nothing is waiting, although three messages were handed over.
    MainQueue::drain();

    struct Step {
        const char* what;
        std::function<void()> act;
        std::optional<qint64> current;
        bool showing;
        QList<qint64> waiting;
    };
    // The steps share one manager and one clock, so each starts from the state the step before it
    // left; reordering or removing one changes what the later ones must expect. A dismissed
    // message stays current, with isShowing() false, until 0.5 s have passed: 0.4 s is not enough,
    // and the further 0.1 s brings message 2.
    const Step steps[] = {
        {"first shown", [] {}, 1, true, {2, 3}},
        {"dismissed: leaving",
         [&] {
             manager.dismiss();
             MainQueue::drain();
         },
         1,
         false,
         {2, 3}},
        {"0.4 s later: still leaving", [&] { time.advance(0.4); }, 1, false, {2, 3}},
        {"0.5 s: the next", [&] { time.advance(0.1); }, 2, true, {3}},
        {"one arrives meanwhile",
         [&] {
             manager.show(message(4));
             MainQueue::drain();
         },
         2,
         true,
         {3, 4}},
        {"dismissed twice in a row",
         [&] {
             // Both dismissals are queued before the drain, yet they count as one: 0.5 s later
             // message 3 is current and 4 still waits, so the second call skipped nothing.
             manager.dismiss();
             manager.dismiss();
             MainQueue::drain();
         },
         2,
         false,
         {3, 4}},
        {"third", [&] { time.advance(0.5); }, 3, true, {4}},
        {"fourth",
         [&] {
             manager.dismiss();
             MainQueue::drain();
             time.advance(0.5);
         },
         4,
         true,
         {}},
        {"idle",
         [&] {
             manager.dismiss();
             MainQueue::drain();
             time.advance(0.5);
         },
         std::nullopt,
         false,
         {}},
        // A second dismissal must not end the message after this one early.
        {"late arrival",
         [&] {
             manager.show(message(5));
             MainQueue::drain();
             // Twice the leaving time passes, so a timer left over from an earlier dismissal would
             // have fired by now and message 5 would no longer be showing.
             time.advance(1);
         },
         5,
         true,
         {}},
    };
    for (const Step& step : steps) {
        step.act();
        EXPECT_EQ(current(), step.current) << step.what;
        EXPECT_EQ(manager.isShowing(), step.showing) << step.what;
        EXPECT_EQ(waiting(), step.waiting) << step.what;
        // The queue counts as being processed while a message is current, which includes the 0.5 s
        // in which it leaves and isShowing() is already false.
        EXPECT_EQ(manager.isProcessingQueue(), step.current.has_value()) << step.what;
    }
}

namespace {

class MessageCardTest : public test::EnvironmentTest {
protected:
    void SetUp() override {
        // Stands in for the real opener, so that clicking a link records the address instead of
        // starting a browser; returning true reports success.
        MessageCard::setURLOpener([this](const QUrl& url) {
            opened << url.toString();
            return true;
        });
    }
    void TearDown() override {
        // The opener is static and its lambda holds this fixture's pointer, so it has to be
        // cleared before the fixture goes away. The appearance override is global too and would
        // carry over into later tests.
        MessageCard::setURLOpener({});
        Appearance::overrideDark(std::nullopt);
    }
    QStringList opened;
};

} // namespace

TEST_F(MessageCardTest, TheCardShowsTheMessageAsPlainText) {
    struct Case {
        Message message;
        QString title;
        bool openLink;
    };
    // A missing title becomes "New Message", while markup in a title is shown literally. Message 3
    // has a link that is present but empty, and gets no link button, just like a message without
    // one.
    const Case cases[] = {
        {message(1), "New Message", false},
        {message(2, QStringLiteral("show_mosaro_menu")), "show_mosaro_menu", false}, // never looked up
        {message(3, QStringLiteral("<b>Bold</b>"), QStringLiteral("x"), QString()), "<b>Bold</b>", false},
        {message(4, QStringLiteral("T"), QStringLiteral("x"), QStringLiteral("https://a.test")), "T", true},
    };
    for (const Case& c : cases) {
        int dismissed = 0;
        MessageCard card(c.message, [&] { ++dismissed; });
        EXPECT_EQ(card.titleLabel()->text(), c.title);
        EXPECT_EQ(card.titleLabel()->textFormat(), Qt::PlainText);
        EXPECT_EQ(card.bodyLabel()->textFormat(), Qt::PlainText);
        EXPECT_EQ(card.openLinkButton() != nullptr, c.openLink) << c.message.id;
        EXPECT_EQ(card.okButton()->text(), QStringLiteral("OK"));
        // The callback only counts here and does not remove the card, so both buttons can be
        // clicked on the same card and must report once each.
        QTest::mouseClick(card.okButton(), Qt::LeftButton);
        QTest::mouseClick(card.closeButton(), Qt::LeftButton);
        EXPECT_EQ(dismissed, 2);
    }
}

TEST_F(MessageCardTest, OpenLinkOpensOnlyWebAddressesAndKeepsTheCard) {
    struct Case {
        const char* link;
        const char* opened; // empty: nothing opened
    };
    const Case cases[] = {
        {"https://example.com/news?id=1", "https://example.com/news?id=1"},
        {"http://example.com", "http://example.com"},
        {"HTTPS://example.com/a", "https://example.com/a"},
        {"file:///etc/passwd", ""},
        {"javascript:alert(1)", ""},
        {"mailto:someone@example.com", ""},
        {"/relative/path", ""},
        {"not a url at all", ""},
    };
    for (const Case& c : cases) {
        opened.clear();
        int dismissed = 0;
        // A fresh capture per case starts the count at zero, so a line logged for one link cannot
        // satisfy the check for the next.
        test::LogLines log("Mosaro.general");
        MessageCard card(message(1, std::nullopt, QStringLiteral("x"), QString::fromUtf8(c.link)),
                         [&] { ++dismissed; });
        // The button is there even for a link that will be refused: the scheme is checked on the
        // click, not when the card is built.
        ASSERT_NE(card.openLinkButton(), nullptr) << c.link;
        QTest::mouseClick(card.openLinkButton(), Qt::LeftButton);
        EXPECT_EQ(opened.join(QString()), QString::fromUtf8(c.opened)) << c.link;
        // *c.opened is the first character of the expected address, and is zero when nothing
        // should open. A refused link such as "/relative/path" must therefore log exactly one
        // line, and an accepted one none.
        EXPECT_EQ(log.containing(QStringLiteral("Message link ignored")), *c.opened ? 0 : 1) << c.link;
        EXPECT_EQ(dismissed, 0);
    }
}

TEST_F(MessageCardTest, TheTextIsCutAfterThreeLines) {
    const QFont font = QApplication::font();
    const QString shortText = QStringLiteral("One short line");
    // Text that fits comes back unchanged, without an ellipsis; that includes a text of exactly
    // three lines.
    EXPECT_EQ(MessageCard::elided(shortText, font, 300, 3), shortText);
    const QString threeLines = QStringLiteral("one\ntwo\nthree");
    EXPECT_EQ(MessageCard::elided(threeLines, font, 300, 3), threeLines);
    const QString fiveLines = QStringLiteral("one\ntwo\nthree\nfour\nfive");
    const QString cut = MessageCard::elided(fiveLines, font, 300, 3);
    // The third line is short enough to keep all its words, and the ellipsis directly follows
    // "three" in place of the line break and the two lines after it.
    EXPECT_EQ(cut, QStringLiteral("one\ntwo\nthree…"));
    // A thousand characters without a line break, so here the cut has to follow from word wrapping
    // at 300 pixels.
    const QString longText = QString(QStringLiteral("word ")).repeated(200);
    const QString longCut = MessageCard::elided(longText, font, 300, 3);
    EXPECT_LT(longCut.size(), longText.size());
    EXPECT_TRUE(longCut.endsWith(QChar(0x2026)));
    // Laid out at that width, the cut text takes three lines.
    QFontMetrics metrics(font);
    const QRect box = metrics.boundingRect(QRect(0, 0, 300, 10000), Qt::TextWordWrap, longCut);
    // Staying below four line spacings rules out a fourth line while leaving some room for font
    // rounding in the height of three.
    EXPECT_LT(box.height(), 4 * metrics.lineSpacing());
}

TEST_F(MessageCardTest, TheLayerCoversTheWindowAndTheCardIs400PointsWideWhenThereIsRoom) {
    test::ManualClockScope time;
    MessageNotificationManager manager;
    struct Case {
        int windowWidth;
        int cardWidth;
    };
    // The card is 400 wide or the window's width less 32, whichever is smaller: 432 - 32 = 400
    // just fits, 431 gives 399 and 300 gives 268.
    const Case cases[] = {{1200, 400}, {432, 400}, {431, 399}, {300, 268}};
    for (const Case& c : cases) {
        QWidget window;
        window.resize(c.windowWidth, 500);
        auto* below = new QPushButton(QStringLiteral("grid"), &window);
        below->setGeometry(0, 0, c.windowWidth, 500);
        // Declared after the window, so it is destroyed first and takes itself off the window's
        // child list; the window would otherwise delete a child that lives on the stack.
        MessageNotificationView layer(&manager, &window);
        window.show();
        EXPECT_FALSE(layer.isVisible()); // takes no clicks while idle
        manager.show(message(1, QStringLiteral("Hello"), QStringLiteral("Short")));
        MainQueue::drain();
        ASSERT_TRUE(layer.isVisible());
        EXPECT_EQ(layer.geometry(), window.rect());
        EXPECT_EQ(window.childAt(5, 5), &layer); // the backdrop is in front of the grid
        EXPECT_EQ(layer.cardRect().width(), c.cardWidth) << c.windowWidth;
        EXPECT_NEAR(layer.cardRect().left() + layer.cardRect().width() / 2.0, c.windowWidth / 2.0, 1)
            << c.windowWidth;
        // The manual clock stands still here; the macro runs the event loop until the entrance has
        // finished, and fails after 10 seconds.
        QTRY_VERIFY_WITH_TIMEOUT(!layer.isAnimating(), 10000);
        ASSERT_NE(layer.card(), nullptr);
        EXPECT_TRUE(layer.card()->isVisible());

        // A click on the backdrop dismisses; the layer goes away after its exit.
        QTest::mouseClick(&layer, Qt::LeftButton, {}, QPoint(3, 3));
        MainQueue::drain();
        EXPECT_FALSE(manager.isShowing());
        QTRY_VERIFY_WITH_TIMEOUT(!layer.isVisible(), 10000);
        // The manager outlives this window. Without these 0.5 s the dismissed message would still
        // be leaving, and the next case's message would wait behind it.
        time.advance(0.5);
    }
}

TEST_F(MessageCardTest, PictureOfACard) {
    test::ManualClockScope time;
    for (bool dark : {false, true}) {
        // Set before the window and the layer exist, so both are built in the appearance being
        // pictured.
        Appearance::overrideDark(dark);
        MessageNotificationManager manager;
        QWidget window;
        window.resize(720, 440);
        auto* grid = new QWidget(&window);
        grid->setGeometry(window.rect());
        // A plain child widget does not paint its palette's window colour by itself; without this
        // the blue that the edge pixel is compared with would be missing.
        grid->setAutoFillBackground(true);
        QPalette palette = grid->palette();
        palette.setColor(QPalette::Window, QColor(70, 110, 160));
        grid->setPalette(palette);
        MessageNotificationView layer(&manager, &window);
        window.show();
        manager.show(message(12, QStringLiteral("Mosaro 2.4 is here"),
                             QStringLiteral("Pages can now be sorted by category, and groups open faster. "
                                            "Read what else changed in this release."),
                             QStringLiteral("https://example.com/news")));
        MainQueue::drain();
        QTRY_VERIFY_WITH_TIMEOUT(!layer.isAnimating() && layer.card() && layer.card()->isVisible(), 10000);
        const QImage shot = window.grab().toImage();
        ASSERT_TRUE(shot.save(test::screenshotPath(dark ? QStringLiteral("message-card-dark")
                                                        : QStringLiteral("message-card-light"))));
        // The backdrop darkens the grid at the edge; the card is lighter in light mode.
        const QColor edge = shot.pixelColor(4, 4);
        // The plain grid colour has a lightness of (160 + 70) / 2 = 115, so the pixel under the
        // backdrop must come out below that.
        EXPECT_LT(edge.lightness(), QColor(70, 110, 160).lightness());
        if (!dark) {
            // The sample lies 20 pixels in from the card's left side and close to its bottom. The
            // comparison is left out in dark mode, where the card need not be lighter than the
            // edge.
            EXPECT_GT(
                shot.pixelColor(layer.cardRect().left() + 20, layer.cardRect().bottom() - 4).lightness(),
                edge.lightness());
        }
    }
}

namespace {

// A window with the message layer over a grid, showing one message at rest.
struct ShownMessage {
    // Returns with the entrance finished, so that a test can click or measure right away at final
    // positions.
    explicit ShownMessage(const Message& m, int windowWidth = 1200) {
        window.resize(windowWidth, 600);
        auto* grid = new QPushButton(QStringLiteral("grid"), &window);
        grid->setGeometry(window.rect());
        window.show();
        manager.show(m);
        MainQueue::drain();
        QTRY_VERIFY_WITH_TIMEOUT(!layer.isAnimating() && layer.card() && layer.card()->isVisible(), 10000);
    }

    // The order of these members matters: they are destroyed in reverse, so the layer goes before
    // the window that is its parent and before the manager it was given.
    test::ManualClockScope time;
    MessageNotificationManager manager;
    QWidget window;
    MessageNotificationView layer{&manager, &window};
};

// The lines of a label's text as the label draws it: right to left when the
// text starts so, and each line as high as its glyphs need.
int drawnHeight(const QLabel& label) {
    const int direction = label.text().isRightToLeft() ? Qt::TextForceRightToLeft : Qt::TextForceLeftToRight;
    return label.fontMetrics()
        .boundingRect(QRect(0, 0, label.contentsRect().width(), 100000),
                      int(label.alignment()) | Qt::TextWordWrap | direction, label.text())
        .height();
}

} // namespace

TEST_F(MessageCardTest, AClickInsideTheCardKeepsTheMessage) {
    struct Case {
        const char* where;
        std::function<void(ShownMessage&)> click;
        bool dismissed;
    };
    // The event goes straight to the given widget, with the point in that widget's own
    // coordinates.
    const auto at = [](QWidget* widget, QPoint point) {
        QTest::mouseClick(widget, Qt::LeftButton, {}, point);
    };
    // The margin and the backdrop are both clicked through the layer, so the outcome there hangs
    // on whether the point is inside cardRect(): 6 pixels in from the bottom right corner keeps
    // the message, 2 pixels left of the top left corner dismisses it.
    const Case cases[] = {
        {"the text", [&](ShownMessage& s) { at(s.layer.card()->bodyLabel(), QPoint(5, 5)); }, false},
        {"the title", [&](ShownMessage& s) { at(s.layer.card()->titleLabel(), QPoint(5, 5)); }, false},
        {"the card's margin",
         [&](ShownMessage& s) { at(&s.layer, s.layer.cardRect().bottomRight() - QPoint(6, 6)); }, false},
        {"the backdrop", [&](ShownMessage& s) { at(&s.layer, QPoint(3, 3)); }, true},
        {"beside the card",
         [&](ShownMessage& s) { at(&s.layer, s.layer.cardRect().topLeft() - QPoint(2, 0)); }, true},
        {"OK", [&](ShownMessage& s) { at(s.layer.card()->okButton(), QPoint(5, 5)); }, true},
        {"close", [&](ShownMessage& s) { at(s.layer.card()->closeButton(), QPoint(5, 5)); }, true},
        {"Open Link", [&](ShownMessage& s) { at(s.layer.card()->openLinkButton(), QPoint(5, 5)); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.where);
        ShownMessage shown(message(1, QStringLiteral("Hello"), QStringLiteral("A few words of text"),
                                   QStringLiteral("https://example.com")));
        c.click(shown);
        // A dismissal takes effect through the main queue, so without this a dismissed message
        // would still count as showing.
        MainQueue::drain();
        EXPECT_EQ(shown.manager.isShowing(), !c.dismissed);
    }
}

TEST_F(MessageCardTest, LongTextsAreCutWithAnEllipsisWithinTheCardsWidth) {
    // One word without a space offers no place to wrap, so it must be cut by width rather than
    // between words.
    const QString longWord(200000, QLatin1Char('x'));
    const QString longTitle =
        QStringLiteral("Everything that changed in this release, told at length ").repeated(4);
    struct Case {
        const char* name;
        Message message;
        bool titleCut;
        bool bodyCut;
    };
    const Case cases[] = {
        {"a 200,000-character word", message(1, QStringLiteral("Hi"), longWord), false, true},
        {"a long title", message(2, longTitle, QStringLiteral("Short")), true, false},
        {"both", message(3, longTitle + longWord, longWord), true, true},
    };
    for (const Case& c : cases) {
        for (const int windowWidth : {1200, 300}) {
            SCOPED_TRACE(std::string(c.name) + " in " + std::to_string(windowWidth));
            ShownMessage shown(c.message, windowWidth);
            // Whatever the window does later, the card keeps its width.
            shown.window.resize(windowWidth, 500);
            const int width = std::min(400, windowWidth - 32);
            EXPECT_EQ(shown.layer.cardRect().width(), width);
            MessageCard* card = shown.layer.card();
            // Nor does it ask to be wider, were it laid out by others.
            EXPECT_LE(card->minimumSizeHint().width(), card->width());

            const QLabel* title = card->titleLabel();
            EXPECT_EQ(title->text().endsWith(QChar(0x2026)), c.titleCut) << title->text().toStdString();
            // The title has a single line, so its full advance, ellipsis included, must fit the
            // label, and the label must end before the close button.
            EXPECT_LE(title->fontMetrics().horizontalAdvance(title->text()), title->width());
            EXPECT_LE(title->geometry().right(), card->closeButton()->geometry().left());

            const QLabel* body = card->bodyLabel();
            EXPECT_EQ(body->text().endsWith(QChar(0x2026)), c.bodyCut);
            // Keeps the label from holding the 200,000 characters, which it would have to lay out
            // again at every change.
            EXPECT_LE(body->text().size(), 1000);
            // Three lines at most, all within the card.
            const QRect needed = body->fontMetrics().boundingRect(QRect(0, 0, body->width(), 100000),
                                                                  Qt::TextWordWrap, body->text());
            EXPECT_LE(needed.width(), body->width());
            // The 3 extra pixels allow for lines that come out slightly taller than the font's
            // line spacing.
            EXPECT_LE(needed.height(), 3 * body->fontMetrics().lineSpacing() + 3);
            EXPECT_GE(body->height(), needed.height());
            // cardRect() is in the layer's coordinates, so the label's right edge is mapped there
            // before the two are compared.
            EXPECT_LE(body->mapTo(&shown.layer, body->rect().topRight()).x(), shown.layer.cardRect().right());
        }
    }
}

TEST_F(MessageCardTest, ARightToLeftTextTakesNoMoreLinesThanItShows) {
    const QString arabic =
        QStringLiteral("مرحبا بكم في الإصدار الجديد من التطبيق. يمكنكم الآن ترتيب الصفحات حسب "
                       "الفئة وفتح المجموعات بسرعة أكبر. ");
    const QString hebrew =
        QStringLiteral("ברוכים הבאים לגרסה החדשה של היישום. עכשיו אפשר למיין דפים לפי קטגוריה "
                       "ולפתוח קבוצות מהר יותר מבעבר. ");
    const QString english = QStringLiteral("Pages can now be sorted by category, and groups open faster. ");
    ShownMessage threeEnglishLines(message(1, std::nullopt, english.repeated(6)));
    // The reference height: English text long enough to be cut, whose label therefore has three
    // full lines.
    const int threeLines = threeEnglishLines.layer.card()->bodyLabel()->height();
    struct Case {
        const char* name;
        QString text;
        int windowWidth;
    };
    // Each text is repeated until it overflows. mid(10) drops two words and their spaces, 5 + 1 +
    // 3 + 1 characters, so that the wraps fall elsewhere. The narrow windows give cards of 223 -
    // 32 = 191 and 365 - 32 = 333 pixels.
    const Case cases[] = {
        {"Arabic", arabic.repeated(4), 1200},
        {"Arabic from its third word", arabic.repeated(4).mid(10), 1200},
        {"Arabic, narrow", arabic.repeated(4), 223},
        {"Hebrew", hebrew.repeated(4), 1200},
        {"Hebrew, narrower", hebrew.repeated(4), 365},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ShownMessage shown(message(2, std::nullopt, c.text), c.windowWidth);
        const QLabel* body = shown.layer.card()->bodyLabel();
        // Makes sure the text really was cut; a text that fitted would say nothing about the
        // height of a cut one.
        EXPECT_TRUE(body->text().endsWith(QChar(0x2026)));
        // No empty line under the text: the label is as tall as what it draws.
        EXPECT_EQ(body->height(), drawnHeight(*body)) << body->text().toStdString();
        // The same height as in English, whatever the script and the card's width, so the cut text
        // fills all three lines and no fourth.
        EXPECT_EQ(body->height(), threeLines) << body->text().toStdString();
    }
}
