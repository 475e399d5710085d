// The drag strings: reading every form, writing what a dragged cell carries,
// and the file URL offered to other applications.

#include "views/grid/DragData.h"
#include "model/ModelFixtures.h"
#include "platform/Workspace.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

using namespace mosaro;
using namespace mosaro::test;

namespace {

struct ParseCase {
    const char* text;
    std::optional<DragData> expected;
};

// The order is id, source index, source page. All three have the same type, so swapped arguments
// would compile unnoticed.
DragData full(qint64 id, qint64 index, qint64 page) {
    return {id, index, page};
}
DragData bare(qint64 id) {
    return {id, std::nullopt, std::nullopt};
}

} // namespace

TEST(DragDataParser, ReadsSingleItemsAndBareIds) {
    // In JSON the id decides: it must be a whole number within 64 bits, or the text is refused. A
    // source field of the wrong type is dropped on its own, so a null sourceIndex still leaves
    // page 4. The plain form is at most one sign, then ASCII digits to the end of the string;
    // leading zeros pass. The limits are exact: -9223372036854775808 is read, and one less is
    // refused, not clamped.
    const std::vector<ParseCase> cases = {
        {R"({"id":12,"sourceIndex":3,"sourcePageId":5})", full(12, 3, 5)},
        {R"({"sourcePageId":5,"id":12,"sourceIndex":3})", full(12, 3, 5)}, // members by name
        {R"({ "id" : 12 , "sourceIndex" : 3 , "sourcePageId" : 5 })", full(12, 3, 5)},
        {R"({"id":7})", bare(7)},
        {R"({"id":7,"sourceIndex":"2"})", bare(7)}, // text index ignored
        {R"({"id":7,"sourceIndex":2.5,"sourcePageId":true})", bare(7)},
        {R"({"id":7,"sourceIndex":null,"sourcePageId":4})", DragData{7, std::nullopt, 4}},
        {R"({"id":-3,"sourceIndex":0,"sourcePageId":0})", full(-3, 0, 0)},
        {R"({"id":9223372036854775807})", bare(9223372036854775807LL)},
        {R"({"id":"12"})", std::nullopt},
        {R"({"id":1.5})", std::nullopt},
        {R"({"id":true})", std::nullopt},
        {R"({"id":null})", std::nullopt},
        {R"({"id":9223372036854775808})", std::nullopt}, // beyond 64 bits
        {R"({"isMultiDrag":false})", std::nullopt},
        {R"({"isMultiDrag":true,"items":[]})", std::nullopt},
        {R"([12])", std::nullopt},
        {"42", bare(42)},
        {"+42", bare(42)},
        {"-3", bare(-3)},
        {"0", bare(0)},
        {"007", bare(7)},
        {"9223372036854775807", bare(9223372036854775807LL)},
        {"-9223372036854775808", bare(std::numeric_limits<qint64>::min())},
        {"9223372036854775808", std::nullopt},
        {"-9223372036854775809", std::nullopt},
        {"99999999999999999999999", std::nullopt},
        {" 42", std::nullopt},
        {"42 ", std::nullopt},
        {"4 2", std::nullopt},
        {"+-4", std::nullopt},
        {"++4", std::nullopt},
        {"+", std::nullopt},
        {"-", std::nullopt},
        {"4.0", std::nullopt},
        {"1e3", std::nullopt},
        {"0x1F", std::nullopt},
        {"\xd9\xa4\xd9\xa2", std::nullopt}, // Arabic-Indic digits
        {"", std::nullopt},
        {"mosaro-page-reorder:12", std::nullopt},
        {"{\"id\":12", std::nullopt},
    };
    DragDataParser parser;
    for (const ParseCase& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(parser.parse(QString::fromUtf8(c.text)), c.expected);
    }
}

TEST(DragDataParser, ReadsMultiItemPayloads) {
    struct Case {
        const char* text;
        // Tells the form of the text, not whether it can be read: a payload may be multi-item and
        // still fail to parse.
        bool isMulti;
        // An empty vector is a readable payload without items, std::nullopt a refused one.
        std::optional<std::vector<DragData>> expected;
    };
    // Just the JSON value true in isMultiDrag marks this form; 1, "true" or a list without the
    // flag do not. Elements are read more strictly than a single item: there a null sourceIndex
    // costs the index alone, here it rejects the whole payload, together with the good element
    // before it.
    const std::vector<Case> cases = {
        {R"({"isMultiDrag":true,"items":[{"id":1,"sourceIndex":2,"sourcePageId":9},{"id":4,"sourceIndex":5,"sourcePageId":9}]})",
         true, std::vector<DragData>{full(1, 2, 9), full(4, 5, 9)}},
        {R"({"items":[{"sourceIndex":5,"id":4,"sourcePageId":9}],"isMultiDrag":true})", true,
         std::vector<DragData>{full(4, 5, 9)}},
        {R"({"isMultiDrag":true,"items":[]})", true, std::vector<DragData>{}},
        // An element without "id" is skipped; one without source fields keeps them empty.
        {R"({"isMultiDrag":true,"items":[{"sourceIndex":1},{"id":8}]})", true,
         std::vector<DragData>{bare(8)}},
        // One bad member rejects everything.
        {R"({"isMultiDrag":true,"items":[{"id":1,"sourceIndex":2,"sourcePageId":9},{"id":4,"sourceIndex":null,"sourcePageId":9}]})",
         true, std::nullopt},
        {R"({"isMultiDrag":true,"items":[{"id":1},{"id":"4"}]})", true, std::nullopt},
        {R"({"isMultiDrag":true,"items":[{"id":1},{"id":4.5}]})", true, std::nullopt},
        {R"({"isMultiDrag":true,"items":[{"id":1},{"id":99999999999999999999}]})", true, std::nullopt},
        {R"({"isMultiDrag":true,"items":[{"id":1},7]})", true, std::nullopt},
        {R"({"isMultiDrag":true,"items":{"id":1}})", true, std::nullopt},
        {R"({"isMultiDrag":true})", true, std::nullopt},
        {R"({"isMultiDrag":false,"items":[{"id":1}]})", false, std::nullopt},
        {R"({"isMultiDrag":1,"items":[{"id":1}]})", false, std::nullopt},
        {R"({"isMultiDrag":"true","items":[{"id":1}]})", false, std::nullopt},
        {R"({"items":[{"id":1}]})", false, std::nullopt},
        {R"({"id":1,"sourceIndex":0,"sourcePageId":2})", false, std::nullopt},
        {"", false, std::nullopt},
        {"12", false, std::nullopt},
        {"true", false, std::nullopt},
        {"not json", false, std::nullopt},
    };
    DragDataParser parser;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(parser.isMultiDrag(QString::fromUtf8(c.text)), c.isMulti);
        EXPECT_EQ(parser.parseMultiDrag(QString::fromUtf8(c.text)), c.expected);
    }
}

TEST(DragDataWriter, WritesCompactJsonThatReadsBack) {
    const QString single = DragDataWriter::singlePayload(full(12, 3, 5));
    EXPECT_FALSE(single.contains(' '));
    const QJsonObject object = QJsonDocument::fromJson(single.toUtf8()).object();
    // QJsonObject returns its keys sorted, so this shows which members are written, not in which
    // order.
    EXPECT_EQ(object.keys(), (QStringList{"id", "sourceIndex", "sourcePageId"}));
    DragDataParser parser;
    EXPECT_EQ(parser.parse(single), full(12, 3, 5));
    EXPECT_FALSE(parser.isMultiDrag(single));

    // Ids beyond what a double holds exactly survive the round trip.
    const qint64 big = 9007199254740993LL;
    // The number is 2^53 + 1. As a double it would be rounded to 2^53, which is the page id used
    // here, so a detour through double would make id and page equal and fail the comparison.
    EXPECT_EQ(parser.parse(DragDataWriter::singlePayload(full(big, 0, big - 1))), full(big, 0, big - 1));

    const QString multi = DragDataWriter::multiPayload({full(1, 2, 9), full(4, 5, 9)});
    EXPECT_FALSE(multi.contains(' '));
    EXPECT_TRUE(parser.isMultiDrag(multi));
    EXPECT_EQ(parser.parseMultiDrag(multi), (std::vector<DragData>{full(1, 2, 9), full(4, 5, 9)}));
    // A multi-item text has no id at its top level, so the single-item reader refuses it.
    EXPECT_EQ(parser.parse(multi), std::nullopt);
}

TEST(DragDataWriter, OnlyTheLowestSelectedCellCarriesAMultiItemPayload) {
    RootPtr root = rootWithPages(1);
    std::vector<ItemPtr> apps;
    for (int i = 0; i < 10; ++i) {
        apps.push_back(root->pages[0]->insertItem(*app(QString("A%1").arg(i))));
    }
    const qint64 pageId = root->pages[0]->id;
    DragDataParser parser;
    // Out of order: the payload belongs to the lowest index, 2, not to the first entry, 5.
    const QList<qsizetype> selected{5, 2, 9};

    auto first = DragDataWriter::textForDraggedItem(2, selected, apps, pageId);
    ASSERT_TRUE(first);
    EXPECT_TRUE(first->carriesPayload);
    // The items are listed by position, 2, 5, 9, whatever the order of the selection, and each
    // takes its position as its source index.
    EXPECT_EQ(parser.parseMultiDrag(first->text),
              (std::vector<DragData>{full(apps[2]->id, 2, pageId), full(apps[5]->id, 5, pageId),
                                     full(apps[9]->id, 9, pageId)}));
    // The other selected cells still get a result, but one without a payload. Otherwise the same
    // list would travel three times, once with each cell.
    for (qsizetype other : {5, 9}) {
        auto text = DragDataWriter::textForDraggedItem(other, selected, apps, pageId);
        ASSERT_TRUE(text);
        EXPECT_EQ(text->text, QString());
        EXPECT_FALSE(text->carriesPayload);
        EXPECT_FALSE(parser.parse(text->text));
        EXPECT_FALSE(parser.isMultiDrag(text->text));
    }

    // A cell outside the selection, or a selection of one, drags alone.
    auto alone = DragDataWriter::textForDraggedItem(4, selected, apps, pageId);
    ASSERT_TRUE(alone);
    EXPECT_EQ(parser.parse(alone->text), full(apps[4]->id, 4, pageId));
    auto one = DragDataWriter::textForDraggedItem(7, {7}, apps, pageId);
    ASSERT_TRUE(one);
    EXPECT_EQ(parser.parse(one->text), full(apps[7]->id, 7, pageId));

    // Selected positions beyond the list are left out.
    auto beyond = DragDataWriter::textForDraggedItem(8, {8, 12}, apps, pageId);
    ASSERT_TRUE(beyond);
    // There are ten items, so position 12 has none. The two selected positions settle the form
    // before the missing one is dropped: one item is left, yet the text is a multi-item payload.
    EXPECT_EQ(parser.parseMultiDrag(beyond->text), (std::vector<DragData>{full(apps[8]->id, 8, pageId)}));
    auto none = DragDataWriter::textForDraggedItem(11, {11, 12}, apps, pageId);
    ASSERT_TRUE(none);
    // Even the dragged position is beyond the list here. Two selected positions still give a
    // multi-item text, with an empty list.
    EXPECT_EQ(parser.parseMultiDrag(none->text), std::vector<DragData>{});

    // Without a selection the item is dragged alone, and that needs the item itself: index 10 is
    // one past the last, so there is no result at all.
    EXPECT_FALSE(DragDataWriter::textForDraggedItem(10, {}, apps, pageId)); // no such item
}

TEST(DragMimeData, AnApplicationOffersItsFileUrlOnlyWhenAskedAndOnlyOnThePayloadItem) {
    RootPtr root = rootWithPages(1);
    auto withPath = app("Editor");
    withPath->customPath = "/Applications/Editor.app";
    std::vector<ItemPtr> apps{root->pages[0]->insertItem(*withPath),
                              root->pages[0]->insertItem(*app("Mail"))};
    auto g = root->pages[0]->insertItem(*group("G"));
    apps.push_back(g);

    // The caller owns the returned raw pointer, hence the unique_ptr. The empty selection means
    // that the item is dragged alone.
    std::unique_ptr<DragMimeData> editor(DragMimeData::forDraggedItem(0, {}, apps, root->pages[0]->id));
    ASSERT_TRUE(editor);
    EXPECT_TRUE(editor->hasText());
    EXPECT_TRUE(editor->hasUrls());
    EXPECT_EQ(editor->urls(), QList<QUrl>{QUrl::fromLocalFile("/Applications/Editor.app")});
    EXPECT_EQ(editor->data("text/uri-list"), QByteArray("file:///Applications/Editor.app\r\n"));
    // Offering the URL must not displace the drag text: both travel in the same object.
    EXPECT_EQ(DragDataParser().parse(editor->text())->id, apps[0]->id);

    // A bundle identifier nobody knows: declared, but nothing comes.
    std::unique_ptr<DragMimeData> mail(DragMimeData::forDraggedItem(1, {}, apps, root->pages[0]->id));
    ASSERT_TRUE(mail);
    // Having a provider does not mean having a URL: the lookup behind urls may still come to
    // nothing.
    EXPECT_TRUE(mail->hasFileURLProvider());
    EXPECT_TRUE(mail->urls().isEmpty());

    // Groups, and the non-payload cells of a multi-item drag, offer none.
    std::unique_ptr<DragMimeData> groupData(DragMimeData::forDraggedItem(2, {}, apps, root->pages[0]->id));
    EXPECT_FALSE(groupData->hasFileURLProvider());
    EXPECT_FALSE(groupData->hasUrls());
    // With 0 and 1 selected the payload goes to 0. The application at 1 had a provider when it was
    // dragged alone above, so it is the selection that takes it away.
    std::unique_ptr<DragMimeData> second(DragMimeData::forDraggedItem(1, {0, 1}, apps, root->pages[0]->id));
    EXPECT_FALSE(second->hasFileURLProvider());
    EXPECT_EQ(second->text(), QString());
    std::unique_ptr<DragMimeData> firstOfTwo(
        DragMimeData::forDraggedItem(0, {0, 1}, apps, root->pages[0]->id));
    EXPECT_TRUE(firstOfTwo->hasFileURLProvider());
}

TEST(DragFileURLProvider, PrefersTheCustomPathAndCopiesWhatItNeeds) {
    auto node = app("Editor", "com.example.editor");
    node->customPath = "/Volumes/Other/Editor.app";
    // The provider is made before the path changes and has to keep its own copy. If it read the
    // node in resolve, it would give the later path.
    auto provider = DragFileURLProvider::forApp(*node);
    node->customPath = "/elsewhere/Changed.app"; // after the drag started
    ASSERT_TRUE(provider);
    EXPECT_EQ(provider->resolve(), QUrl::fromLocalFile("/Volumes/Other/Editor.app"));

    // With neither a custom path nor a bundle identifier there is nothing to look up, so no
    // provider is made. An application with an unknown identifier does get one.
    auto nothing = std::make_shared<MosaroAppNode>(1, "Bare", "uuid-bare");
    EXPECT_FALSE(DragFileURLProvider::forApp(*nothing));
}
