// The missing-applications popup: which installed bundles count as missing,
// the list, ticking and adding, the empty result and the browse panel, as a
// layer of the overlay stack over a real grid state.

#include "make-sample-apps/SampleApps.h"
#include "model/LaunchpadGroup.h"
#include "model/MosaroPageNode.h"
#include "platform/Dialogs.h"
#include "platform/PropertyList.h"
#include "settings/LanguageManager.h"
#include "settings/ReactiveLocalizedText.h"
#include "settings/Utils.h"
#include "support/GridStateFixture.h"
#include "support/WholeTexts.h"
#include "views/overlays/AppIconView.h"
#include "views/overlays/AppIdentity.h"
#include "views/overlays/GroupOverlay.h"
#include "views/overlays/MissingAppsOverlay.h"
#include "views/overlays/MissingAppsPopupView.h"
#include "views/overlays/OverlayContainer.h"
#include "views/overlays/RenameOverlay.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTest>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QLabel>
#include <QtWidgets/QScrollArea>

#include <gtest/gtest.h>

using namespace mosaro;
using namespace mosaro::test;

namespace {

// Writes just the Info.plist, which is enough for a bundle to be found. An empty id leaves the
// identifier key out altogether. A failed write returns only from this helper: the failure is
// recorded, but the calling test goes on.
void writeBundle(const QString& path, const QString& id) {
    QVariantMap info{{"CFBundleExecutable", "run"}};
    if (!id.isEmpty()) {
        info["CFBundleIdentifier"] = id;
    }
    ASSERT_TRUE(PropertyList::writeFile(path + "/Contents/Info.plist", info, PropertyList::Format::Xml))
        << path.toStdString();
}

// Without a path the item knows its application only by id. Two calls with the same id and no path
// give separate nodes with equal contents, which the cases with two items for two copies rely on.
AppPtr gridApp(const QString& id, const std::optional<QString>& path = std::nullopt) {
    auto node = std::make_shared<MosaroAppNode>(0, id, QStringLiteral("uuid-") + id);
    node->bundleId = id;
    node->customPath = path;
    return node;
}

// ---- What counts as missing -------------------------------------------------

class MissingAppsSearchTest : public EnvironmentTest {
protected:
    // Resolves links on the way to the root, so that this prefix matches the resolved paths it is
    // compared with and cut from.
    QString apps() const { return QDir(env->systemRoot()).canonicalPath() + "/Applications"; }
    // The listed bundles, as paths below apps().
    QStringList missing(const std::vector<AppPtr>& items) const {
        QStringList out;
        for (const OsxApp& app : MissingAppsPopupView::findMissingApps(items, QStringList{apps()})) {
            // Cuts the folder and its slash, leaving for example "b/Dup.app". An application
            // without a path would come out as an empty entry, since mid() starts beyond the end
            // of "?", and so would fail the comparison.
            out << app.customPath.value_or(QStringLiteral("?")).mid(apps().size() + 1);
        }
        return out;
    }
};

} // namespace

// Runs a table of cases, each on a freshly filled folder. An item with a path claims that bundle
// if the id matches as well, and never another copy. An item without one claims the first copy
// still free. Whatever nobody claims is missing.
TEST_F(MissingAppsSearchTest, AnItemClaimsItsOwnBundleOrOneCopyInPathOrder) {
    struct Bundle {
        QString path; // below apps()
        QString id;
    };
    struct Item {
        QString id;
        std::optional<QString> path; // below apps()
    };
    struct Case {
        const char* name;
        std::vector<Bundle> bundles;
        std::vector<Item> items;
        QStringList missing; // catalogue order: by id, then path
    };
    // "b" is written first although "C" sorts first, so the expected results cannot come from the
    // order in which the bundles were created.
    const std::vector<Bundle> copies{{"b/Dup.app", "com.dup"}, {"C/Dup.app", "com.dup"}};
    // In "path and no path together" the first item takes C/Dup.app and the second is left with
    // b/Dup.app, so nothing is missing. In the case with the link, "../link/./Dup.app" resolves to
    // b/Dup.app, which leaves C/Dup.app.
    const std::vector<Case> cases = {
        {"only what the grid lacks",
         {{"A.app", "com.a"}, {"B.app", "com.b"}, {"Cc.app", "com.c"}},
         {{"com.a", {}}, {"com.c", {}}},
         {"B.app"}},
        {"ids compare exactly", {{"A.app", "com.A"}}, {{"com.a", {}}}, {"A.app"}},
        // Plain code-point order: "C" comes before "b".
        {"an item without a path claims the first copy", copies, {{"com.dup", {}}}, {"b/Dup.app"}},
        {"an item with a path claims that copy", copies, {{"com.dup", "b/Dup.app"}}, {"C/Dup.app"}},
        {"two items without a path claim both copies", copies, {{"com.dup", {}}, {"com.dup", {}}}, {}},
        {"path and no path together", copies, {{"com.dup", "C/Dup.app"}, {"com.dup", {}}}, {}},
        {"a path through a link is compared resolved",
         copies,
         {{"com.dup", "../link/./Dup.app"}},
         {"C/Dup.app"}},
        {"a path claims only a bundle with the item's id",
         {{"X.app", "com.new"}},
         {{"com.old", "X.app"}},
         {"X.app"}},
        {"an item pointing nowhere claims no copy", {{"A.app", "com.a"}}, {{"com.a", "Gone.app"}}, {"A.app"}},
        {"nothing in the grid", {{"A.app", "com.a"}, {"B.app", "com.b"}}, {}, {"A.app", "B.app"}},
    };
    for (const Case& c : cases) {
        // Bundles left from the previous case would otherwise be listed as missing in this one.
        QDir(apps()).removeRecursively();
        for (const Bundle& b : c.bundles) {
            writeBundle(apps() + "/" + b.path, b.id);
        }
        // A link outside the scanned folders.
        QFile::link(apps() + "/b", apps() + "/../link");
        std::vector<AppPtr> items;
        for (const Item& i : c.items) {
            // The path is joined but not resolved, so the links and dots of a case reach the
            // search as they are.
            items.push_back(
                gridApp(i.id, i.path ? std::optional<QString>(apps() + "/" + *i.path) : std::nullopt));
        }
        EXPECT_EQ(missing(items), c.missing) << c.name;
    }
}

TEST_F(MissingAppsSearchTest, ABundleReachedTwiceThroughALinkedFolderIsListedOnce) {
    writeBundle(apps() + "/b/Dup.app", "com.dup");
    writeBundle(apps() + "/A.app", "com.a");
    // This link lies inside the scanned folder, so the catalogue meets Dup.app under b and again
    // under link. The assertion on the count of 3 makes sure of that; otherwise the test could
    // pass without any duplicate.
    QFile::link(apps() + "/b", apps() + "/link");
    ASSERT_EQ(Utils::installedApps(QStringList{apps()}).size(), 3u); // the catalogue sees both paths
    EXPECT_EQ(missing({}), (QStringList{"A.app", "b/Dup.app"}));
    // One item is enough to claim the bundle under both of its paths. Claiming by unresolved path
    // would leave link/Dup.app in the list.
    EXPECT_EQ(missing({gridApp("com.dup")}), QStringList{"A.app"});
}

TEST_F(MissingAppsSearchTest, BundlesWithoutIdentifierAreKnownByTheirManualId) {
    writeBundle(apps() + "/NoId.app", QString());
    writeBundle(apps() + "/Other.app", QString());
    QStringList both = missing({});
    // The ids of these bundles contain a hash of the path, so their catalogue order says nothing
    // about their names.
    both.sort();
    EXPECT_EQ(both, (QStringList{"NoId.app", "Other.app"}));
    // An item without a path carrying the manual id of the resolved path claims it.
    EXPECT_EQ(missing({gridApp(manualAppId(apps() + "/NoId.app"))}), QStringList{"Other.app"});
}

TEST_F(MissingAppsSearchTest, GridAppsAreDetachedCopiesFromPagesAndGroups) {
    // Each inner list is a page, and "Work[Notes,Maps]" is a group with two applications.
    RootPtr root = tree({{"Mail", "Work[Notes,Maps]"}, {"Music"}});
    auto notes = std::static_pointer_cast<MosaroAppNode>(GridStateTest::find(root, "Notes"));
    notes->customPath = QStringLiteral("/Applications/Notes.app");
    const std::vector<AppPtr> apps = MissingAppsPopupView::gridApps(root);
    QStringList ids;
    for (const AppPtr& a : apps) {
        ids << a->bundleId.value_or(QString());
        // No parent and a different object together show that these are copies, so later changes
        // in the tree do not reach them.
        EXPECT_FALSE(a->parentNode());
        EXPECT_NE(a, GridStateTest::find(root, a->title));
    }
    // A group's contents appear at the place of the group: Mail, then Notes and Maps from Work,
    // then Music from the second page.
    EXPECT_EQ(
        ids, (QStringList{"com.example.mail", "com.example.notes", "com.example.maps", "com.example.music"}));
    EXPECT_EQ(apps[1]->customPath, notes->customPath);
    // A missing tree is allowed and gives an empty list.
    EXPECT_TRUE(MissingAppsPopupView::gridApps(nullptr).empty());
}

// ---- The popup over a grid ------------------------------------------------------

namespace {

// Puts the real overlay container in a window over a grid state and replaces its surroundings:
// lists handed over for adding are collected in added, and requests for the browse panel in
// panels.
class MissingAppsPopupTest : public GridStateTest {
protected:
    std::unique_ptr<QWidget> window;
    // Owned by window through Qt's parent link and gone once that is reset.
    OverlayContainer* overlay = nullptr;
    std::vector<std::vector<OsxApp>> added;
    tools::SampleTree samples;
    // What the browse panel returns: no value stands for a dismissed panel, an empty list for one
    // confirmed without a choice.
    std::optional<QStringList> panelAnswer;
    std::vector<Dialogs::BundlePanel> panels;

    QString apps() const { return QDir(env->systemRoot()).canonicalPath() + "/Applications"; }

    void SetUp() override {
        GridStateTest::SetUp();
        // Answers in place of the system's panel, which would block the test. The handler captures
        // this fixture, so TearDown has to remove it before the fixture goes away.
        Dialogs::setBundlePanelHandler([this](const Dialogs::BundlePanel& panel) {
            panels.push_back(panel);
            return panelAnswer;
        });
    }
    void TearDown() override {
        Dialogs::setBundlePanelHandler(nullptr);
        // The container keeps plain pointers into the state, so the window must go before the base
        // class takes the state down.
        window.reset();
        GridStateTest::TearDown();
    }

    // Sample bundles on disk, and a grid holding the first `inGrid` of them
    // (the second one inside a group).
    void makeGrid(int count, int inGrid, bool icons = false) {
        samples = tools::makeSampleApps({env->systemRoot(), QString(), count, false, icons});
        ASSERT_TRUE(samples.ok()) << samples.errors.join("; ").toStdString();
        RootPtr root = LaunchpadRoot::create();
        PagePtr page = root->addPage();
        // The group is inserted even when inGrid is 0, so the tree always has a "Folder" item.
        auto folder = std::static_pointer_cast<LaunchpadGroup>(page->insertItem(*group("Folder")));
        PagePtr inner = folder->addPage();
        for (int i = 0; i < inGrid; ++i) {
            // inGrid must not exceed count, as it indexes the bundles made above. Sample 1 goes
            // into the group, so from two on a test also depends on groups being searched.
            const auto& b = samples.bundles[std::size_t(i)];
            (i == 1 ? inner : page)->insertItem(*app(b.name, b.bundleId));
        }
        // The tree is opened first because makeOverlay takes its pointer from the state.
        open(root);
        makeOverlay();
    }

    void makeOverlay() {
        window = std::make_unique<QWidget>();
        window->resize(1200, 900);
        OverlayContainer::Inputs in;
        in.database = state.get();
        in.closeGroupWithAnimation = [this] { state->closeOpenGroup(); };
        in.launchApp = [](const ItemPtr&) {};
        in.handleRename = [](const ItemPtr&) {};
        // Only records the list and changes nothing in the grid. A test that wants the
        // applications in the tree has to insert them itself.
        in.handleAddSelectedApps = [this](const std::vector<OsxApp>& list) { added.push_back(list); };
        overlay = new OverlayContainer(std::move(in), window.get());
        overlay->setGeometry(window->rect());
        window->show();
    }

    // Gives null once the popup has closed, and each opening can give a new object, so tests must
    // not keep an old pointer.
    MissingAppsPopupView* popup() const { return overlay->missingAppsOverlay()->popup(); }

    // Opens the popup and waits for the search to finish.
    MissingAppsPopupView* openPopup() {
        overlay->setShowMissingAppsPopup(true);
        MissingAppsPopupView* p = popup();
        // An expectation, not an assertion, because an assertion cannot be used in a function that
        // returns a value. Callers have to check for null themselves.
        EXPECT_TRUE(p);
        if (p) {
            settle([p] { return !p->isLoading(); });
        }
        // Lets the layout of the new tiles finish, since clicks are aimed at the centre of their
        // rectangles.
        QCoreApplication::processEvents();
        return p;
    }

    static QStringList titles(const std::vector<OsxApp>& list) {
        QStringList out;
        for (const OsxApp& a : list) {
            out << a.title;
        }
        return out;
    }
    QStringList sampleNames(std::initializer_list<int> indices) const {
        QStringList out;
        for (int i : indices) {
            out << samples.bundles[std::size_t(i)].name;
        }
        return out;
    }
    void click(QWidget* w) { QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center()); }
    void expectClosed() {
        EXPECT_FALSE(popup());
        EXPECT_FALSE(overlay->missingAppsOverlay()->showMissingAppsPopup());
        EXPECT_FALSE(overlay->isVisible());
        // Carries out deferred deletions now. Plain event processing may leave them pending, and
        // the old widgets would then still be there at the next opening.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
};

} // namespace

TEST_F(MissingAppsPopupTest, ScansOnOpeningAndListsWhatTheGridLacks) {
    makeGrid(5, 3);
    // Opened directly, because openPopup would wait until the loading state checked below is over.
    overlay->setShowMissingAppsPopup(true);
    MissingAppsPopupView* p = popup();
    ASSERT_TRUE(p);
    EXPECT_TRUE(overlay->isVisible());
    // Loading first: the indicator and its line, no select-all, no add target.
    EXPECT_TRUE(p->isLoading());
    EXPECT_TRUE(p->loadingView()->isVisible());
    EXPECT_FALSE(p->listView()->isVisible());
    EXPECT_FALSE(p->selectAllButton()->isVisible());
    EXPECT_FALSE(p->addTarget()->isVisible());
    EXPECT_TRUE(p->browseTarget()->isVisible());
    // Connected only after the opening, so a count of 1 also shows that the result arrives later,
    // through the event loop, and exactly once.
    QSignalSpy loaded(p, &MissingAppsPopupView::missingAppsLoaded);
    settle([p] { return !p->isLoading(); });
    EXPECT_EQ(loaded.count(), 1);
    // The grid holds samples 0 to 2, with 1 inside the group, so 3 and 4 are left. The list is
    // sorted by title without regard to case.
    QStringList expected = sampleNames({3, 4});
    expected.sort(Qt::CaseInsensitive);
    EXPECT_EQ(titles(p->missingApps()), expected);
    EXPECT_FALSE(p->loadingView()->isVisible());
    EXPECT_TRUE(p->listView()->isVisible());
    EXPECT_TRUE(p->selectAllButton()->isVisible());
    EXPECT_TRUE(p->addTarget()->isVisible());
    ASSERT_EQ(p->tiles().size(), 2u);
    EXPECT_EQ(p->tiles()[0]->app().title, expected[0]);
    EXPECT_EQ(p->tiles()[0]->titleLabel()->textFormat(), Qt::PlainText);
    EXPECT_LE(p->content()->width(), MissingAppsPopupView::cardWidth);
    EXPECT_LE(p->listView()->height(), MissingAppsPopupView::maximumListHeight);
}

TEST_F(MissingAppsPopupTest, TitlesSortWithoutRegardToCaseAndTiesKeepCatalogueOrder) {
    // No samples, so the four bundles written below make up the whole list.
    makeGrid(0, 0);
    // Catalogue order is by bundle id: zebra, Apple, Mango, apple.
    writeBundle(apps() + "/zebra.app", "com.a.zebra");
    writeBundle(apps() + "/Apple.app", "com.b.apple");
    writeBundle(apps() + "/Mango.app", "com.c.mango");
    // Apple.app and apple.app are separate bundles only on a file system that distinguishes case.
    writeBundle(apps() + "/apple.app", "com.d.apple");
    MissingAppsPopupView* p = openPopup();
    // The bundles carry no name of their own, so the titles come from the file names. "Apple" and
    // "apple" tie, and com.b.apple stays ahead of com.d.apple only if the sort is stable.
    EXPECT_EQ(titles(p->missingApps()), (QStringList{"Apple", "apple", "Mango", "zebra"}));
    QStringList ids;
    for (const OsxApp& a : p->missingApps()) {
        ids << a.bundleId;
    }
    EXPECT_EQ(ids.mid(0, 2), (QStringList{"com.b.apple", "com.d.apple"}));
}

TEST_F(MissingAppsPopupTest, TicksFollowClicksAndSelectAllTogglesEverything) {
    makeGrid(5, 1);
    MissingAppsPopupView* p = openPopup();
    ASSERT_EQ(p->tiles().size(), 4u);
    // Nothing ticked: the add target is dimmed and counts 0.
    EXPECT_EQ(p->addTargetText()->key(), QStringLiteral("add_selected_x"));
    EXPECT_EQ(p->addTargetText()->arguments(), QVariantList{0});
    EXPECT_DOUBLE_EQ(p->addTargetOpacity(), 0.6);
    EXPECT_DOUBLE_EQ(p->addTargetScale(), 1.0);
    AppIconView* second = p->tiles()[1];
    click(second);
    EXPECT_TRUE(second->isSelected());
    EXPECT_TRUE(second->badge()->isVisible());
    EXPECT_FALSE(p->tiles()[0]->isSelected());
    // The selection is keyed by path and not by bundle id, which keeps two copies with the same id
    // apart.
    EXPECT_EQ(p->selectedMissingAppIds(), QSet<QString>{*second->app().customPath});
    EXPECT_EQ(p->addTargetText()->arguments(), QVariantList{1});
    EXPECT_DOUBLE_EQ(p->addTargetOpacity(), 1.0);
    EXPECT_DOUBLE_EQ(p->addTargetScale(), 1.02);
    EXPECT_EQ(p->selectAllText()->key(), QStringLiteral("select_all"));
    click(second);
    EXPECT_FALSE(second->isSelected());
    EXPECT_FALSE(second->badge()->isVisible());
    EXPECT_TRUE(p->selectedMissingAppIds().isEmpty());
    EXPECT_DOUBLE_EQ(p->addTargetOpacity(), 0.6);
    // Select all, then the same button empties the selection.
    click(p->tiles()[0]);
    click(p->selectAllButton());
    EXPECT_EQ(p->selectedMissingAppIds().size(), 4);
    for (AppIconView* tile : p->tiles()) {
        EXPECT_TRUE(tile->isSelected());
    }
    EXPECT_EQ(p->selectAllText()->key(), QStringLiteral("deselect_all"));
    EXPECT_EQ(p->addTargetText()->arguments(), QVariantList{4});
    // Unticking one tile turns the button back.
    click(p->tiles()[3]);
    EXPECT_EQ(p->selectAllText()->key(), QStringLiteral("select_all"));
    // With three of four ticked the first click completes the selection, and the second one
    // empties it.
    click(p->selectAllButton());
    click(p->selectAllButton());
    EXPECT_TRUE(p->selectedMissingAppIds().isEmpty());
    EXPECT_EQ(p->selectAllText()->key(), QStringLiteral("select_all"));
}

TEST_F(MissingAppsPopupTest, AddHandsOverExactlyTheTickedAppsInListOrderAndTheNextShowingStartsAfresh) {
    makeGrid(6, 1);
    QSignalSpy closed(overlay, &OverlayContainer::missingAppsPopupClosed);
    MissingAppsPopupView* p = openPopup();
    ASSERT_EQ(p->tiles().size(), 5u);
    // Nothing ticked: a click does nothing and the popup stays.
    click(p->addTarget());
    EXPECT_TRUE(added.empty());
    EXPECT_EQ(popup(), p);
    // Ticked out of order; handed over in list order.
    const std::vector<OsxApp> list = p->missingApps();
    for (int i : {4, 0, 2}) {
        click(p->tiles()[std::size_t(i)]);
    }
    click(p->addTarget());
    ASSERT_EQ(added.size(), 1u);
    // Clicked as 4, 0, 2 and expected as 0, 2, 4.
    EXPECT_EQ(titles(added[0]), (QStringList{list[0].title, list[2].title, list[4].title}));
    // Index 1 of the result is list entry 2, so id and path are checked against the same
    // application as the title.
    EXPECT_EQ(added[0][1].bundleId, list[2].bundleId);
    EXPECT_EQ(added[0][1].customPath, list[2].customPath);
    EXPECT_EQ(closed.count(), 1);
    expectClosed();
    // The grid screen adds them; the next showing scans the tree again from nothing ticked.
    for (const OsxApp& a : added[0]) {
        auto node = app(a.title, a.bundleId);
        node->customPath = a.customPath;
        root()->insertItem(*node);
    }
    p = openPopup();
    ASSERT_TRUE(p);
    EXPECT_TRUE(p->selectedMissingAppIds().isEmpty());
    EXPECT_EQ(titles(p->missingApps()), (QStringList{list[1].title, list[3].title}));
}

TEST_F(MissingAppsPopupTest, ReturnAtTheWindowAddsWhatIsTicked) {
    makeGrid(4, 1);
    window->activateWindow();
    // The keys below go to the native window and travel on through the focus, as real ones do, so
    // the window must be active before the popup opens.
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    MissingAppsPopupView* p = openPopup();
    ASSERT_TRUE(p);
    ASSERT_EQ(p->tiles().size(), 3u);
    // Nothing ticked: Return adds nothing and the popup stays.
    QTest::keyClick(window->windowHandle(), Qt::Key_Return);
    QCoreApplication::processEvents();
    EXPECT_TRUE(added.empty());
    ASSERT_EQ(popup(), p);
    const std::vector<OsxApp> list = p->missingApps();
    click(p->tiles()[2]);
    click(p->tiles()[0]);
    QTest::keyClick(window->windowHandle(), Qt::Key_Return);
    QCoreApplication::processEvents();
    ASSERT_EQ(added.size(), 1u) << "Return did not add the ticked applications";
    EXPECT_EQ(titles(added[0]), (QStringList{list[0].title, list[2].title}));
    expectClosed();
}

TEST_F(MissingAppsPopupTest, TextsAreWholeInEveryLanguageWithNothingAndEverythingTicked) {
    makeGrid(4, 1);
    for (const QString& code : LanguageManager::supportedLanguages()) {
        SCOPED_TRACE(code.toStdString());
        // Set before the popup opens, so every text is built and laid out in this language from
        // the start.
        LanguageManager::shared().setCurrentLanguage(code);
        MissingAppsPopupView* p = openPopup();
        ASSERT_TRUE(p);
        // The order matters: the popup is first checked with nothing ticked, and the click then
        // leads to the longer state with everything ticked.
        for (bool all : {false, true}) {
            if (all) {
                click(p->selectAllButton());
            }
            QWidget* card = p->findChild<QWidget*>("missing_apps_card");
            ASSERT_TRUE(card);
            // Once the layouts have passed the new texts up.
            (void)QTest::qWaitFor([card] { return cutTexts(card).isEmpty(); }, 5000);
            EXPECT_EQ(cutTexts(card), QStringList()) << "all ticked: " << all;
            // Long translations may widen the card beyond its usual width, but it has to stay
            // inside the popup.
            EXPECT_GE(card->width(), MissingAppsPopupView::cardWidth);
            EXPECT_TRUE(p->rect().contains(card->geometry()));
        }
        p->cancel();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    // The language manager is shared by the whole process, so English is restored for the tests
    // that follow.
    LanguageManager::shared().setCurrentLanguage("en");
}

TEST_F(MissingAppsPopupTest, FooterTextsAreDrawnInTheirColours) {
    makeGrid(3, 1);
    MissingAppsPopupView* p = openPopup();
    ASSERT_TRUE(p);
    const QColor primary = p->palette().color(QPalette::WindowText);
    const struct {
        QAbstractButton* target;
        QColor text;
    } cases[] = {{p->cancelTarget(), primary}, {p->browseTarget(), Qt::white}, {p->addTarget(), Qt::white}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.target->objectName().toStdString());
        auto* label = c.target->findChild<QLabel*>();
        ASSERT_TRUE(label);
        // The colour the label draws its text in.
        EXPECT_EQ(label->palette().color(label->foregroundRole()), c.text);
    }
}

TEST_F(MissingAppsPopupTest, EverythingPresentShowsTheEmptyResult) {
    // All three samples are in the grid, one of them in the group, so an empty result also depends
    // on groups being searched.
    makeGrid(3, 3);
    MissingAppsPopupView* p = openPopup();
    EXPECT_TRUE(p->missingApps().empty());
    EXPECT_TRUE(p->emptyView()->isVisible());
    EXPECT_FALSE(p->listView()->isVisible());
    EXPECT_FALSE(p->loadingView()->isVisible());
    EXPECT_FALSE(p->selectAllButton()->isVisible());
    EXPECT_FALSE(p->addTarget()->isVisible());
    EXPECT_TRUE(p->cancelTarget()->isVisible());
    EXPECT_TRUE(p->browseTarget()->isVisible());
    // findChildren follows the order of the children, so the comparison also fixes the heading
    // before the explanation.
    const auto texts = p->emptyView()->findChildren<ReactiveLocalizedText*>();
    QStringList keys;
    for (auto* t : texts) {
        keys << t->key();
    }
    EXPECT_EQ(keys, (QStringList{"all_apps_added", "all_available_applications_already_in_mosaro"}));
}

TEST_F(MissingAppsPopupTest, CancelEscapeAndTheBackdropCloseWithoutAdding) {
    makeGrid(3, 1);
    QSignalSpy closed(overlay, &OverlayContainer::missingAppsPopupClosed);
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    const std::vector<std::pair<const char*, std::function<void(MissingAppsPopupView*)>>> ways = {
        {"cancel", [this](MissingAppsPopupView* p) { click(p->cancelTarget()); }},
        {"escape", [](MissingAppsPopupView* p) { QTest::keyClick(p->content(), Qt::Key_Escape); }},
        {"backdrop", [](MissingAppsPopupView* p) { QTest::mouseClick(p, Qt::LeftButton, {}, QPoint(5, 5)); }},
    };
    int n = 0;
    for (const auto& [name, close] : ways) {
        MissingAppsPopupView* p = openPopup();
        ASSERT_TRUE(p) << name;
        // Something is ticked each time, so an empty added list shows that closing drops the
        // selection.
        click(p->tiles()[0]);
        close(p);
        // Exactly one more signal for each way of closing, so a popup that reports its closing
        // twice fails as well.
        EXPECT_EQ(closed.count(), ++n) << name;
        EXPECT_TRUE(added.empty()) << name;
        expectClosed();
    }
}

TEST_F(MissingAppsPopupTest, BrowsedBundlesAreAddedAtOnceInPanelOrder) {
    makeGrid(3, 2);
    writeBundle(apps() + "/Plain.app", QString());
    // Gives Plain.app a second path outside the scanned folder, for the choice made through a link
    // further down.
    QFile::link(apps(), env->home() + "/apps-link");
    QSignalSpy closed(overlay, &OverlayContainer::missingAppsPopupClosed);
    MissingAppsPopupView* p = openPopup();
    // This tick is never handed over: the two entries expected at the end are just the ones chosen
    // in the panel.
    click(p->tiles()[0]);
    // Dismissed, or confirmed with nothing: the popup stays with its ticks.
    for (const std::optional<QStringList>& answer :
         {std::optional<QStringList>(), std::optional(QStringList())}) {
        panelAnswer = answer;
        click(p->browseTarget());
        EXPECT_EQ(popup(), p);
        EXPECT_EQ(p->selectedMissingAppIds().size(), 1);
    }
    ASSERT_EQ(panels.size(), 2u);
    EXPECT_EQ(panels[0].title, QStringLiteral("Select Applications to Add"));
    // One without an identifier, picked through a link, and one already in the grid.
    const QString plain = env->home() + "/apps-link/Plain.app";
    const QString present = samples.bundles[0].path;
    // The second bundle is already in the grid. Browsing does not filter such a choice out, unlike
    // the scan.
    panelAnswer = QStringList{plain, present};
    click(p->browseTarget());
    ASSERT_EQ(added.size(), 1u);
    ASSERT_EQ(added[0].size(), 2u);
    const OsxApp& first = added[0][0];
    // The manual id hashes the path as the panel gave it.
    EXPECT_EQ(first.bundleId, QStringLiteral("manual_app_") + md5Hex(plain));
    // "manual_app_" has 11 characters and an MD5 in hex has 32.
    EXPECT_EQ(first.bundleId.size(), 43);
    EXPECT_EQ(first.customPath, plain);
    EXPECT_EQ(first.title, QStringLiteral("Plain"));
    EXPECT_GT(first.modDate, 0);
    EXPECT_FALSE(first.category);
    EXPECT_EQ(added[0][1].bundleId, samples.bundles[0].bundleId);
    EXPECT_EQ(added[0][1].customPath, present);
    EXPECT_EQ(closed.count(), 1);
    expectClosed();
}

TEST_F(MissingAppsPopupTest, IconsAreLookedUpForTilesInView) {
    // Nothing in the grid, so all 30 samples are listed, and they are written with icons so that a
    // lookup can succeed.
    makeGrid(30, 0, true);
    MissingAppsPopupView* p = openPopup();
    ASSERT_EQ(p->tiles().size(), 30u);
    AppIconView* first = p->tiles().front();
    settle([first] { return !first->appIcon().isNull(); });
    EXPECT_FALSE(first->iconLabel()->pixmap().isNull());
    // Rows far below the list's 400 points wait until they are scrolled to.
    AppIconView* last = p->tiles().back();
    // Checked before any scrolling. Bringing the tile into view is then the only thing that can
    // start its lookup.
    EXPECT_FALSE(last->iconRequested());
    p->listView()->ensureWidgetVisible(last);
    QCoreApplication::processEvents();
    EXPECT_TRUE(last->iconRequested());
    settle([last] { return !last->appIcon().isNull(); });
}

TEST_F(MissingAppsPopupTest, LayersStackGroupThenMissingAppsThenRename) {
    makeGrid(3, 2);
    ItemPtr folder = item("Folder");
    state->setOpenGroup(std::static_pointer_cast<LaunchpadGroup>(folder));
    overlay->setOpenGroup(state->openGroup());
    overlay->setShowMissingAppsPopup(true);
    overlay->setRenameTarget(folder);
    overlay->setShowRenamePopup(true);
    // Qt paints sibling widgets in the order of this list, so a smaller index means further back.
    const QObjectList order = overlay->children();
    const auto at = [&](QObject* o) { return order.indexOf(o); };
    ASSERT_TRUE(overlay->groupOverlay());
    EXPECT_LT(at(overlay->groupOverlay()), at(overlay->missingAppsOverlay()));
    EXPECT_LT(at(overlay->missingAppsOverlay()), at(overlay->renameOverlay()));
    // A group opened later still goes behind the popups.
    overlay->setOpenGroup(nullptr);
    overlay->setOpenGroup(state->openGroup());
    const QObjectList again = overlay->children();
    EXPECT_LT(again.indexOf(overlay->groupOverlay()), again.indexOf(overlay->missingAppsOverlay()));
    EXPECT_LT(again.indexOf(overlay->missingAppsOverlay()), again.indexOf(overlay->renameOverlay()));
    // Lets the running search finish before TearDown takes the window and the state away.
    settle([this] { return popup() && !popup()->isLoading(); });
}
