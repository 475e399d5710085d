#include "views/main/GridListWindow.h"
#include "make-sample-apps/SampleApps.h"
#include "model/LaunchpadDB.h"
#include "model/MosaroState.h"
#include "platform/UserDefaults.h"
#include "settings/LanguageManager.h"
#include "support/TestEnvironment.h"

#include <SQLiteCpp/Statement.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QTest>
#include <QThread>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QTreeWidget>

#include <gtest/gtest.h>

using namespace mosaro;

namespace {

bool waitUntil(const std::function<bool()>& done, int ms = 20000) {
    QDeadlineTimer deadline(ms);
    while (!done() && !deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(5);
    }
    return done();
}

QTreeWidgetItem* findItem(QTreeWidget* tree, const QString& title) {
    const auto hits = tree->findItems(title, Qt::MatchExactly | Qt::MatchRecursive);
    return hits.isEmpty() ? nullptr : hits.first();
}

} // namespace

TEST(GridListWindow, ANewLayoutShowsTheInstalledApplicationsAndLaunchesThem) {
    test::TempEnvironment env;
    LanguageManager::shared().setCurrentLanguage("en");
    const QString launchLog = env.home() + "/launches.log";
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
    auto* tree = window.findChild<QTreeWidget*>("grid_tree");
    auto* create = window.findChild<QPushButton*>("create_db_from_scratch");
    auto* save = window.findChild<QPushButton*>("save_grid_to_file");
    ASSERT_TRUE(status && tree && create && save);
    EXPECT_TRUE(status->text().startsWith(localized("database_not_found")));
    EXPECT_FALSE(save->isEnabled());

    QTest::mouseClick(create, Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return window.state()->isReady(); }));
    EXPECT_EQ(status->text(), "4 applications installed");
    EXPECT_TRUE(save->isEnabled());

    const tools::SampleBundle& first = samples.bundles.front();
    QTreeWidgetItem* item = findItem(tree, first.name);
    ASSERT_TRUE(item) << first.name.toStdString();
    tree->setCurrentItem(item);
    QTest::keyClick(tree, Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] {
        QFile f(launchLog);
        return f.open(QIODevice::ReadOnly) && f.readAll().contains(first.bundleId.toUtf8());
    }));
    window.state()->db()->withConnection([&](SQLite::Database& db) {
        SQLite::Statement s(
            db, "SELECT open_count FROM items i JOIN apps a ON a.item_id = i.rowid WHERE a.title = ?");
        s.bind(1, first.name.toStdString());
        ASSERT_TRUE(s.executeStep());
        EXPECT_EQ(s.getColumn(0).getInt(), 1);
    });
    EXPECT_FALSE(window.activate(tree->topLevelItem(0))); // a page is not an application
    qunsetenv("MOSARO_LAUNCH_LOG");
}

TEST(GridListWindow, AnUnreadableDatabaseOffersANewStart) {
    test::TempEnvironment env;
    UserDefaults::standard().setBool("OnboardingCompleted", true);
    test::TempEnvironment::writeFile(MosaroState::defaultDatabasePath(), QByteArray(4096, 'x'));
    GridListWindow window;
    ASSERT_TRUE(window.state());
    auto* status = window.findChild<QLabel*>("grid_status");
    EXPECT_TRUE(status->text().contains("corrupted"));
    EXPECT_TRUE(window.findChild<QPushButton*>("create_db_from_scratch")->isEnabled());
}
