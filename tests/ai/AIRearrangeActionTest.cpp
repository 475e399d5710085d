// One instruction run against a loopback service over a real layout database.

#include "ai/AIRearrangeAction.h"
#include "ai/LoopbackHttpService.h"
#include "model/LaunchpadDB.h"
#include "model/LaunchpadGroup.h"
#include "settings/LanguageManager.h"
#include "support/GridStateFixture.h"

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>

#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

namespace mosaro {
namespace {

using test::LoopbackHttpService;
using test::tree;

// Every row of every table, for comparing what a database file holds.
QStringList contentOf(const QString& path) {
    // Opened read-only, so taking the comparison leaves the file as it was, and a missing file
    // throws instead of being created empty.
    SQLite::Database db(path.toStdString(), SQLite::OPEN_READONLY);
    QStringList tables;
    SQLite::Statement names(db, "SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name");
    while (names.executeStep()) {
        tables << QString::fromStdString(names.getColumn(0).getString());
    }
    QStringList rows;
    for (const QString& table : tables) {
        // Table names come from the file's own catalogue.
        SQLite::Statement all(db, ("SELECT * FROM \"" + table + "\" ORDER BY 1").toStdString());
        // The table name becomes the first cell, so a row of the dbinfo table reads
        // "dbinfo|key|value". savedContent() relies on that form when it filters by prefix.
        while (all.executeStep()) {
            QStringList cells{table};
            for (int i = 0; i < all.getColumnCount(); ++i) {
                cells << QString::fromStdString(all.getColumn(i).getString());
            }
            rows << cells.join(QLatin1Char('|'));
        }
    }
    return rows;
}

// A test calls open() to lay out the grid, answer() to fix what the service replies, then run() to
// carry the instruction through. The ids in the answers belong to the opened tree, so answers
// naming items are built after open().
class AIRunTest : public test::GridStateTest {
protected:
    LoopbackHttpService service;
    // Kept beyond the end of run(), so that a test can still cancel a run it started. The next run
    // replaces it.
    std::shared_ptr<AIRearrangeAction::Handle> handle;
    std::vector<QString> refreshes;
    // Declared after refreshes on purpose: members are built in order of declaration, so the list
    // already exists when the observer is registered and could first be called.
    NotificationCenter::Token refreshToken = NotificationCenter::defaultCenter().addObserver(
        QStringLiteral("ForceRefreshCurrentPage"), nullptr,
        [this](const Notification& n) { refreshes.push_back(n.name); });

    // The observer captures this. It is taken out here, while the members are still alive, so that
    // no later notification writes into a destroyed list.
    ~AIRunTest() override { NotificationCenter::defaultCenter().removeObserver(refreshToken); }

    // One handler serves both kinds of request. A PATCH is an outcome report and gets an empty
    // 200, so that the canned status and body reach the instruction request alone. Both values are
    // captured by copy, as callers pass temporaries.
    void answer(int status, const QByteArray& body) {
        service.setHandler([status, body](const LoopbackHttpService::Request& request) {
            if (request.method == "PATCH") {
                return std::optional(LoopbackHttpService::Reply{200, {}});
            }
            return std::optional(LoopbackHttpService::json(status, body));
        });
    }

    // currentPage is an index from 0, while the request counts from 1: the default 0 goes out as
    // "currentPage": 1.
    AIRearrangeAction action(std::optional<qint64> currentPage = 0) {
        return {QStringLiteral("tidy up"), state.get(), currentPage, AIAPIClient(service.baseURL())};
    }

    // Makes the asynchronous run look synchronous: the callback stores the result and settle()
    // waits until it is there. If it ends without one, a default result comes back, so that the
    // caller's expectations fail instead of an empty optional being read.
    AIRearrangeResult run(std::optional<qint64> currentPage = 0) {
        std::optional<AIRearrangeResult> result;
        handle = action(currentPage).execute([&](AIRearrangeResult r) { result = std::move(r); });
        settle([&] { return result.has_value(); });
        return result.value_or(AIRearrangeResult{});
    }

    // The outcome reports the service has received: "id outcome reason".
    QStringList outcomes() const {
        // Built anew from the service's request list at each call, so clearRequests() empties this
        // as well. A report without a reason ends in a space, since the missing value reads as
        // empty text.
        QStringList out;
        for (const auto& request : service.requests()) {
            if (request.method == "PATCH") {
                const QJsonObject body = QJsonDocument::fromJson(request.body).object();
                out << QString::fromLatin1(request.target) + " " + body.value("outcome").toString() + " " +
                           body.value("reason").toString();
            }
        }
        return out;
    }

    // The file's rows, but for the mark that an AI change is undecided.
    QStringList savedContent() {
        // Saves are queued, and contentOf() reads the file through a connection of its own.
        // Without the drain it could miss writes still waiting.
        state->db()->drainPersistenceQueue();
        QStringList rows = contentOf(dbPath);
        // The mark is in the file while a change awaits its decision. Left in, it would make an
        // otherwise untouched file differ from the rows taken before the run.
        rows.removeIf([](const QString& row) { return row.startsWith("dbinfo|ai_change_undecided|"); });
        return rows;
    }
};

// Not valid JSON until withIds() has put a number in place of %A%. target_page counts from 1, so 2
// means the second page.
const QByteArray moveAToPage2 = R"({"id":"run-1","action":"move_to_page","success":true,"confidence":0.8,
                                    "reason":"Moved","mutations":{"app_ids":[%A%],"target_page":2}})";

// With A mapped to 7, "[%A%]" becomes "[7]". Names that do not occur in the body are passed over,
// so a table of cases can share one map.
QByteArray withIds(QByteArray body, const std::map<QByteArray, qint64>& ids) {
    for (const auto& [name, id] : ids) {
        body.replace("%" + name + "%", QByteArray::number(id));
    }
    return body;
}

TEST_F(AIRunTest, TheGridIsDescribedPageByPage) {
    // Each inner list is a page, and "G[B,C]" is a group G holding B and C. layout() writes the
    // same things as "G(B C)", with " | " between pages.
    open(tree({{"A", "G[B,C]"}, {"D"}}));
    root()->pages[1]->title = QStringLiteral("Work");
    // An application without a bundle id must still be described, with empty text in that place,
    // or the service could never name it in an answer.
    std::static_pointer_cast<MosaroAppNode>(item("D"))->bundleId.reset();
    const auto pages = AIRearrangeAction::buildGridSnapshot(root());
    ASSERT_EQ(pages.size(), 2u);
    // Applications and groups go into separate lists, so the snapshot does not say whether A
    // stands before or after G. A missing title and a page without groups are both nullopt, not
    // empty values.
    EXPECT_EQ(pages[0],
              (AIRearrangeRequest::AIPage{
                  1,
                  std::nullopt,
                  {{id("A"), "A", "com.example.a"}},
                  std::vector<AIRearrangeRequest::AIGroup>{
                      {id("G"), "G", {{id("B"), "B", "com.example.b"}, {id("C"), "C", "com.example.c"}}}}}));
    EXPECT_EQ(pages[1],
              (AIRearrangeRequest::AIPage{2, QStringLiteral("Work"), {{id("D"), "D", ""}}, std::nullopt}));
}

TEST_F(AIRunTest, AppliedChangesWaitForAcceptBeforeTheFileChanges) {
    open(tree({{"A", "B", "C"}, {"D"}}));
    const QStringList before = savedContent();
    answer(200, withIds(moveAToPage2, {{"A", id("A")}}));

    const AIRearrangeResult result = run(0);
    // One application moved, hence a change count of 1. The reason is the one the service sent,
    // and the id is kept for the outcome report.
    EXPECT_EQ(result, (AIRearrangeResult{true, "move_to_page", 0.8, "Moved", 1, true, QStringLiteral("run-1"),
                                         false}));
    // A joins the end of page 2, behind D, and page 1 closes the gap it leaves.
    EXPECT_EQ(layout(root()), QStringLiteral("B C | D A"));
    EXPECT_TRUE(state->isAIPendingConfirmation);
    EXPECT_FALSE(state->isScanning());
    // The snapshot has to last as long as the change is undecided. Accepting removes it, as
    // checked at the end.
    EXPECT_TRUE(QFileInfo::exists(state->snapshotPath()));
    // The request carried the page on screen, counted from 1.
    ASSERT_FALSE(service.requests().isEmpty());
    EXPECT_EQ(
        QJsonDocument::fromJson(service.requests().front().body).object().value("currentPage").toInteger(),
        1);
    // Page 2 exists and is not the one on screen: the grid turned there first.
    ASSERT_FALSE(posted.empty());
    // targetIndex counts from 0, so target_page 2 arrives as 1.
    EXPECT_EQ(posted.front().name, QStringLiteral("NavigateToPage"));
    EXPECT_EQ(posted.front().object.toMap().value("targetIndex").toLongLong(), 1);

    state->cleanUpAfterEdit(); // the usual saves after an edit write nothing now
    // Moves the fixture's clock on, so that a save put off by a delay would show in the file by
    // now.
    time.advance(1.0);
    EXPECT_EQ(savedContent(), before);
    // Applying the change is not yet an outcome: nothing is reported while the user has still to
    // decide.
    EXPECT_TRUE(outcomes().isEmpty());

    state->acceptAIMutations();
    EXPECT_EQ(layout(savedTree()), QStringLiteral("B C | D A"));
    EXPECT_FALSE(QFileInfo::exists(state->snapshotPath()));
    EXPECT_FALSE(state->isAIPendingConfirmation);
}

TEST_F(AIRunTest, RevertRestoresTheTreeAndTheRemovedApplications) {
    open(tree({{"A", "B", "G[C]"}, {"D"}}));
    // A removal made before the run. The revert has to take back the removal of B and yet keep
    // this one, which the comparison of all rows covers.
    state->db()->addRemovedApp(QStringLiteral("com.example.old"), 5);
    const QStringList before = savedContent();
    const QString layoutBefore = layout(root());
    // The steps build on each other: "A B G(C) | D" loses B, then G gives up C, then A and D form
    // New. The name "g" finds the group "G", so case does not matter in the match.
    answer(200, withIds(R"({"id":"r2","action":"compound","success":true,"confidence":1,"steps":[
        {"action":"remove","success":true,"confidence":1,"mutations":{"app_ids":[%B%]}},
        {"action":"ungroup","success":true,"confidence":1,"mutations":{"group_name":"g"}},
        {"action":"create_group","success":true,"confidence":1,"mutations":{"app_ids":[%A%,%D%],"group_name":"New"}}]})",
                        {{"A", id("A")}, {"B", id("B")}, {"D", id("D")}}));

    const AIRearrangeResult result = run(0);
    EXPECT_TRUE(result.pendingConfirmation);
    // Three steps yield 4, so this counts changes and not steps.
    EXPECT_EQ(result.changeCount, 4);
    // D was alone on page 2. Once it has moved into New, that page is gone, and New stands after
    // C.
    EXPECT_EQ(layout(root()), QStringLiteral("C New(A D)"));
    EXPECT_TRUE(state->db()->removedBundleIds().contains("com.example.b"));

    state->rejectAIMutations();
    // The restored tree is not there as soon as the reject call returns. Comparing before the
    // state is ready could look at a half-loaded layout.
    settle([&] { return state->isReady(); });
    EXPECT_EQ(layout(root()), layoutBefore);
    EXPECT_EQ(savedContent(), before);
    EXPECT_FALSE(state->isAIPendingConfirmation);
}

// A group the change takes apart while it is open closes on screen.
TEST_F(AIRunTest, AnOpenGroupTheChangeTakesApartCloses) {
    open(tree({{"A", "G[C]"}}));
    // The group has to be open before the run, as the test is about the run clearing that
    // reference and not leaving it on a group no longer in the tree.
    state->setOpenGroup(std::static_pointer_cast<LaunchpadGroup>(item("G")));
    answer(200, R"({"action":"ungroup","success":true,"confidence":1,"mutations":{"group_name":"g"}})");
    ASSERT_TRUE(run(0).pendingConfirmation);
    EXPECT_EQ(layout(root()), QStringLiteral("A C"));
    EXPECT_FALSE(state->openGroup());
}

TEST_F(AIRunTest, ClosingTheWindowWithChangesPendingRevertsThem) {
    open(tree({{"A", "B"}, {"D"}}));
    const QStringList before = savedContent();
    answer(200, withIds(R"({"action":"remove","success":true,"confidence":1,"mutations":{"app_ids":[%A%]}})",
                        {{"A", id("A")}}));
    ASSERT_TRUE(run(0).pendingConfirmation);
    // A housekeeping save asked for while the change is pending must not carry the removal of A
    // into the file.
    state->saveLayout(MosaroState::LayoutWriter::housekeeping);
    manager.reset();
    state.reset(); // the window goes away

    // contentOf() is used directly because the state, and with it the queue savedContent() drains,
    // is gone. The mark is not filtered out here, so this also checks that it was removed.
    EXPECT_EQ(contentOf(dbPath), before);
    // The path is spelled out because there is no state left to ask for snapshotPath().
    EXPECT_FALSE(QFileInfo::exists(dbPath + ".aisnapshot"));
}

// Three kinds of answer leave the grid alone: those refused before anything is applied, those that
// apply to nothing, and failed requests. The cases fix the result, the outcome reports and the
// recorded event for each.
TEST_F(AIRunTest, AnswersThatChangeNothing) {
    const QString notUnderstood = localized("ai_error_not_understood");
    const QString noMutations = localized("ai_error_no_mutations");
    const QString noneApplied = localized("ai_error_no_changes_applied");
    const QString inPlace = localized("ai_already_in_place");
    const QString limit = localized("ai_error_usage_limit");
    const struct {
        const char* name;
        int status;
        QByteArray body;
        AIRearrangeResult expected;
        // Reports are expected where applying was tried and the answer had an id to address them
        // to. The case "e1" has an id but was refused by the service itself, so none is due.
        QStringList outcomes;
        const char* failureReason; // of the failure event, "" for none
    } cases[] = {
        {"unknown is refused",
         200,
         R"({"id":"e1","action":"unknown","success":true,"confidence":0.1})",
         {false, "unknown", 0.1, notUnderstood, 0, false, QStringLiteral("e1"), false},
         {},
         "backend_refused"},
        {"a refusal with its reason",
         200,
         R"({"action":"move_to_page","success":false,"confidence":0.2,"reason":"Which games?"})",
         {false, "move_to_page", 0.2, "Which games?", 0, false, std::nullopt, false},
         {},
         "backend_refused"},
        {"compound without usable steps",
         200,
         R"({"action":"compound","success":true,"confidence":1,"steps":[
            {"action":"remove","success":false,"confidence":1,"mutations":{"app_ids":[1]}},
            {"action":"remove","success":true,"confidence":1}]})",
         {false, "compound", 1, noMutations, 0, false, std::nullopt, false},
         {},
         "backend_refused"},
        {"no mutations: the reason is ours",
         200,
         R"({"action":"remove","success":true,"confidence":1,"reason":"ignored"})",
         {false, "remove", 1, noMutations, 0, false, std::nullopt, false},
         {},
         "backend_refused"},
        {"compound without steps runs as one unknown change",
         200,
         R"({"id":"e2","action":"compound","success":true,"confidence":1,"mutations":{"app_ids":[1]}})",
         {false, "compound", 1, noneApplied, 0, false, QStringLiteral("e2"), false},
         {"/api/ai/rearrange/e2/outcome failed_to_apply " + noneApplied},
         "applier_zero_changes"},
        {"a full page wins over in place",
         200,
         R"({"id":"e3","action":"move_to_page","success":true,"confidence":1,
            "mutations":{"app_ids":[%F%],"target_page":2}})",
         {false, "move_to_page", 1, "Page 2 is full (6/6 slots). Free up some space first.", 0, false,
          QStringLiteral("e3"), false},
         {"/api/ai/rearrange/e3/outcome failed_to_apply Page 2 is full (6/6 slots). Free up some space "
          "first."},
         "applier_zero_changes"},
        {"already in place",
         200,
         R"({"id":"e4","action":"move_to_page","success":true,"confidence":0.9,
            "mutations":{"app_ids":[%A%],"target_page":1}})",
         {true, "move_to_page", 0.9, inPlace, 0, false, QStringLiteral("e4"), true},
         {"/api/ai/rearrange/e4/outcome not_applicable " + inPlace},
         ""},
        {"usage limit",
         429,
         "{}",
         {false, "limit_reached", 1.0, limit, 0, false, std::nullopt, false},
         {},
         "usage_limit"},
        {"server error",
         500,
         "{}",
         {false, "error", 0, localizedFormat("ai_error_http", qint64(500)), 0, false, std::nullopt, false},
         {},
         "network_error"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Two by three gives 6 slots, which the six applications of page 2 fill. F is already on
        // that page, so its move could also count as in place; the case "e3" fixes that the full
        // page is reported first. The object lives for one pass of the loop.
        test::GridSize small(2, 3);
        open(tree({{"A"}, {"B", "C", "D", "E", "F", "H"}}));
        const QString layoutBefore = layout(root());
        answer(c.status, withIds(c.body, {{"A", id("A")}, {"F", id("F")}}));
        // Taken before the run, so that the wait below can tell this case's requests from earlier
        // ones.
        const qsizetype requestsBefore = service.requests().size();

        EXPECT_EQ(run(0), c.expected);
        EXPECT_EQ(layout(root()), layoutBefore);
        EXPECT_FALSE(state->isAIPendingConfirmation);
        // Nothing waits for a decision: no snapshot is left for a later start to take back.
        EXPECT_FALSE(QFileInfo::exists(state->snapshotPath()));
        if (!c.outcomes.isEmpty()) {
            // The report can reach the service after the result has been delivered. The
            // instruction is one request and the report the second, so from 0 the wait ends at 2.
            settle([&] { return service.requests().size() > requestsBefore + 1; });
        }
        EXPECT_EQ(outcomes(), c.outcomes);
        // The local variable hides the method of the same name even in its own initializer, so
        // this-> is required.
        const auto events = this->events();
        ASSERT_FALSE(events.empty());
        // Looks at the first character: "" begins with the terminating zero, so it selects the
        // success event. An application already in place counts as a success.
        EXPECT_EQ(events.back().name, QString(*c.failureReason ? "mosaromac_ai_command_failed"
                                                               : "mosaromac_ai_command_succeeded"));
        // On a success event the property is absent and reads as empty text, which matches the ""
        // in the table.
        EXPECT_EQ(events.back().properties.value("failure_reason").toString(), QString(c.failureReason));
        // outcomes() reads the whole request list, so a report left here would show up in the next
        // case.
        service.clearRequests();
    }
}

TEST_F(AIRunTest, AnOutOfRangePageIsAMalformedAnswer) {
    // The two ends of the 64-bit range. Turning a page number into an index by subtracting 1 would
    // overflow on the lower one, so the value has to be refused before such arithmetic.
    for (const char* number : {"-9223372036854775808", "9223372036854775807"}) {
        SCOPED_TRACE(number);
        open(tree({{"A", "B"}, {"C"}}));
        const QStringList before = savedContent();
        // Emptied so that the check below speaks for this run alone and not for what opening the
        // layout posted.
        posted.clear();
        // The number is joined in as text, and the "}}" after it closes the mutations and the
        // answer.
        answer(200, withIds(R"({"id":"big","action":"move_to_page","success":true,"confidence":1,
                                "mutations":{"app_ids":[%A%],"target_page":)" +
                                QByteArray(number) + "}}",
                            {{"A", id("A")}}));

        const AIRearrangeResult result = run(0);
        EXPECT_FALSE(result.success);
        EXPECT_EQ(result.action, QStringLiteral("error"));
        // The user is told the answer could not be read; why goes to the log.
        EXPECT_EQ(result.reason, localized("ai_error_unreadable_answer"));
        // Refused before anything was worked out from it.
        EXPECT_TRUE(posted.empty());
        EXPECT_FALSE(state->isAIPendingConfirmation);
        EXPECT_FALSE(QFileInfo::exists(state->snapshotPath()));
        EXPECT_EQ(layout(root()), QStringLiteral("A B | C"));
        EXPECT_EQ(savedContent(), before);
    }
}

TEST_F(AIRunTest, RenamesThatAllRefuseStillWaitForConfirmation) {
    open(tree({{"A"}}));
    // The grid has one page, so page 9 cannot be renamed and the count stays 0. Unlike a move that
    // changes nothing, this still succeeds and leaves a decision open.
    answer(200,
           R"({"action":"rename_page","success":true,"confidence":1,"mutations":{"page":9,"new_name":"X"}})");
    const AIRearrangeResult result = run(0);
    EXPECT_TRUE(result.success);
    EXPECT_TRUE(result.pendingConfirmation);
    EXPECT_EQ(result.changeCount, 0);
    EXPECT_TRUE(state->isAIPendingConfirmation);
}

TEST_F(AIRunTest, TheChangedPageComesIntoView) {
    const struct {
        const char* name;
        QByteArray body;
        std::optional<qint64> current;
        // Indexes from 0 of the page turned to before and after the change is applied. Target page
        // 4 on two pages shows why they differ: A first lands on page 4, the empty page 3 goes,
        // and A ends at index 2.
        std::optional<qint64> navigateBefore;
        std::optional<qint64> navigateAfter;
        // A refresh is expected just where the changed page is already on screen. In the other
        // cases turning the page brings it into view.
        bool refresh;
    } cases[] = {
        {"same page: refreshed",
         R"({"action":"sort_page","success":true,"confidence":1,"mutations":{"page":1}})", 0, std::nullopt,
         std::nullopt, true},
        {"a new page: turned to afterwards", R"({"action":"move_to_page","success":true,"confidence":1,
            "mutations":{"app_ids":[%A%],"target_page":4}})",
         0, std::nullopt, 2, false}, // the empty page between is tidied away
        {"another page: turned to first", R"({"action":"move_to_page","success":true,"confidence":1,
            "mutations":{"app_ids":[%A%],"target_page":2}})",
         0, 1, std::nullopt, false},
        {"beyond 20: turned to first, then refused",
         R"({"action":"move_to_page","success":true,"confidence":1,
            "mutations":{"app_ids":[%A%],"target_page":25}})",
         0, 24, std::nullopt, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        open(tree({{"A", "B"}, {"C"}}));
        // Opening a layout, or the revert that ended the previous case, may have asked for a
        // refresh too.
        refreshes.clear();
        answer(200, withIds(c.body, {{"A", id("A")}}));
        run(c.current);
        // Turning to a new page can come after the result is delivered, so the clock has to move
        // before the notifications are gathered.
        time.advance(1.0);
        QStringList navigations;
        for (const auto& p : posted) {
            if (p.name == QLatin1String("NavigateToPage")) {
                navigations << QString::number(p.object.toMap().value("targetIndex").toLongLong());
            }
        }
        QStringList expected;
        if (c.navigateBefore) {
            expected << QString::number(*c.navigateBefore);
        }
        if (c.navigateAfter) {
            expected << QString::number(*c.navigateAfter);
        }
        EXPECT_EQ(navigations, expected);
        EXPECT_EQ(!refreshes.empty(), c.refresh);
        // Ends the case with nothing undecided, so that the next layout is opened from a settled
        // state.
        state->rejectAIMutations();
        settle([&] { return state->isReady(); });
    }
}

TEST_F(AIRunTest, ACancelledRunAppliesNothing) {
    open(tree({{"A", "B"}, {"C"}}));
    const QStringList before = savedContent();
    answer(200, withIds(moveAToPage2, {{"A", id("A")}}));
    bool completed = false;
    // Calls execute() directly because run() would wait for a result, and a cancelled run never
    // delivers one.
    handle = action(0).execute([&](AIRearrangeResult) { completed = true; });
    // The answer arrives and the grid turns to page 2; the run pauses there.
    settle([&] { return !posted.empty(); });
    // Falls between the page turn and the change itself, the last moment at which the grid is
    // still untouched.
    handle->cancel();
    // Goes well past the pause and then handles queued events, so that a continuation that
    // survived the cancel would have shown itself.
    time.advance(2.0);
    QCoreApplication::processEvents();

    EXPECT_FALSE(completed);
    EXPECT_EQ(layout(root()), QStringLiteral("A B | C"));
    EXPECT_FALSE(state->isAIPendingConfirmation);
    EXPECT_FALSE(QFileInfo::exists(state->snapshotPath()));
    EXPECT_EQ(savedContent(), before);
}

// Without a snapshot, or a layout that carries the change's mark (so that a
// start after a crash takes it back), a Revert could not be promised.
TEST_F(AIRunTest, WithoutASnapshotAndItsMarkNothingIsApplied) {
    const struct {
        const char* name;
        // Runs after open(), since it needs the state's paths and database. The first case makes
        // the snapshot path itself a folder, so no file can be written there.
        std::function<void(MosaroState&)> prepare;
    } cases[] = {
        {"a folder in the snapshot's way",
         [](MosaroState& s) { QDir().mkpath(s.snapshotPath() + "/in-the-way"); }},
        {"a layout that takes no mark",
         [](MosaroState& s) {
             // The snapshot itself can be written in this case. The trigger aborts the insert of
             // the mark, which tests the second half of the condition on its own.
             s.db()->withConnection([](SQLite::Database& db) {
                 db.exec(
                     "CREATE TRIGGER no_mark BEFORE INSERT ON dbinfo WHEN NEW.key = 'ai_change_undecided' "
                     "BEGIN SELECT RAISE(ABORT, 'no mark here'); END");
             });
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        open(tree({{"A", "B"}, {"C"}}));
        c.prepare(*state);
        // Taken after the preparation, so that the comparison covers what the run does and nothing
        // else.
        const QStringList before = savedContent();
        answer(200, withIds(moveAToPage2, {{"A", id("A")}}));
        // Requests are not cleared between these cases, so reports add up: 0 before the first run
        // and 1 before the second.
        const qsizetype reported = outcomes().size();

        // Index 1 is page 2, the target of the move, so the page to be changed is already on
        // screen.
        const AIRearrangeResult result = run(1);
        EXPECT_FALSE(result.success);
        EXPECT_EQ(result.reason, localized("ai_error_snapshot_failed"));
        EXPECT_EQ(layout(root()), QStringLiteral("A B | C"));
        EXPECT_FALSE(state->isAIPendingConfirmation);
        // Asks for a file and not for mere existence, because in the first case the obstructing
        // folder is still at that path.
        EXPECT_FALSE(QFileInfo(state->snapshotPath()).isFile()) << "a snapshot without its mark was left";
        EXPECT_EQ(savedContent(), before);
        settle([&] { return outcomes().size() == reported + 1; });
        EXPECT_TRUE(outcomes().back().startsWith("/api/ai/rearrange/run-1/outcome failed_to_apply"));
        // Clears the folder away, or it would also block the snapshot of the next case. Where
        // there is none, this does nothing.
        QDir(state->snapshotPath()).removeRecursively();
    }
}

} // namespace
} // namespace mosaro
