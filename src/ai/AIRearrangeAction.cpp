/*
 * Takes a plain-language instruction to a changed layout: it sends a snapshot of the pages to the
 * service, turns the answer into named mutations and applies them to the live model. One shared
 * Run object carries the work through the service call and the navigation pause. Control passes
 * from execute to handleResponse to applyChanges, which ends in finishApplied or finishUnchanged;
 * failures leave through handleFailure or failApplying. A copy of the layout is taken before the
 * first mutation, and applied changes are handed back as still waiting for a decision. Page
 * numbers exchanged with the service start at 1, indexes here at 0.
 */
#include "ai/AIRearrangeAction.h"

#include "ai/UserCharacters.h"
#include "model/LaunchpadDB.h"
#include "model/LaunchpadGroup.h"
#include "model/LaunchpadRoot.h"
#include "model/MosaroAppNode.h"
#include "model/MosaroModel.h"
#include "model/MosaroPageNode.h"
#include "model/MosaroState.h"
#include "platform/Dispatch.h"
#include "platform/NotificationCenter.h"
#include "settings/Configuration.h"
#include "settings/LanguageManager.h"
#include "settings/MosaroLogger.h"
#include "shell/AnalyticsService.h"

#include <QVariantMap>

#include <algorithm>

namespace mosaro {

namespace {

// One run between its suspensions.
struct Run {
    AIRearrangeAction action;
    std::shared_ptr<AIRearrangeAction::Handle> handle;
    std::function<void(AIRearrangeResult)> completion;
    // Rows times columns, read once in execute, so the request and the later mutations work with
    // the same limit even if the configuration changes in between.
    qint64 maxItemsPerPage = 0;
    AIRearrangeResponse answer;
    AIRearrangeAction::ActionList list;
    // Zero-based page to show for this run; -1 means that neither the answer nor the caller named
    // one, and then there is neither navigation nor refresh.
    qint64 navigationIndex = -1;
    bool samePage = false;
    // Set when the target page does not exist yet, so navigation has to wait until the mutations
    // have run.
    bool navigateAfter = false;

    // The way out for results. A cancelled run ends silently, so a caller that cancels must not
    // wait for the completion. It also stays uncalled when the state disappears during the run.
    void finish(AIRearrangeResult result) const {
        if (!handle->isCancelled()) {
            completion(std::move(result));
        }
    }
    QVariant executionId() const { return answer.id ? QVariant(*answer.id) : QVariant(); }
};
using RunPtr = std::shared_ptr<Run>;

void capture(const char* event, const QVariantMap& properties) {
    AnalyticsService::shared().captureEvent(QString::fromLatin1(event), properties);
}

// Actions whose success does not show in the number of moved items; applyChanges accepts a total
// of 0 when a run holds nothing else.
bool isMetaAction(const QString& name) {
    return name == QLatin1String("rename_page") || name == QLatin1String("rename_group") ||
           name == QLatin1String("sort_page");
}

// Starts from a result with no changes that is neither pending nor a no-op; finishApplied and
// finishUnchanged set those fields afterwards.
AIRearrangeResult resultFor(const AIRearrangeResponse& answer, bool success, const QString& reason) {
    return {success, answer.action, answer.confidence, reason, 0, false, answer.id, false};
}

// Every change is a move of applications that already lie on their existing target page.
bool isAlreadyInPlace(const AIRearrangeAction::ActionList& list, const RootPtr& root) {
    // One step of another kind, without apps or with a target outside the existing pages makes the
    // whole answer count as not in place. With 3 pages, target 3 is looked up at index 2, while
    // target 4 fails the range check. Only items directly on the page are compared, so an app
    // inside a group there does not match.
    return std::all_of(list.begin(), list.end(), [&](const auto& pair) {
        const auto& [name, m] = pair;
        if (name != QLatin1String("move_to_page") || !m.appIds || m.appIds->isEmpty() || !m.targetPage ||
            *m.targetPage < 1 || *m.targetPage > qint64(root->pages.size())) {
            return false;
        }
        const PagePtr page = root->pages[std::size_t(*m.targetPage - 1)];
        return std::all_of(m.appIds->begin(), m.appIds->end(), [&](qint64 id) {
            return std::any_of(page->items.begin(), page->items.end(),
                               [id](const ItemPtr& i) { return i->id == id; });
        });
    });
}

void failApplying(const RunPtr& run, const QString& message, const char* failureReason) {
    const AIAPIClient& client = run->action.client;
    // An outcome can be reported only against the id the service gave its answer; without one, the
    // failure still reaches analytics and the caller.
    if (run->answer.id) {
        client.reportOutcome(*run->answer.id, QStringLiteral("failed_to_apply"), message);
    }
    capture("mosaromac_ai_command_failed",
            {{QStringLiteral("failure_reason"), QString::fromLatin1(failureReason)},
             {QStringLiteral("action"), run->answer.action},
             {QStringLiteral("execution_id"), run->executionId()}});
    run->finish(resultFor(run->answer, false, message));
}

// Ends a run whose total is 0. A message from a mutation makes it a failure; without one, the run
// succeeds as a no-op if the apps already lie on their target page, and otherwise fails with a
// general text.
void finishUnchanged(const RunPtr& run, MosaroState& state, const std::optional<QString>& message) {
    state.isAIPendingConfirmation = false;
    // Nothing waits for a decision, so no later start may take the copy back.
    state.discardAISnapshot();
    // applyChanges stopped the scanning before the mutations; as no decision follows here, it has
    // to resume now.
    state.startBackgroundScanning();
    if (message) {
        failApplying(run, *message, "applier_zero_changes");
        return;
    }
    if (!isAlreadyInPlace(run->list, state.root())) {
        failApplying(run, localized("ai_error_no_changes_applied"), "applier_zero_changes");
        return;
    }
    const QString reason = run->answer.reason && !run->answer.reason->isEmpty()
                               ? *run->answer.reason
                               : localized("ai_already_in_place");
    if (run->answer.id) {
        run->action.client.reportOutcome(*run->answer.id, QStringLiteral("not_applicable"), reason);
    }
    capture("mosaromac_ai_command_succeeded", {{QStringLiteral("action"), run->answer.action},
                                               {QStringLiteral("change_count"), 0},
                                               {QStringLiteral("confidence"), run->answer.confidence},
                                               {QStringLiteral("execution_id"), run->executionId()},
                                               {QStringLiteral("step_count"), qint64(run->list.size())},
                                               {QStringLiteral("is_noop"), true}});
    AIRearrangeResult result = resultFor(run->answer, true, reason);
    result.noOp = true;
    run->finish(result);
}

// Tidies up after the mutations, arranges what the grid shows next and reports success. The
// pending flag stays set, the copy is kept and scanning stays stopped, because the user has yet to
// keep or revert the changes.
void finishApplied(const RunPtr& run, MosaroState& state, qint64 total) {
    const RootPtr root = state.root();
    // Holds the new page itself, since removing empty pages can shift its index. If the target was
    // index 3 and one earlier page is removed, the search below finds the same page at index 2.
    PagePtr remembered;
    if (run->navigateAfter && run->navigationIndex < qint64(root->pages.size())) {
        remembered = root->pages[std::size_t(run->navigationIndex)];
    }
    // Groups go before pages: a page whose last item was an empty group becomes empty only once
    // that group is gone.
    MosaroModel::removeEmptyGroups(root);
    MosaroModel::removeEmptyPages(root);
    state.closeOpenGroupIfGone();
    state.announceChange();
    if (run->samePage && run->navigationIndex >= 0) {
        MainQueue::asyncAfter(AIRearrangeAction::refreshDelay,
                              [] { AIRearrangeAction::forceRefreshCurrentPage(); });
    } else if (run->navigateAfter) {
        qint64 target = run->navigationIndex;
        const auto it = std::find(root->pages.begin(), root->pages.end(), remembered);
        if (remembered && it != root->pages.end()) {
            target = it - root->pages.begin();
        }
        MainQueue::asyncAfter(AIRearrangeAction::refreshDelay,
                              [target] { AIRearrangeAction::requestNavigation(target); });
    }
    capture("mosaromac_ai_command_succeeded", {{QStringLiteral("action"), run->answer.action},
                                               {QStringLiteral("change_count"), total},
                                               {QStringLiteral("confidence"), run->answer.confidence},
                                               {QStringLiteral("execution_id"), run->executionId()},
                                               {QStringLiteral("step_count"), qint64(run->list.size())}});
    AIRearrangeResult result = resultFor(run->answer, true, run->answer.reason.value_or(QString()));
    result.changeCount = total;
    result.pendingConfirmation = true;
    run->finish(result);
}

void applyChanges(const RunPtr& run) {
    // Both conditions are tested here because the navigation pause may lie between the answer and
    // this call, and the state can go away or the run be cancelled in that time.
    MosaroState* state = run->action.appState;
    if (!state || run->handle->isCancelled()) {
        return; // nothing applied: nobody is left to settle it
    }
    // Without the copy a Revert could not bring the layout back.
    if (!state->createAISnapshot()) {
        failApplying(run, localized("ai_error_snapshot_failed"), "snapshot_failed");
        return;
    }
    state->stopBackgroundScanning();
    state->isAIPendingConfirmation = true;

    qint64 total = 0;
    std::optional<QString> message;
    for (const auto& [name, mutations] : run->list) {
        const AIRearrangeAction::Applied applied =
            AIRearrangeAction::apply(name, mutations, state->root(), run->maxItemsPerPage);
        total += applied.changes;
        // A later message replaces an earlier one, and it is used only when the run ends
        // unchanged.
        if (applied.message) {
            message = applied.message;
        }
        if (const auto db = state->db()) {
            for (const QString& bundleId : applied.removedBundleIds) {
                // Caught for each id, so one failed record neither stops the remaining ones nor
                // aborts a run whose layout changes are already made.
                try {
                    db->addRemovedApp(bundleId, currentTime());
                } catch (const std::exception& e) {
                    qCWarning(MosaroLogger::general(), "[AI] Could not record %s as removed: %s",
                              qUtf8Printable(bundleId), e.what());
                }
            }
        }
    }
    const bool onlyMeta = std::all_of(run->list.begin(), run->list.end(),
                                      [](const auto& pair) { return isMetaAction(pair.first); });
    // A run of renames and sorts alone goes on to confirmation even with a total of 0. One other
    // action in the list is enough to make a total of 0 count as unchanged.
    if (total == 0 && !onlyMeta) {
        finishUnchanged(run, *state, message);
    } else {
        finishApplied(run, *state, total);
    }
}

// Decides when to navigate. An existing page other than the current one is shown first and the
// changes follow after a pause; the current page is changed at once and refreshed later; a page
// yet to be created is shown after the changes.
void handleResponse(const RunPtr& run, AIRearrangeResponse answer) {
    run->answer = std::move(answer);
    MosaroState* state = run->action.appState;
    if (!state) {
        return;
    }
    QString refusal;
    const auto list = AIRearrangeAction::actionList(run->answer, &refusal);
    if (!list) {
        capture("mosaromac_ai_command_failed",
                {{QStringLiteral("failure_reason"), QStringLiteral("backend_refused")},
                 {QStringLiteral("action"), run->answer.action},
                 {QStringLiteral("execution_id"), run->executionId()}});
        run->finish(resultFor(run->answer, false, refusal));
        return;
    }
    run->list = *list;

    const std::optional<qint64>& current = run->action.currentPageIndex;
    run->navigationIndex = current.value_or(-1);
    // Searches from the back so that the last step with a target decides. Steps aimed at pages 2
    // and 5 give index 4: with 5 pages the grid goes there first, with 4 the page counts as still
    // to be created.
    for (auto it = run->list.rbegin(); it != run->list.rend(); ++it) {
        if (it->second.targetPage) {
            run->navigationIndex = *it->second.targetPage - 1;
            break;
        }
    }
    run->samePage = current && *current == run->navigationIndex;
    const qint64 pageCount = qint64(state->root()->pages.size());
    const bool toBeCreated =
        run->navigationIndex >= pageCount && run->navigationIndex < AIRearrangeAction::highestPage;
    run->navigateAfter = toBeCreated && !run->samePage;
    if (run->navigationIndex >= 0 && !run->samePage && !toBeCreated) {
        AIRearrangeAction::requestNavigation(run->navigationIndex);
        MainQueue::asyncAfter(AIRearrangeAction::navigationPause, [run] { applyChanges(run); });
        return;
    }
    applyChanges(run);
}

// Builds the result by hand, as there is no answer to copy from. The action text tells a reached
// limit from every other error, which analytics records as a network error.
void handleFailure(const RunPtr& run, const APIError& error) {
    // The user sees the translated kind; the underlying text goes to the log.
    qCWarning(MosaroLogger::general(), "[AI] Rearrange call failed: %s",
              qUtf8Printable(error.logDescription()));
    AIRearrangeResult result;
    if (error.kind == APIError::Kind::usageLimitReached) {
        capture("mosaromac_ai_command_failed",
                {{QStringLiteral("failure_reason"), QStringLiteral("usage_limit")}});
        result = {false, QStringLiteral("limit_reached"), 1.0, error.description(), 0, false, std::nullopt,
                  false};
    } else {
        capture("mosaromac_ai_command_failed",
                {{QStringLiteral("failure_reason"), QStringLiteral("network_error")}});
        result = {false, QStringLiteral("error"), 0, error.description(), 0, false, std::nullopt, false};
    }
    run->finish(result);
}

} // namespace

void AIRearrangeAction::Handle::cancel() {
    // The flag is set besides cancelling the call, because a run whose answer has already arrived
    // can still be in its navigation pause, where only the flag stops it.
    cancelled_ = true;
    if (call_) {
        call_->cancel();
    }
}

std::shared_ptr<AIRearrangeAction::Handle>
AIRearrangeAction::execute(std::function<void(AIRearrangeResult)> completion) const {
    auto run = std::make_shared<Run>();
    run->action = *this;
    run->handle = std::make_shared<Handle>();
    run->completion = std::move(completion);
    if (!appState) {
        // Deferred so that the caller holds the handle before the completion runs, and can still
        // cancel.
        MainQueue::async([run] { handleFailure(run, APIError::invalidResponse()); });
        return run->handle;
    }
    const Configuration& configuration = Configuration::shared();
    run->maxItemsPerPage = configuration.MAX_ROWS() * configuration.MAX_COLS();
    // The service counts pages from 1, so index 0 is sent as 1; handleResponse subtracts 1 again
    // from the target.
    const std::optional<qint64> currentPage =
        currentPageIndex ? std::optional<qint64>(*currentPageIndex + 1) : std::nullopt;
    AIRearrangeRequest::AIGrid grid{buildGridSnapshot(appState->root())};
    capture("mosaromac_ai_command_submitted",
            {{QStringLiteral("instruction_length"), qint64(UserCharacters::count(instruction))},
             {QStringLiteral("current_page"), currentPage ? QVariant(*currentPage) : QVariant()}});
    run->handle->call_ = client.rearrange(
        instruction, grid, currentPage, run->maxItemsPerPage, [run](AIAPIClient::Answer answer) {
            if (run->handle->isCancelled()) {
                return;
            }
            if (auto* response = std::get_if<AIRearrangeResponse>(&answer)) {
                handleResponse(run, std::move(*response));
            } else {
                handleFailure(run, std::get<APIError>(answer));
            }
        });
    return run->handle;
}

// Flattens an answer into steps to apply in order, or returns nothing and fills in the reason if
// the caller passed a place for it.
std::optional<AIRearrangeAction::ActionList> AIRearrangeAction::actionList(const AIRearrangeResponse& answer,
                                                                           QString* refusalReason) {
    const auto refuse = [&](const QString& reason) -> std::optional<ActionList> {
        if (refusalReason) {
            *refusalReason = reason;
        }
        return std::nullopt;
    };
    if (answer.action == QLatin1String("unknown") || !answer.success) {
        return refuse(answer.reason.value_or(localized("ai_error_not_understood")));
    }
    // Failed steps and steps without mutations are dropped, so three steps with one failed still
    // give a list of two. A compound answer without steps falls through to its own mutations.
    if (answer.action == QLatin1String("compound") && answer.steps && !answer.steps->empty()) {
        ActionList list;
        for (const auto& step : *answer.steps) {
            if (step.success && step.mutations) {
                list.emplace_back(step.action, *step.mutations);
            }
        }
        if (list.empty()) {
            return refuse(answer.reason.value_or(localized("ai_error_no_mutations")));
        }
        return list;
    }
    if (answer.mutations) {
        return ActionList{{answer.action, *answer.mutations}};
    }
    return refuse(localized("ai_error_no_mutations"));
}

void AIRearrangeAction::requestNavigation(qint64 index) {
    NotificationCenter::defaultCenter().post(
        QStringLiteral("NavigateToPage"),
        QVariantMap{{QStringLiteral("targetIndex"), index}, {QStringLiteral("isGroupView"), false}});
}

void AIRearrangeAction::forceRefreshCurrentPage() {
    NotificationCenter::defaultCenter().post(QStringLiteral("ForceRefreshCurrentPage"));
}

// Numbers pages from 1 in grid order; handleResponse relies on this when it turns a target page
// back into an index.
std::vector<AIRearrangeRequest::AIPage> AIRearrangeAction::buildGridSnapshot(const RootPtr& root) {
    std::vector<AIRearrangeRequest::AIPage> pages;
    qint64 number = 1;
    for (const PagePtr& page : root->pages) {
        pages.push_back(makeAIPage(page, number++));
    }
    return pages;
}

namespace {
AIRearrangeRequest::AIApp aiApp(const MosaroAppNode& app) {
    return {app.id, app.title, app.bundleId.value_or(QString())};
}
} // namespace

// A missing title or an absence of groups stays unset rather than empty, while the app list is
// always present. Items that are neither app nor group are left out.
AIRearrangeRequest::AIPage AIRearrangeAction::makeAIPage(const PagePtr& page, qint64 number) {
    AIRearrangeRequest::AIPage aiPage{number, std::nullopt, {}, std::nullopt};
    if (!page->title.isEmpty()) {
        aiPage.title = page->title;
    }
    std::vector<AIRearrangeRequest::AIGroup> groups;
    for (const ItemPtr& item : page->items) {
        if (item->kind() == NodeKind::app) {
            aiPage.apps.push_back(aiApp(static_cast<const MosaroAppNode&>(*item)));
        } else if (item->kind() == NodeKind::group) {
            groups.push_back(makeAIGroup(std::static_pointer_cast<LaunchpadGroup>(item)));
        }
    }
    if (!groups.empty()) {
        aiPage.groups = std::move(groups);
    }
    return aiPage;
}

AIRearrangeRequest::AIGroup AIRearrangeAction::makeAIGroup(const GroupPtr& group) {
    AIRearrangeRequest::AIGroup aiGroup{group->id, group->title, {}};
    for (const AppPtr& app : MosaroModel::allAppsInGroup(group)) {
        aiGroup.apps.push_back(aiApp(*app));
    }
    return aiGroup;
}

} // namespace mosaro
