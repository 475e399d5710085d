// The text traces: a text is logged when drawn and again only when what it
// needs or has changes, and its going is logged when it hides or is deleted.

#include "views/main/ViewTraceLogger.h"

#include <QRegularExpression>
#include <QTest>
#include <QtWidgets/QLabel>
#include <QtWidgets/QListWidget>
#include <QtWidgets/QVBoxLayout>

#include <gtest/gtest.h>

using namespace mosaro;

namespace {

// The list of the running test, or null between tests. qInstallMessageHandler takes a plain
// function that can carry no state, so the handler reaches the list through this pointer.
QStringList* captured = nullptr;

void capture(QtMsgType, const QMessageLogContext& context, const QString& message) {
    // Messages of other categories are dropped, not passed to the previous handler, so the exact
    // counts below see only this category.
    if (captured && QByteArray(context.category) == "Mosaro.ui") {
        captured->append(message);
    }
}

class ViewTraceLoggerTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Set before the logger is installed, so that nothing it logs is missed.
        captured = &lines;
        previous = qInstallMessageHandler(capture);
        logger = ViewTraceLogger::install({.buttonFrames = false, .textFit = true});
        ASSERT_TRUE(logger);
    }
    void TearDown() override {
        // The logger goes first, while the handler and the list it writes to are still in place.
        delete logger;
        qInstallMessageHandler(previous);
        captured = nullptr;
    }
    // Shows the window and hands back what its first drawing logged.
    QStringList shown(QWidget& window) {
        // Cleared before showing, since the first drawing may come while the window is being
        // exposed. The result is a copy, so clearing the list later leaves it whole.
        lines.clear();
        window.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
        QCoreApplication::processEvents();
        return lines;
    }
    // Draws the window again and hands back what was logged meanwhile.
    QStringList drawn(QWidget& window) {
        lines.clear();
        window.repaint();
        QCoreApplication::processEvents();
        return lines;
    }

    QStringList lines;
    QtMessageHandler previous = nullptr;
    ViewTraceLogger* logger = nullptr;
};

} // namespace

TEST_F(ViewTraceLoggerTest, LogsEachTextWhenDrawnAndChangedAndItsGoing) {
    QWidget window;
    window.resize(400, 200);
    auto* label = new QLabel(QStringLiteral("Sonstiges"), &window);
    label->setObjectName(QStringLiteral("detail_title"));
    // Exactly the size hint, so that the needed width equals the room until the label is squeezed.
    label->resize(label->sizeHint());

    // Captures the id, the needed size and the room. Anchored at both ends, it also fails if a
    // missing= field stands between room and text.
    const QRegularExpression line(QStringLiteral(
        R"(^Text fit id=(0x[0-9a-f]+) name=detail_title needed=(\d+)x(\d+) room=(\d+)x(\d+) text=Sonstiges$)"));
    QStringList logged = shown(window);
    ASSERT_EQ(logged.size(), 1) << logged.join('\n').toStdString();
    const QRegularExpressionMatch first = line.match(logged[0]);
    ASSERT_TRUE(first.hasMatch()) << logged[0].toStdString();
    const QString id = first.captured(1);
    EXPECT_EQ(first.captured(2), first.captured(4)); // as wide as it needs
    EXPECT_TRUE(drawn(window).isEmpty()) << "drawn again unchanged";

    // Only the room changes: a logged room of 60 becomes 55, under the same id.
    label->resize(label->width() - 5, label->height());
    logged = drawn(window);
    ASSERT_EQ(logged.size(), 1);
    const QRegularExpressionMatch squeezed = line.match(logged[0]);
    ASSERT_TRUE(squeezed.hasMatch()) << logged[0].toStdString();
    EXPECT_EQ(squeezed.captured(1), id);
    EXPECT_EQ(squeezed.captured(4).toInt(), first.captured(4).toInt() - 5);

    lines.clear();
    label->hide();
    // No events run after hide(), so the line must be logged during the call itself.
    EXPECT_EQ(lines, QStringList{"Text hidden id=" + id});
    label->show();
    EXPECT_EQ(drawn(window).size(), 1) << "logged again once shown again";
    lines.clear();
    delete label;
    EXPECT_EQ(lines, QStringList{"Text hidden id=" + id});
}

TEST_F(ViewTraceLoggerTest, ATextWithCharactersNoFontDrawsSaysHowMany) {
    QWidget window;
    window.resize(400, 200);
    // One code point stored as two UTF-16 units; missing=1 counts it once.
    const QString boxed = QStringLiteral("Kästchen ") + QString::fromUcs4(U"\U0010FFFD");
    auto* label = new QLabel(boxed, &window);
    label->setObjectName(QStringLiteral("onboarding_title"));
    label->resize(label->sizeHint());
    const QStringList logged = shown(window);
    ASSERT_EQ(logged.size(), 1) << logged.join('\n').toStdString();
    EXPECT_TRUE(QRegularExpression(QStringLiteral(R"(^Text fit id=0x[0-9a-f]+ name=onboarding_title )"
                                                  R"(needed=\d+x\d+ room=\d+x\d+ missing=1 text=)"))
                    .match(logged[0])
                    .hasMatch())
        << logged[0].toStdString();
    EXPECT_TRUE(logged[0].endsWith(" text=" + boxed)) << logged[0].toStdString();
}

TEST_F(ViewTraceLoggerTest, AnItemViewLogsARowPerIdAndTheRowsThatGo) {
    QListWidget list;
    list.addItems({QStringLiteral("Darstellung"), QStringLiteral("Sonstiges")});
    list.resize(200, 200);
    QStringList logged = shown(list);
    ASSERT_EQ(logged.size(), 2) << logged.join('\n').toStdString();
    // The third field without its "id=": from "Text fit id=0x5a.0 name=" comes "0x5a.0".
    const QString id = logged[0].section(' ', 2, 2).mid(3);
    EXPECT_TRUE(id.endsWith(".0")) << id.toStdString();
    EXPECT_TRUE(logged[1].contains(" text=Sonstiges"));
    // takeItem hands the item over to the caller, who must delete it.
    delete list.takeItem(1);
    logged = drawn(list);
    // The row number ends the id, so "0x5a.0" gives "0x5a.1". The row that stays is unchanged and
    // logs nothing.
    const QString second = id.chopped(1) + '1';
    EXPECT_EQ(logged, QStringList{"Text hidden id=" + second});
}
