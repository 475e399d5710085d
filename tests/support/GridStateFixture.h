#pragma once

// A ready MosaroState over a real layout database in a temporary HOME, with
// a manual clock, recorded analytics events, recorded notifications and an
// ActionManager with a toast manager. Trees are written to the database and
// loaded by the state, so items are found by title.

#include "actions/ActionManager.h"
#include "model/LaunchpadFixture.h"
#include "model/ModelFixtures.h"
#include "model/MosaroState.h"
#include "platform/Dispatch.h"
#include "platform/NotificationCenter.h"
#include "platform/UserDefaults.h"
#include "shell/AnalyticsService.h"
#include "support/RecordingAnalytics.h"
#include "support/StateTestSupport.h"
#include "support/TestEnvironment.h"
#include "views/overlays/ToastManager.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QThread>
#include <QThreadPool>

#include <gtest/gtest.h>

namespace mosaro::test {

class GridStateTest : public EnvironmentTest {
public:
    struct Posted {
        QString name;
        QVariant object;
        double at; // clock seconds
    };

    ManualClockScope time;
    GridSize gridSize{5, 7};
    QString dbPath = layoutDatabasePath(*env);
    std::shared_ptr<RecordingAnalytics> analytics = std::make_shared<RecordingAnalytics>();
    std::unique_ptr<MosaroState> state;
    std::unique_ptr<ToastManager> toasts = std::make_unique<ToastManager>();
    std::unique_ptr<ActionManager> manager;
    std::vector<Posted> posted;
    std::vector<NotificationCenter::Token> tokens;

    void SetUp() override {
        QDir().mkpath(QFileInfo(dbPath).absolutePath());
        AnalyticsService::shared().setClient(analytics);
        for (const char* name : {"NavigateToPage", "ShowRenameDialog", "DragDropComplete",
                                 "PagesRemovedAdjustCurrentPage", "ConfigurationChanged"}) {
            tokens.push_back(NotificationCenter::defaultCenter().addObserver(
                QString::fromLatin1(name), nullptr, [this](const Notification& n) {
                    posted.push_back({n.name, n.object, Dispatch::clock().now()});
                }));
        }
    }

    void TearDown() override {
        for (auto token : tokens) {
            NotificationCenter::defaultCenter().removeObserver(token);
        }
        manager.reset();
        if (state && state->db()) {
            state->db()->drainPersistenceQueue();
        }
        state.reset();
        stopBackgroundWorkAndWait();
        AnalyticsService::shared().setClient(nullptr);
    }

    // Lets what the last state started on the global queue (icon reads, the
    // list of stored icons) end before its database files go: a task still
    // reading a file deleted under it fails, and so would the next open.
    static void stopBackgroundWorkAndWait() {
        QElapsedTimer waited;
        waited.start();
        while (!QThreadPool::globalInstance()->waitForDone(10) && waited.elapsed() < 10000) {
            QCoreApplication::processEvents(); // a task may wait for the main thread
        }
        MainQueue::drain();
    }

    void settle(const std::function<bool()>& done) { test::settle(time, done); }

    // A state's surroundings in tests: the fixture's database, the test launch
    // arguments and the standard user defaults.
    MosaroState::Environment environment() const {
        MosaroState::Environment e;
        e.databasePath = dbPath;
        e.launchArguments = {"MosaroMac", "-ui-testing"};
        e.defaults = UserDefaults::standardShared();
        return e;
    }

    // Writes the tree into a fresh database and opens a ready state over it.
    void open(const RootPtr& tree) {
        if (state) { // a fresh start within one test
            manager.reset();
            state->db()->drainPersistenceQueue();
            state.reset();
            stopBackgroundWorkAndWait();
            for (const char* suffix : {"", "-wal", "-shm"}) {
                QFile::remove(dbPath + suffix);
            }
        }
        analytics = std::make_shared<RecordingAnalytics>();
        AnalyticsService::shared().setClient(analytics);
        {
            auto db = emptyLayoutDatabase(dbPath);
            db->persistRootSync(tree, false);
        }
        UserDefaults::standard().setBool("OnboardingCompleted", true);
        state = std::make_unique<MosaroState>(environment());
        settle([&] { return state->state() == MosaroState::State::ready; });
        time.advance(1.0); // whatever loading left on the queues
        QCoreApplication::processEvents();
        MainQueue::drain();
        manager = std::make_unique<ActionManager>(state.get(), toasts.get());
        state->actionManager = manager.get();
        state->toastManager = toasts.get();
        posted.clear();
    }

    RootPtr root() const { return state->root(); }

    // The item with the title anywhere in the live tree.
    ItemPtr item(const QString& title) const { return find(root(), title); }
    qint64 id(const QString& title) const {
        ItemPtr i = item(title);
        EXPECT_TRUE(i) << "no item " << title.toStdString();
        return i ? i->id : -1;
    }
    QList<qint64> ids(const QStringList& titles) const {
        QList<qint64> out;
        for (const QString& t : titles) {
            out << id(t);
        }
        return out;
    }

    static ItemPtr find(const RootPtr& tree, const QString& title) {
        for (const NodePtr& node : MosaroModel::allNodes(tree)) {
            if (node->isItem() && std::static_pointer_cast<MosaroItemNode>(node)->title == title) {
                return std::static_pointer_cast<MosaroItemNode>(node);
            }
        }
        return nullptr;
    }

    // The tree as the database file holds it now.
    RootPtr savedTree() const {
        state->db()->drainPersistenceQueue();
        auto reader = LaunchpadDB::open(dbPath);
        return reader->loadTree();
    }

    // Page titles per page: "A B | C" style, groups as "G(X Y)".
    static QString layout(const RootPtr& tree) {
        QStringList pages;
        for (const PagePtr& page : tree->pages) {
            pages << pageText(page);
        }
        return pages.join(QStringLiteral(" | "));
    }
    static QString pageText(const PagePtr& page) {
        QStringList items;
        for (const ItemPtr& i : page->items) {
            if (i->kind() == NodeKind::group) {
                QStringList inner;
                for (const PagePtr& p : std::static_pointer_cast<LaunchpadGroup>(i)->pages) {
                    inner << pageText(p);
                }
                items << i->title + "(" + inner.join(QStringLiteral(" / ")) + ")";
            } else {
                items << i->title;
            }
        }
        return items.join(QLatin1Char(' '));
    }

    std::vector<RecordingAnalytics::Event> events() const { return analytics->events(); }
    QStringList eventNames() const {
        QStringList out;
        for (const auto& e : analytics->events()) {
            out << e.name;
        }
        return out;
    }
    QStringList postedNames() const {
        QStringList out;
        for (const auto& p : posted) {
            out << p.name;
        }
        return out;
    }
};

// Builds a root from pages of titles; "G[X,Y]" is a group with one page
// holding X and Y. Titles are single words.
inline RootPtr tree(const std::vector<QStringList>& pages) {
    RootPtr root = LaunchpadRoot::create();
    for (const QStringList& titles : pages) {
        PagePtr page = root->addPage();
        for (const QString& title : titles) {
            const qsizetype open = title.indexOf('[');
            if (open < 0) {
                EXPECT_TRUE(page->insertItem(*app(title))) << "page full";
                continue;
            }
            auto g = std::static_pointer_cast<LaunchpadGroup>(page->insertItem(*group(title.left(open))));
            PagePtr inner = g->addPage();
            const QString body = title.mid(open + 1, title.size() - open - 2);
            for (const QString& member : body.split(',', Qt::SkipEmptyParts)) {
                inner->insertItem(*app(member));
            }
        }
    }
    return root;
}

// Titles "<prefix>0" .. "<prefix>n-1".
inline QStringList numbered(const QString& prefix, int n) {
    QStringList out;
    for (int i = 0; i < n; ++i) {
        out << prefix + QString::number(i);
    }
    return out;
}

} // namespace mosaro::test
