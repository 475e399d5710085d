// What a text needs beside the room it has: labels on one line and wrapped,
// buttons, pickers and the rows of an item view, cut by their own size or by
// an ancestor, and not cut where they are given what they ask for.

#include "views/main/TextFit.h"

#include <QtWidgets/QCheckBox>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QListWidget>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QToolButton>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

using namespace mosaro;

namespace {

// Shared by the cases that have to run out of room; doubled where a label must wrap over several
// lines or a list row must be elided.
const QString longText = QStringLiteral("Alle App-Namen zurücksetzen …");

QLabel* label(const QString& text, QWidget* parent) {
    auto* l = new QLabel(text, parent);
    l->setObjectName(QStringLiteral("probe"));
    // Set explicitly so that Qt does not guess the format from the text. The rich-text cases
    // override it after calling this function.
    l->setTextFormat(Qt::PlainText);
    return l;
}

} // namespace

TEST(TextFitTest, WidgetsAreWholeAtTheSizeTheyAskForAndCutBelowIt) {
    struct Case {
        const char* what;
        // May build containers around the widget, as long as everything hangs below parent: the
        // window of the round then deletes it all.
        std::function<QWidget*(QWidget* parent)> make; // the widget measured, placed in parent
        bool whole;
    };
    const Case cases[] = {
        {"label at its size hint, centred at a fraction of a pixel",
         [](QWidget* p) {
             QLabel* l = label(QStringLiteral("Durchsuchen …"), p);
             l->setAlignment(Qt::AlignCenter);
             l->resize(l->sizeHint());
             return l;
         },
         true},
        {"label a pixel narrower than its text",
         [](QWidget* p) {
             QLabel* l = label(longText, p);
             // One pixel is the smallest possible shortage, so this and the next case make sure
             // that rounding does not hide a real cut in either direction.
             l->resize(l->sizeHint() - QSize(1, 0));
             return l;
         },
         false},
        {"label a pixel lower than its line",
         [](QWidget* p) {
             QLabel* l = label(longText, p);
             l->resize(l->sizeHint() - QSize(0, 1));
             return l;
         },
         false},
        {"label whose margin takes the room",
         [](QWidget* p) {
             QLabel* l = label(longText, p);
             l->resize(l->sizeHint());
             // Set after the resize, so the label keeps the size it asked for without a margin.
             // Four pixels on each side then take eight from the width and eight from the height.
             l->setMargin(4);
             return l;
         },
         false},
        {"wrapping label at its height for its width",
         [](QWidget* p) {
             QLabel* l = label(longText + longText, p);
             l->setWordWrap(true);
             l->resize(120, l->heightForWidth(120));
             return l;
         },
         true},
        {"wrapping label held to fewer lines than it needs",
         [](QWidget* p) {
             QLabel* l = label(longText + longText, p);
             l->setWordWrap(true);
             // Exactly one line less than the wrapped text needs, with the width unchanged, so
             // height alone makes the label cut.
             l->resize(120, l->heightForWidth(120) - l->fontMetrics().lineSpacing());
             return l;
         },
         false},
        {"wrapping label narrower than its longest word",
         [](QWidget* p) {
             QLabel* l = label(QStringLiteral("Tastaturkurzbefehle"), p);
             l->setWordWrap(true);
             // There is plenty of height, but a single word offers no place to wrap, so the width
             // of 40 is what cuts it.
             l->resize(40, 200);
             return l;
         },
         false},
        {"rich-text label narrower than its text",
         [](QWidget* p) {
             QLabel* l = label(QStringLiteral("<b>") + longText + QStringLiteral("</b>"), p);
             l->setTextFormat(Qt::RichText);
             l->resize(l->sizeHint().width() / 2, 100);
             return l;
         },
         false},
        {"label wide enough but sticking out of its parent",
         [](QWidget* p) {
             auto* box = new QWidget(p);
             QLabel* l = label(longText, box);
             l->resize(l->sizeHint());
             // The label has its full size, but the box around it ends 10 pixels earlier. The room
             // therefore has to take in ancestors and not just the widget's own size.
             box->resize(l->width() - 10, 100);
             return l;
         },
         false},
        {"label in the content of a scroll area, beyond its viewport",
         [](QWidget* p) {
             auto* area = new QScrollArea(p);
             // Narrower than the label, yet the case counts as whole: what lies outside the
             // viewport can be scrolled to, unlike text cut off by a plain parent.
             area->resize(60, 100);
             auto* content = new QWidget;
             QLabel* l = label(longText, content);
             l->resize(l->sizeHint());
             content->resize(l->size());
             area->setWidget(content);
             return l;
         },
         true},
        {"push button at its size hint",
         [](QWidget* p) {
             auto* b = new QPushButton(longText, p);
             b->resize(b->sizeHint());
             return b;
         },
         true},
        {"push button narrower than its size hint",
         [](QWidget* p) {
             auto* b = new QPushButton(longText, p);
             b->resize(b->sizeHint() - QSize(20, 0));
             return b;
         },
         false},
        {"check box narrower than its size hint",
         [](QWidget* p) {
             auto* b = new QCheckBox(longText, p);
             b->resize(b->sizeHint() - QSize(20, 0));
             return b;
         },
         false},
        {"picker narrower than its longest entry",
         [](QWidget* p) {
             auto* c = new QComboBox(p);
             c->addItems({QStringLiteral("Tempo"), longText});
             // The current entry is the short first one and would still have room. The picker has
             // to be judged by its longest entry, which can be chosen at any time.
             c->resize(c->sizeHint() - QSize(30, 0));
             return c;
         },
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QWidget window;
        window.resize(800, 600);
        QWidget* widget = c.make(&window);
        const std::vector<TextFit> fits = TextFit::measure(*widget);
        // Must stop the test on failure, because the checks below index the first entry. An empty
        // result would otherwise be read past its end.
        ASSERT_EQ(fits.size(), 1u);
        EXPECT_FALSE(fits[0].text.isEmpty());
        EXPECT_EQ(fits[0].fits(), c.whole)
            << "needs " << fits[0].needed.width() << "x" << fits[0].needed.height() << ", has "
            << fits[0].room.width() << "x" << fits[0].room.height();
    }
}

TEST(TextFitTest, NamesTheWidgetOrItsClassInItsNamedAncestor) {
    QWidget window;
    window.setObjectName(QStringLiteral("card"));
    auto* named = label(QStringLiteral("A"), &window);
    // The label sits in a plain widget without a name, so the search for a named ancestor has to
    // go past its direct parent to reach the card.
    auto* unnamed = new QLabel(QStringLiteral("B"), new QWidget(&window));
    EXPECT_EQ(TextFit::measure(*named).at(0).name, QStringLiteral("probe"));
    EXPECT_EQ(TextFit::measure(*unnamed).at(0).name, QStringLiteral("QLabel@card"));
}

TEST(TextFitTest, WidgetsThatDrawNoTextHaveNone) {
    QWidget window;
    auto* picture = new QLabel(&window);
    picture->setPixmap(QPixmap(10, 10));
    auto* iconOnly = new QToolButton(&window);
    QPixmap icon(8, 8);
    icon.fill(Qt::red);
    iconOnly->setIcon(QIcon(icon));
    iconOnly->setText(longText); // a tool button shows only its icon
    // Far too small for the long text. If the hidden text were measured by mistake, the result
    // would not be empty.
    iconOnly->resize(10, 10);
    auto* empty = new QPushButton(&window);
    for (QWidget* w : std::initializer_list<QWidget*>{picture, iconOnly, empty, &window}) {
        EXPECT_TRUE(TextFit::measure(*w).empty()) << w->metaObject()->className();
    }
}

TEST(TextFitTest, AnItemViewsRowsEachHaveThePlaceTheViewGivesThem) {
    QListWidget list;
    list.setObjectName(QStringLiteral("sidebar"));
    list.addItems({QStringLiteral("Kurz"), longText + longText});
    // Without a scroll bar the long row cannot be reached by scrolling, so it has to count as cut.
    list.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list.resize(120, 200);
    // Shown before measuring, so that the view has laid out its rows and can tell where they are.
    list.show();
    // The rows are painted on the viewport, so that is the widget to pass. The name in the result
    // still comes from the list, and row tells the entries apart.
    std::vector<TextFit> fits = TextFit::measure(*list.viewport());
    ASSERT_EQ(fits.size(), 2u);
    EXPECT_EQ(fits[0].name, QStringLiteral("sidebar"));
    EXPECT_EQ(fits[0].row, 0);
    EXPECT_EQ(fits[1].row, 1);
    EXPECT_TRUE(fits[0].fits());
    EXPECT_FALSE(fits[1].fits()) << "the long row is elided";
    // Wide enough, both are whole; the view itself is not measured.
    list.resize(fits[1].needed.width() + 2 * list.frameWidth() + 4, 200);
    fits = TextFit::measure(*list.viewport());
    ASSERT_EQ(fits.size(), 2u);
    EXPECT_TRUE(fits[1].fits()) << fits[1].needed.width() << " of " << fits[1].room.width();
    EXPECT_TRUE(TextFit::measure(list).empty());
}

TEST(TextFitTest, CountsTheCharactersNoFontHasAGlyphFor) {
    // A private-use character no installed font draws: an empty box.
    const QString boxed = QString::fromUcs4(U"\U0010FFFD");
    struct Case {
        const char* what;
        std::function<QWidget*(const QString& text, QWidget* parent)> make; // the widget measured
    };
    const Case kinds[] = {
        {"plain label", [](const QString& text, QWidget* p) { return label(text, p); }},
        {"wrapping rich-text label",
         [](const QString& text, QWidget* p) {
             // Escaping keeps the & of "R&D" and similar characters as text, so the label shows
             // the same characters as the plain kinds.
             QLabel* l = label("<b>" + text.toHtmlEscaped() + "</b>", p);
             l->setTextFormat(Qt::RichText);
             l->setWordWrap(true);
             return l;
         }},
        {"button", [](const QString& text, QWidget* p) { return new QPushButton(text, p); }},
        {"picker",
         [](const QString& text, QWidget* p) {
             auto* picker = new QComboBox(p);
             picker->addItem(text);
             return picker;
         }},
        {"item view row",
         [](const QString& text, QWidget* p) {
             auto* list = new QListWidget(p);
             list->addItem(text);
             list->resize(300, 100);
             // As with the list above, the viewport is what gets measured; the list itself would
             // give no result.
             return list->viewport();
         }},
    };
    struct Text {
        QString text;
        int missing;
    };
    // The expected number counts occurrences, not different characters: the last text has the same
    // box twice and gives 2. The flag is made of two code points, and like the tab and the line
    // break it must not be counted as missing.
    const Text texts[] = {
        {QStringLiteral("Sonstiges"), 0},
        {QStringLiteral("日本語 · 简体中文"), 0},
        {QString::fromUcs4(U"\U0001F1EF\U0001F1F5 R&D\tund\nmehr"), 0}, // a flag, a tab, a line break
        {QStringLiteral("Zwei ") + boxed + QStringLiteral(" Kästchen ") + boxed, 2},
    };
    for (const Case& kind : kinds) {
        for (const Text& t : texts) {
            SCOPED_TRACE(std::string(kind.what) + ": " + t.text.toStdString());
            QWidget window;
            window.resize(400, 200);
            QWidget* widget = kind.make(t.text, &window);
            // The item view needs to be laid out before its row has a place; the other kinds are
            // shown as well, so that all are measured under the same conditions.
            window.show();
            const std::vector<TextFit> fits = TextFit::measure(*widget);
            ASSERT_EQ(fits.size(), 1u);
            EXPECT_EQ(fits[0].missingGlyphs, t.missing);
        }
    }
}
