/*
 * Drives a real grid window through its child widgets, from the setup screen to a launched
 * application. The first test generates four sample bundles, creates the layout by a button click,
 * then goes through painting, keyboard selection, launch and search. Its steps build on each
 * other, since each needs the state left by the one before. The second test starts from a damaged
 * database file and expects the setup screen with an error. Each test makes its temporary
 * environment before the window, so the window is destroyed first.
 */
#include "views/main/GridListWindow.h"
#include "make-sample-apps/SampleApps.h"
#include "model/DatabaseNotFoundView.h"
#include "model/LaunchpadDB.h"
#include "model/LaunchpadRoot.h"
#include "model/MosaroAppNode.h"
#include "model/MosaroPageNode.h"
#include "model/MosaroState.h"
#include "platform/UserDefaults.h"
#include "settings/LanguageManager.h"
#include "support/TestEnvironment.h"
#include "views/GridTestSupport.h"
#include "views/grid/NonFocusCollectionView.h"
#include "views/grid/PageView.h"
#include "views/grid/SimpleCollectionViewItem.h"
#include "views/main/ContainerView.h"

#include <SQLiteCpp/Statement.h>

#include <QAccessible>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QTest>
#include <QThread>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>

#include <gtest/gtest.h>

using namespace mosaro;

namespace {

// Polls the condition until it holds or the time runs out, and returns its final value. The
// condition runs at least twice, so it must be harmless to repeat.
bool waitUntil(const std::function<bool()>& done, int ms = 20000) {
    QDeadlineTimer deadline(ms);
    while (!done() && !deadline.hasExpired()) {
        // Events have to be handled between the checks, or timers and queued signals of this
        // thread would not arrive while the test waits.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(5);
    }
    // Asked once more, so that a condition met in the last round still counts after the deadline.
    return done();
}

// The cells of the page on show, by title.
SimpleCollectionViewItem* findCell(GridListWindow& window, const QString& title) {
    PageView* page = window.containerView()->pageView();
    if (!page) {
        return nullptr;
    }
    for (CollectionViewCell* cell : page->collectionView()->visibleCells()) {
        // The cast is unchecked: it relies on the page's cells all being of this type.
        auto* item = static_cast<SimpleCollectionViewItem*>(cell);
        if (item->itemData && item->itemData->title == title) {
            return item;
        }
    }
    return nullptr;
}

} // namespace

TEST(GridListWindow, ANewLayoutShowsTheInstalledApplicationsAndLaunchesThem) {
    test::TempEnvironment env;
    // The status text is compared in English further down.
    LanguageManager::shared().setCurrentLanguage("en");
    const QString launchLog = env.home() + "/launches.log";
    // Set before the window exists; the launch is later recognised by the bundle id appearing in
    // this file.
    qputenv("MOSARO_LAUNCH_LOG", QFile::encodeName(launchLog));
    tools::SampleOptions options;
    options.root = env.systemRoot();
    options.count = 4;
    options.icons = false;
    const auto samples = tools::makeSampleApps(options);
    ASSERT_TRUE(samples.ok());

    GridListWindow window;
    ASSERT_TRUE(window.state());
    EXPECT_EQ(window.state()->state(), MosaroState::State::onboarding);
    auto* status = window.findChild<QLabel*>("grid_status");
    auto* search = window.findChild<QLineEdit*>("grid_search");
    ASSERT_TRUE(window.containerView());
    auto* setup = window.findChild<DatabaseNotFoundView*>();
    auto* create = window.findChild<QPushButton*>("create_db_from_scratch");
    auto* save = window.findChild<QPushButton*>("save_grid_to_file");
    ASSERT_TRUE(status && search && setup && create && save);
    // The setup screen stands in for the grid, without an error text.
    EXPECT_FALSE(setup->isHidden());
    EXPECT_FALSE(setup->errorMessage());
    EXPECT_TRUE(setup->isAncestorOf(create));
    EXPECT_FALSE(save->isEnabled());

    QTest::mouseClick(create, Qt::LeftButton);
    // The layout may not be ready when the click returns, so the test waits for the state instead
    // of checking it at once.
    ASSERT_TRUE(waitUntil([&] { return window.state()->isReady(); }));
    EXPECT_EQ(status->text(), "4 applications installed");
    EXPECT_TRUE(setup->isHidden());
    EXPECT_TRUE(save->isEnabled());

    window.resize(1200, 800);
    window.show();
    // The first page shows the sample applications as painted cells.
    const tools::SampleBundle& first = samples.bundles.front();
    SimpleCollectionViewItem* cell = findCell(window, first.name);
    ASSERT_TRUE(cell) << first.name.toStdString();
    ASSERT_TRUE(window.grab().save(test::screenshotPath("grid-list-window")));
    // The new layout sorts by category: the first page holds some of the four.
    const auto firstPageCount = window.state()->root()->pages[0]->items.size();
    EXPECT_EQ(window.containerView()->pageView()->collectionView()->visibleCells().size(), firstPageCount);
    QAccessibleInterface* list =
        QAccessible::queryAccessibleInterface(window.containerView()->pageView()->collectionView());
    ASSERT_TRUE(list);
    EXPECT_EQ(list->childCount(), int(firstPageCount));

    // An arrow key selects the first application of the page; Return launches it.
    QTest::keyClick(search, Qt::Key_Right);
    // The selection is read from the page's inputs, because which application comes first depends
    // on the category sorting.
    const auto selected = window.containerView()->pageView()->inputs().apps.front();
    // Makes sure that the cast on the next line is valid.
    ASSERT_EQ(selected->kind(), NodeKind::app);
    const auto& app = static_cast<const MosaroAppNode&>(*selected);
    EXPECT_TRUE(findCell(window, app.title)->isItemSelected);
    QTest::keyClick(search, Qt::Key_Return);
    // A log that cannot be opened yet counts as not launched, and the wait goes on.
    ASSERT_TRUE(waitUntil([&] {
        QFile f(launchLog);
        return f.open(QIODevice::ReadOnly) && f.readAll().contains(app.bundleId->toUtf8());
    }));
    // The single Return press must have been counted in the database too: one launch, so
    // open_count is 1.
    window.state()->db()->withConnection([&](SQLite::Database& db) {
        SQLite::Statement s(
            db, "SELECT open_count FROM items i JOIN apps a ON a.item_id = i.rowid WHERE a.title = ?");
        s.bind(1, app.title.toStdString());
        ASSERT_TRUE(s.executeStep());
        EXPECT_EQ(s.getColumn(0).getInt(), 1);
    });

    // Typing shows the matches in place of the page, the best one selected.
    QTest::keyClicks(search, first.name);
    EXPECT_EQ(window.containerView()->pageView()->inputs().apps.front()->title, first.name);
    EXPECT_TRUE(findCell(window, first.name)->isItemSelected);
    EXPECT_FALSE(window.activate(window.state()->root()->pages[0]->id)); // a page is not an application
    EXPECT_FALSE(window.activate(987654));                               // nor is an unknown id
    qunsetenv("MOSARO_LAUNCH_LOG");
}

TEST(GridListWindow, AnUnreadableDatabaseOffersANewStart) {
    test::TempEnvironment env;
    UserDefaults::standard().setBool("OnboardingCompleted", true);
    // The file exists but has no SQLite header, only 4096 letters. It must be in place before the
    // window is constructed.
    test::TempEnvironment::writeFile(MosaroState::defaultDatabasePath(), QByteArray(4096, 'x'));
    GridListWindow window;
    ASSERT_TRUE(window.state());
    auto* setup = window.findChild<DatabaseNotFoundView*>();
    ASSERT_TRUE(setup);
    EXPECT_FALSE(setup->isHidden());
    // Unlike on a first start, where the error message is empty, the screen gives the reason here.
    EXPECT_EQ(setup->errorMessage(), QString(DatabaseNotFoundView::corruptedDatabaseText));
    EXPECT_TRUE(window.findChild<QPushButton*>("create_db_from_scratch")->isEnabled());
}
