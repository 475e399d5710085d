/*
 * Checks how applications are matched to categories and how pages are built or labelled from the
 * result. Each test makes application records or nodes in memory, runs one operation on a root and
 * compares the pages that come out. Layouts are written as short texts such as "1:35", meaning
 * category id and item count, with "-" for no category. The page capacity comes from a
 * test::GridSize, which has to be in scope before pages are filled. Icons are read through the
 * shared Workspace, which one test replaces and puts back.
 */
#include "discovery/PageTitleGenerator.h"
#include "discovery/CategoryManager.h"
#include "model/LaunchpadGroup.h"
#include "model/LaunchpadRoot.h"
#include "model/ModelFixtures.h"
#include "model/MosaroAppNode.h"
#include "model/MosaroPageNode.h"
#include "platform/Workspace.h"
#include "settings/Configuration.h"
#include "support/TestEnvironment.h"

#include <QSet>
#include <QUuid>

#include <gtest/gtest.h>

#include <mutex>

using namespace mosaro;

namespace {

// The path is built from the title, and the test of organizeByCategory() builds it again to check
// customPath. `category` is the raw type text, such as "public.app-category.games", not a category
// name.
OsxApp record(const QString& title, const QString& bundleId, std::optional<QString> category = std::nullopt) {
    return OsxApp{title, bundleId, 42, "/Applications/" + title + ".app", std::move(category)};
}

QString categoryText(const std::optional<qint64>& id) {
    return id ? QString::number(*id) : QStringLiteral("-");
}

// Adds nothing to the environment fixture. It only gives these tests their suite name.
class Categories : public test::EnvironmentTest {};

} // namespace

TEST_F(Categories, CategoryForPrefersTheTypeThenTheFirstKeywordRow) {
    struct Case {
        QString title;
        std::optional<QString> bundleId;
        std::optional<QString> type;
        // Empty when neither the type nor a keyword matches.
        std::optional<QString> expected;
    };
    // A type found in the map decides at once, so "Dull" becomes Internet through its news type
    // alone. Otherwise the title and the bundle id are searched row by row, and the first row with
    // a hit wins wherever the word stands in the text. "Builder" matches only when its bundle id
    // is given.
    const Case cases[] = {
        {"Safari", "com.apple.safari", "public.app-category.games", "Games"},
        {"Dull", "com.example.dull", "public.app-category.news", "Internet"},
        // a game sub-type is not in the map: the keywords decide
        {"Steam", "com.valve.steam", "public.app-category.action-games", "Games"},
        {"Dull", "com.example.dull", "public.app-category.action-games", std::nullopt},
        {"Microsoft Teams", "com.microsoft.x", std::nullopt, "Internet"},
        {"Builder", "com.apple.dt.Xcode", std::nullopt, "Development"},
        {"Builder", std::nullopt, std::nullopt, std::nullopt},
        // row order wins: "mail" (Internet) before "notes" (Productivity)
        {"Mail Notes", std::nullopt, std::nullopt, "Internet"},
        // any substring counts, in any case
        {"SEARCHLIGHT", std::nullopt, std::nullopt, "Internet"}, // "arc"
        {"Barcode", std::nullopt, std::nullopt, "Internet"},     // "arc" before "code"
        {"Encoder", std::nullopt, std::nullopt, "Development"},  // "code"
        {"Spotify", std::nullopt, std::nullopt, "Entertainment"},
        {"Affinity Photo", std::nullopt, std::nullopt, "Graphics & Design"},
        {"Ivory", "app.tapbots.mastodon", std::nullopt, "Social Media"},
        {"Coins", "com.example.budget", std::nullopt, "Finance"},
        {"Ledger", "com.example.budget", std::nullopt, "Internet"}, // "edge"
        {"", std::nullopt, std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title.toStdString() + " / " + c.bundleId.value_or("-").toStdString());
        EXPECT_EQ(PageTitleGenerator::categoryFor(c.title, c.bundleId, c.type), c.expected);
    }
}

TEST_F(Categories, TablesNameOnlyBuiltInCategories) {
    const auto& rows = PageTitleGenerator::categoryKeywords();
    QStringList names;
    for (const auto& row : rows) {
        names << row.category;
        for (const QString& keyword : row.keywords) {
            // Keywords have to be kept in lower case, while the text they are compared with may
            // have any case.
            EXPECT_EQ(keyword, keyword.toLower()) << keyword.toStdString();
        }
    }
    QStringList builtIn;
    for (const BuiltInCategory& category : CategoryManager::builtInCategories()) {
        builtIn << category.name;
    }
    // Compares order as well as content: one row per category, in catalogue order. That order
    // settles which row wins a match and how the pages are sorted.
    EXPECT_EQ(names, builtIn);
    EXPECT_EQ(PageTitleGenerator::systemCategoryMap().size(), 21);
    // Iterating a Qt map yields its values, so this checks the category names and not the type
    // texts.
    for (const QString& target : PageTitleGenerator::systemCategoryMap()) {
        EXPECT_TRUE(CategoryManager::builtInCategoryIds().contains(target)) << target.toStdString();
    }
}

TEST_F(Categories, OrganizeFillsPagesPerCategoryInTableOrder) {
    // 5 by 7 gives 35 places per page.
    test::GridSize size(5, 7);
    std::vector<OsxApp> apps;
    apps.push_back(record("Plain", "com.example.plain"));
    apps.push_back(record("Notion", "so.notion"));
    for (int i = 1; i <= 40; ++i) {
        apps.push_back(record(QString("Browser %1").arg(i), QString("com.example.b%1").arg(i)));
    }
    apps.push_back(record("Other", "com.example.other"));
    apps.push_back(record("Quest", "com.example.quest", "public.app-category.games"));

    RootPtr root = LaunchpadRoot::create();
    // Taken before the call, as the lower bound for every addedAt.
    const double before = currentTime();
    PageTitleGenerator::organizeByCategory(apps, root);

    QStringList layout;
    for (const PagePtr& page : root->pages) {
        EXPECT_TRUE(page->title.isEmpty());
        EXPECT_EQ(page->parentNode(), root);
        layout << QString("%1:%2").arg(categoryText(page->categoryId)).arg(page->items.size());
    }
    // The 40 browsers fill one page and put 5 on a second. Notion follows under 2 and Quest under
    // 6 through its type. The two applications without a match share the last page, although
    // "Plain" came first in the input.
    EXPECT_EQ(layout, QStringList({"1:35", "1:5", "2:1", "6:1", "-:2"}));
    EXPECT_EQ(root->pages[0]->items.front()->title, "Browser 1");
    EXPECT_EQ(root->pages[1]->items.back()->title, "Browser 40");
    // Input order is kept within a category, even with other applications in between.
    EXPECT_EQ(root->pages[4]->items[0]->title, "Plain");
    EXPECT_EQ(root->pages[4]->items[1]->title, "Other");

    // Ids in creation order: a page, its applications, the next page.
    qint64 expectedId = 2;
    QSet<QString> uuids;
    for (const PagePtr& page : root->pages) {
        // The first page takes 2, its 35 applications take 3 to 37, and the second page takes 38.
        EXPECT_EQ(page->id, expectedId++);
        for (const ItemPtr& item : page->items) {
            EXPECT_EQ(item->id, expectedId++);
            // Asserted before the cast, because a static_cast to the wrong node class would be
            // undefined behaviour.
            ASSERT_EQ(item->kind(), NodeKind::app);
            const auto& app = static_cast<const MosaroAppNode&>(*item);
            EXPECT_EQ(app.type, 4);
            EXPECT_FALSE(QUuid::fromString(app.uuid).isNull()) << app.uuid.toStdString();
            uuids.insert(app.uuid);
            EXPECT_TRUE(app.bundleId.has_value());
            EXPECT_EQ(app.customPath, "/Applications/" + app.title + ".app");
            EXPECT_FALSE(app.modDate.has_value());
            EXPECT_FALSE(app.bookmark.has_value());
            EXPECT_EQ(app.isTitleCustom, false);
            EXPECT_FALSE(app.categoryId.has_value());
            EXPECT_EQ(app.openCount, 0);
            EXPECT_FALSE(app.lastOpenedAt.has_value());
            ASSERT_TRUE(app.addedAt.has_value());
            EXPECT_GE(*app.addedAt, before);
        }
    }
    // Equal sizes mean that no two applications share a uuid, since a set drops duplicates.
    EXPECT_EQ(uuids.size(), qsizetype(apps.size()));
}

TEST_F(Categories, OrganizeFollowsTheGridSizeAndLeavesEmptyCategoriesOut) {
    struct Case {
        qint64 rows, cols;
        // Number of applications to create. All are called "Chrome" and so land in Internet.
        int internet;
        QStringList layout;
    };
    // A full page brings no empty one after it: 9 applications on 3 by 3 give one page and the
    // tenth opens a second. With no applications there are no pages at all.
    const Case cases[] = {
        {3, 3, 9, {"1:9"}},
        {3, 3, 10, {"1:9", "1:1"}},
        {3, 4, 25, {"1:12", "1:12", "1:1"}},
        {4, 3, 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(QString("%1x%2, %3").arg(c.rows).arg(c.cols).arg(c.internet).toStdString());
        test::GridSize size(c.rows, c.cols);
        std::vector<OsxApp> apps;
        for (int i = 0; i < c.internet; ++i) {
            apps.push_back(record(QString("Chrome %1").arg(i), QString("com.example.c%1").arg(i)));
        }
        RootPtr root = LaunchpadRoot::create();
        PageTitleGenerator::organizeByCategory(apps, root);
        QStringList layout;
        for (const PagePtr& page : root->pages) {
            layout << QString("%1:%2").arg(categoryText(page->categoryId)).arg(page->items.size());
        }
        EXPECT_EQ(layout, c.layout);
    }
}

namespace {

// Every file shows a small red icon; the paths asked for are recorded.
class RedIconWorkspace : public Workspace {
public:
    QImage iconForFile(const QString& path) override {
        // Guards `asked`, so icons may be requested from several threads at once.
        std::lock_guard lock(mutex);
        asked << path;
        QImage image(8, 8, QImage::Format_ARGB32);
        image.fill(Qt::red);
        return image;
    }
    std::mutex mutex;
    // The test reads and clears this without the lock, so it may do so only while no icons are
    // being requested.
    QStringList asked;
};

} // namespace

TEST_F(Categories, OrganizeReadsTheIconsOfThePagesAskedForOnly) {
    test::GridSize size(2, 2);
    auto workspace = std::make_shared<RedIconWorkspace>();
    Workspace::setShared(workspace);
    // Takes the workspace out of the shared slot on every way out of the test, so that later tests
    // do not get red icons.
    struct Restore {
        ~Restore() { Workspace::setShared(nullptr); }
    } restore;
    std::vector<OsxApp> apps;
    for (int i = 0; i < 10; ++i) {
        apps.push_back(record(QString("Chrome %1").arg(i), QString("com.example.c%1").arg(i)));
    }
    struct Case {
        // Chooses pages by their zero-based position in the root. An empty function selects every
        // page.
        PageTitleGenerator::IconPages pages;
        QString withIcons; // per page: the applications with an icon
    };
    // Ten applications at four per page give pages of 4, 4 and 2.
    const Case cases[] = {
        {{}, "4 4 2"},
        {[](std::size_t page) { return page == 1; }, "0 4 0"},
        {[](std::size_t page) { return page != 1; }, "4 0 2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.withIcons.toStdString());
        // The workspace serves all cases, so the paths recorded by the previous one must go first.
        workspace->asked.clear();
        RootPtr root = LaunchpadRoot::create();
        PageTitleGenerator::organizeByCategory(apps, root, c.pages);
        QStringList counts;
        int read = 0;
        for (const PagePtr& page : root->pages) {
            int n = 0;
            for (const ItemPtr& item : page->items) {
                // The comparison adds 1 for each application that holds an icon.
                n += !static_cast<const MosaroAppNode&>(*item).iconCache.isNull();
            }
            counts << QString::number(n);
            read += n;
        }
        EXPECT_EQ(counts.join(' '), c.withIcons);
        // One request for each icon kept. In the second case that means 4 requests and not 10, so
        // the page must be judged before its icons are read.
        EXPECT_EQ(workspace->asked.size(), read) << "no icon is read to be dropped";
    }
}

TEST_F(Categories, BundleIdHashIsStableAndPositive) {
    // The first eight bytes of each identifier's MD5, read big-endian, sign
    // bit cleared (worked out apart from the code).
    const std::pair<const char*, qint64> known[] = {
        {"com.apple.safari", 7061967228496795422},  // 62 01 25 c7 46 00 57 1e
        {"com.example.plain", 7508965996626129766}, // 68 35 34 ca 2b 63 33 66
        {"", 6061155539545534980},                  // d4 1d 8c d9 8f 00 b2 04: sign bit cleared
        {"manual_app_0123", 982203597679695151},    // 8d a1 7c f7 d8 cf 15 2f: sign bit cleared
        {"a", 919145239626757800},                  // 0c c1 75 b9 c0 f1 b6 a8
    };
    for (const auto& [id, hash] : known) {
        EXPECT_EQ(PageTitleGenerator::bundleIdHash(QString::fromUtf8(id)), hash) << id;
    }
}

TEST_F(Categories, PageCategoryNeedsAQuarterOfTheApplications) {
    // The largest case has 35 applications, exactly as many as this grid holds.
    test::GridSize size(5, 7);
    struct Case {
        int apps;
        int games;
        bool assigned;
    };
    // t = ceil(n * 0.25): 1..4 -> 1, 5..8 -> 2, 9 -> 3, 35 -> 9.
    const Case cases[] = {
        {1, 1, true},  {4, 1, true}, {5, 1, false},  {8, 2, true},
        {9, 2, false}, {9, 3, true}, {35, 8, false}, {35, 9, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(QString("%1 of %2").arg(c.games).arg(c.apps).toStdString());
        RootPtr root = LaunchpadRoot::create();
        PagePtr page = root->addPage();
        for (int i = 0; i < c.apps; ++i) {
            // The first `games` applications are named "Steam" and match Games. The others match
            // no keyword, but still count towards the total.
            const bool game = i < c.games;
            MosaroAppNode app(0, game ? QString("Steam %1").arg(i) : QString("Plain %1").arg(i),
                              QString("u%1").arg(i));
            app.bundleId = QString("com.example.p%1").arg(i);
            ASSERT_TRUE(page->insertItem(app));
        }
        PageTitleGenerator::assignPageCategories(root);
        // 6 is the id of Games. With 35 applications, 8 are one short of the 9 required and the
        // page stays without a category.
        EXPECT_EQ(page->categoryId, c.assigned ? std::optional<qint64>(6) : std::nullopt);
    }
}

TEST_F(Categories, OnlyUntitledUncategorisedRootPagesWithMatchesAreAssigned) {
    test::GridSize size(5, 7);
    // The uuid is derived from the title, so titles must differ within a page.
    auto appNamed = [](const QString& title, std::optional<QString> bundleId = std::nullopt) {
        MosaroAppNode app(0, title, "u-" + title);
        app.bundleId = std::move(bundleId);
        return app;
    };
    RootPtr root = LaunchpadRoot::create();
    struct Case {
        const char* name;
        QString title;
        std::optional<qint64> category;
        std::vector<MosaroAppNode> apps;
        bool withGroup;
        std::optional<qint64> expected;
    };
    // A title of blanks counts as no title, but a real title or an existing category keeps the
    // page out. In the last case Internet and Games have two matches each, and Internet wins
    // because its row comes first, although "Steam" was inserted before the others.
    const std::vector<Case> cases = {
        {"titled", "Work", std::nullopt, {appNamed("Slack")}, false, std::nullopt},
        {"blank title", " \t ", std::nullopt, {appNamed("Slack")}, false, 1},
        {"already categorised", "", 5, {appNamed("Slack")}, false, 5},
        {"only a group", "", std::nullopt, {}, true, std::nullopt},
        {"no match", "", std::nullopt, {appNamed("Plain")}, false, std::nullopt},
        {"groups do not count", "", std::nullopt, {appNamed("Slack")}, true, 1},
        {"bundle id decides", "", std::nullopt, {appNamed("Plain", "com.github.desktop")}, false, 3},
        {"the category type is not used",
         "",
         std::nullopt,
         {appNamed("Plain", "com.example.x")},
         false,
         std::nullopt},
        {"equal counts: first row wins",
         "",
         std::nullopt,
         {appNamed("Steam"), appNamed("Zoom"), appNamed("Chess"), appNamed("Skype")},
         false,
         1},
    };
    for (const Case& c : cases) {
        PagePtr page = root->addPage();
        page->title = c.title;
        page->categoryId = c.category;
        for (const MosaroAppNode& app : c.apps) {
            ASSERT_TRUE(page->insertItem(app));
        }
        if (c.withGroup) {
            // The group is titled "Games" on purpose: were group titles matched, the page holding
            // only a group would get a category.
            auto group = std::make_shared<LaunchpadGroup>(0, "Games", "g-" + QString(c.name));
            ASSERT_TRUE(page->insertItem(*group));
        }
    }
    // A page inside a group is never visited.
    auto stored = std::static_pointer_cast<LaunchpadGroup>(root->pages[3]->items[0]);
    // `stored` is taken from page 3, the "only a group" case, so reordering the table above means
    // changing that index.
    PagePtr inner = stored->addPage();
    // On a visited page this single match would be enough for Games, so the empty category checked
    // at the end shows that the page was passed over.
    ASSERT_TRUE(inner->insertItem(appNamed("Steam")));

    PageTitleGenerator::assignPageCategories(root);
    // One page was added per case and in the same order, so page i belongs to case i. The title is
    // compared too, because labelling a page must leave it unchanged, blanks included.
    for (std::size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].name);
        EXPECT_EQ(root->pages[i]->categoryId, cases[i].expected);
        EXPECT_EQ(root->pages[i]->title, cases[i].title);
    }
    EXPECT_FALSE(inner->categoryId.has_value());
}
