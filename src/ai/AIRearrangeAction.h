#pragma once

// One instruction carried through: the grid is described to the service, its
// answer becomes a list of changes, the affected page is brought into view,
// the layout database is copied aside, the changes are applied to the tree
// behind that copy, and the outcome comes back as a result (never an error).
// While applied changes wait for Accept or Revert the state saves nothing and
// scans nothing. Everything runs on the main thread; the run waits only for
// the service and for a short pause after turning the page.
//
// The appliers each carry out one change on the tree; out-of-range input
// makes them change nothing and return 0.

#include "ai/AIAPIClient.h"
#include "ai/AIRearrangeResult.h"
#include "model/MosaroNode.h"

#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace mosaro {

class MosaroState;

class AIRearrangeAction {
public:
    using Mutations = AIRearrangeResponse::Mutations;
    using ActionList = std::vector<std::pair<QString, Mutations>>;

    // Cancels a run: a service call in flight ends, and a run cancelled
    // before its changes were applied applies nothing. Its completion is not
    // called after cancel.
    class Handle {
    public:
        void cancel();
        bool isCancelled() const { return cancelled_; }

    private:
        friend class AIRearrangeAction;
        bool cancelled_ = false;
        std::shared_ptr<AIAPIClient::Call> call_;
    };

    static constexpr qint64 highestPage = 20;
    static constexpr qsizetype longestName = 100;
    static constexpr double navigationPause = 0.6;
    static constexpr double refreshDelay = 0.05;

    QString instruction; // already trimmed
    QPointer<MosaroState> appState;
    std::optional<qint64> currentPageIndex; // 0-based root page on screen
    AIAPIClient client;

    // completion runs once on the main thread, unless the handle was cancelled.
    std::shared_ptr<Handle> execute(std::function<void(AIRearrangeResult)> completion) const;

    // The request's description of the grid.
    static std::vector<AIRearrangeRequest::AIPage> buildGridSnapshot(const RootPtr& root);
    static AIRearrangeRequest::AIPage makeAIPage(const PagePtr& page, qint64 number);
    static AIRearrangeRequest::AIGroup makeAIGroup(const GroupPtr& group);

    // The changes an answer asks for; nothing for a refusal, with its reason.
    static std::optional<ActionList> actionList(const AIRearrangeResponse& answer, QString* refusalReason);

    static void requestNavigation(qint64 index);
    static void forceRefreshCurrentPage();

    // The appliers.
    struct Applied {
        qint64 changes = 0;
        std::optional<QString> message; // why a capacity check refused
        QStringList removedBundleIds;   // remove: the applications to record as removed
    };
    static Applied applyRemove(const Mutations& m, const RootPtr& root);
    static Applied applyMoveToPage(const Mutations& m, const RootPtr& root, qint64 maxItemsPerPage);
    static Applied applyCreateGroup(const Mutations& m, const QString& action, const RootPtr& root,
                                    qint64 maxItemsPerPage);
    static Applied applySortPage(const Mutations& m, const RootPtr& root);
    static Applied applyRenamePage(const Mutations& m, const RootPtr& root);
    static Applied applyRenameGroup(const Mutations& m, const RootPtr& root);
    static Applied applyUngroup(const Mutations& m, const RootPtr& root, qint64 maxItemsPerPage);
    // The applier the action names; 0 changes for a name none handles.
    static Applied apply(const QString& action, const Mutations& m, const RootPtr& root,
                         qint64 maxItemsPerPage);

    static void sortItemsAlphabetically(std::vector<ItemPtr>& items);
    static void sortItemsReverseAlphabetically(std::vector<ItemPtr>& items);
    static bool removeGroupFromPage(const GroupPtr& group, const PagePtr& page);
    // The first group on a root page whose title matches name ignoring case.
    static GroupPtr findGroupNamed(const RootPtr& root, const QString& name);
    // Non-empty and at most longestName user-perceived characters.
    static bool isAcceptableName(const std::optional<QString>& name);
    // "Page n is full (...)": the refusal of a full target page.
    static QString pageFullMessage(qint64 page, qint64 itemCount, qint64 maxItemsPerPage);
};

} // namespace mosaro
