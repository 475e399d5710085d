/*
 * Decides what a drop on a page means and carries it out. validate answers whether a target is
 * acceptable and which highlight to show, while plan turns the drag text into a DropPlan: a
 * reorder within the page, a reparent, or a refusal with its reason. Both only read; the model
 * changes in execute and groupItems, which need the manager's state. Item positions are looked up
 * in apps_, the list given at construction, so a planner must be replaced when the page's items
 * change. validate is the looser of the two, so a target it accepts can still be refused by plan.
 */
#include "views/grid/DropPlanner.h"

#include "actions/ActionManager.h"
#include "actions/ReorderItemsAction.h"
#include "actions/ReparentItemsAction.h"
#include "model/MosaroItemNode.h"
#include "model/MosaroModel.h"
#include "model/MosaroPageNode.h"
#include "model/MosaroState.h"
#include "platform/NotificationCenter.h"
#include "settings/MosaroLogger.h"
#include "shell/AnalyticsService.h"

#include <QSet>

#include <algorithm>

namespace mosaro {
namespace {

bool isGroup(const ItemPtr& item) {
    return item && item->kind() == NodeKind::group;
}

void postDragDropComplete() {
    NotificationCenter::defaultCenter().post(QStringLiteral("DragDropComplete"));
}

} // namespace

DropPlanner::DropPlanner(PagePtr page, std::vector<ItemPtr> apps, RootPtr root)
    : page_(std::move(page)), apps_(std::move(apps)), root_(std::move(root)) {}

// A page whose parent is a group shows that group's contents. Without a page or a parent the
// answer is no.
bool DropPlanner::isGroupView() const {
    const NodePtr parent = page_ ? page_->parentNode() : nullptr;
    return parent && parent->kind() == NodeKind::group;
}

std::optional<qsizetype> DropPlanner::positionOf(qint64 id) const {
    for (std::size_t i = 0; i < apps_.size(); ++i) {
        if (apps_[i]->id == id) {
            return qsizetype(i);
        }
    }
    return std::nullopt;
}

// Logs the reason and returns a plan that keeps the default kind, with the page set so the caller
// still knows where the drop was aimed.
DropPlan DropPlanner::refuse(const QString& reason) const {
    qCDebug(MosaroLogger::dragDrop(), "%s", qUtf8Printable(reason));
    DropPlan plan;
    plan.reason = reason;
    plan.page = page_;
    return plan;
}

// ---------------------------------------------------------------- validation

DropValidation DropPlanner::validate(const std::optional<QString>& text, qsizetype b,
                                     DropOperation op) const {
    const DropHighlight clear{DropHighlight::Change::clear, -1, false};
    if (!text) {
        return {false, clear};
    }
    // A set, so an id listed twice counts once in the capacity check below.
    QSet<qint64> dragged;
    if (parser_.isMultiDrag(*text)) {
        const auto items = parser_.parseMultiDrag(*text);
        if (!items || items->empty()) {
            return {false, clear};
        }
        for (const DragData& d : *items) {
            dragged.insert(d.id);
        }
    } else {
        const auto item = parser_.parse(*text);
        if (!item) {
            return {false, clear};
        }
        dragged.insert(item->id);
    }

    const qsizetype count = qsizetype(apps_.size());
    // An item index ends at count - 1, but a gap index may equal count, the gap after the last
    // item. On a page of 5, gap 5 is valid and item 5 is not.
    const bool onItem = op == DropOperation::on && b >= 0 && b < count;
    const bool inGap = op == DropOperation::before && b >= 0 && b <= count;
    // Inside a group the answer depends on the target's range alone; the capacity check and the
    // highlight marks below are for ordinary pages.
    if (isGroupView()) {
        return {onItem || inGap, {}};
    }
    if (onItem) {
        // Hovering over a dragged item stays acceptable but unmarked; plan refuses the drop
        // itself.
        if (dragged.contains(apps_[std::size_t(b)]->id)) {
            return {true, clear};
        }
        return {true, {DropHighlight::Change::mark, b, true}};
    }
    // Only ids not yet on this page need a free place; the others just move. With 2 places free, 3
    // newcomers are refused and 2 are let in. A drop onto an item has already returned above,
    // since it adds nothing to the page.
    qint64 incoming = 0;
    for (qint64 id : dragged) {
        if (!positionOf(id)) {
            ++incoming;
        }
    }
    if (incoming > 0 && MosaroPageNode::capacity() - qint64(count) < incoming) {
        return {false, {}};
    }
    if (inGap) {
        // A gap is marked through the item before it, so gap 3 marks item 2. Gap 0 has no such
        // item, and testing it first keeps b - 1 in range. If the item before the gap is itself
        // dragged, there is no mark: item 2 dropped into gap 3 would land at 2 again.
        if (b == 0 || dragged.contains(apps_[std::size_t(b - 1)]->id)) {
            return {true, clear};
        }
        return {true, {DropHighlight::Change::mark, b - 1, false}};
    }
    return {false, clear};
}

// ---------------------------------------------------------------- plans

DropPlan DropPlanner::plan(const QString& text, qsizetype targetIndex, DropOperation op) const {
    DropPlan planned;
    // The multi-item form is tested first because parse ignores the marker and would read an
    // object with an integer id at its top level as a single item.
    if (parser_.isMultiDrag(text)) {
        planned = planMulti(text, targetIndex, op);
    } else if (const auto dragged = parser_.parse(text)) {
        planned = planSingle(*dragged, targetIndex, op);
    } else {
        return refuse(QStringLiteral("Unreadable drag data"));
    }
    // A group dropped onto one of its own pages (its id can come as plain
    // text from anywhere) would take the target with it.
    if (planned.kind == DropPlan::Kind::reparent && root_) {
        for (qint64 id : std::as_const(planned.itemIds)) {
            if (MosaroModel::isWithin(planned.targetNode, MosaroModel::findItemInRoot(root_, id))) {
                return refuse(QStringLiteral("Drop target lies inside a dragged item"));
            }
        }
    }
    return planned;
}

DropPlan DropPlanner::planSingle(const DragData& d, qsizetype t, DropOperation op) const {
    // Catches a drop back on the recorded origin before any lookup. It applies only when the
    // payload has both source fields; a bare id goes on to the position test below.
    if (d.sourceIndex && d.sourcePageId && *d.sourceIndex == t && *d.sourcePageId == page_->id) {
        return refuse(QStringLiteral("No grouping same item"));
    }
    const auto found = positionOf(d.id);
    if (!found) {
        return crossPage(d, t, op);
    }
    // From here the item's present position counts, not the payload's sourceIndex, which may be
    // out of date and only goes into the log.
    const qsizetype i = *found;
    const QString original =
        d.sourceIndex ? QStringLiteral(" (original index: %1)").arg(*d.sourceIndex) : QString();
    qCDebug(MosaroLogger::dragDrop(), "Dropping in same page %ld (%ld)%s", long(t), long(i),
            qUtf8Printable(original));
    if (i == t) {
        return refuse(QStringLiteral("No dragging into oneself"));
    }
    const qsizetype count = qsizetype(apps_.size());
    if (op == DropOperation::on) {
        if (t < 0 || t >= count) {
            return refuse(QStringLiteral("Drop target outside the page"));
        }
        return groupOntoItem(i, t, d.id);
    }
    return reorder(i, t);
}

// Groups item i with the item at t, both valid indices that the caller has checked. The dragged
// item must not be a group, and the page must not itself lie in a group, so groups never nest
// through this path. The target's kind is not tested; its node goes into the plan as it is.
// viewRemoval tells the view which cell leaves the page.
DropPlan DropPlanner::groupOntoItem(qsizetype i, qsizetype t, qint64 id) const {
    if (isGroup(apps_[std::size_t(i)])) {
        return refuse(QStringLiteral("Disallow group into group"));
    }
    if (isGroupView()) {
        return refuse(QStringLiteral("No grouping within groups"));
    }
    DropPlan plan;
    plan.kind = DropPlan::Kind::reparent;
    plan.page = page_;
    plan.itemIds = {id};
    plan.targetNode = apps_[std::size_t(t)];
    plan.targetIndex = 0;
    plan.viewRemoval = i;
    return plan;
}

DropPlan DropPlanner::reorder(qsizetype s, qsizetype t) const {
    const qsizetype count = qsizetype(apps_.size());
    if (s == t || t < 0 || t > count) {
        return refuse(QStringLiteral("Invalid reorder from %1 to %2").arg(s).arg(t));
    }
    // t names a gap counted with the item still in place, while the view needs the index after the
    // item was taken out. With 5 items, 1 to gap 4 ends at 3, 3 to gap 1 ends at 1, and 1 to gap 5
    // ends at 4. The plan keeps both: targetIndex holds the gap, viewMove the final index.
    const qsizetype destination = t == count ? count - 1 : (s < t ? t - 1 : t);
    DropPlan plan;
    plan.kind = DropPlan::Kind::reorderOne;
    plan.page = page_;
    plan.sourceIndex = s;
    plan.targetIndex = t;
    plan.viewMove = std::make_pair(s, destination);
    return plan;
}

// Handles an item that is not in apps_. A drop on an existing item groups the two, under the same
// two group rules as on one page. Otherwise the item is inserted into this page at t, which
// includes a drop "on" an index past the last item.
DropPlan DropPlanner::crossPage(const DragData& d, qsizetype t, DropOperation op) const {
    const QString from = d.sourceIndex ? QStringLiteral("from index %1").arg(*d.sourceIndex) : QString();
    qCDebug(MosaroLogger::dragDrop(),
            "Cross-page drag detected: item with ID %lld %s not found in current page",
            static_cast<long long>(d.id), qUtf8Printable(from));
    const qsizetype count = qsizetype(apps_.size());
    DropPlan plan;
    plan.kind = DropPlan::Kind::reparent;
    plan.page = page_;
    plan.itemIds = {d.id};
    if (op == DropOperation::on && t >= 0 && t < count) {
        // The item is not on this page, so its kind can only be learned from the tree. Without a
        // root, or if the id is not found, it counts as no group and the plan goes ahead.
        const ItemPtr dragged = root_ ? MosaroModel::findItemInRoot(root_, d.id) : nullptr;
        qCDebug(MosaroLogger::dragDrop(), "Dragged item is %lld %s", static_cast<long long>(d.id),
                dragged ? qUtf8Printable(dragged->description()) : "nil");
        if (isGroup(dragged)) {
            return refuse(QStringLiteral("Disallow group into group"));
        }
        if (isGroupView()) {
            return refuse(QStringLiteral("No grouping within groups"));
        }
        plan.targetNode = apps_[std::size_t(t)];
        plan.targetIndex = 0;
        return plan;
    }
    if (t < 0) {
        return refuse(QStringLiteral("Drop target outside the page"));
    }
    plan.targetNode = page_;
    plan.targetIndex = t;
    return plan;
}

DropPlan DropPlanner::planMulti(const QString& text, qsizetype t, DropOperation op) const {
    const auto entries = parser_.parseMultiDrag(text);
    if (!entries) {
        return refuse(QStringLiteral("Failed to parse multi-drag data"));
    }
    const qsizetype count = qsizetype(apps_.size());
    QSet<qint64> ids;
    for (const DragData& d : *entries) {
        ids.insert(d.id);
    }
    // Applies to both operations: a gap directly before a dragged item is refused just like a drop
    // on that item.
    if (t >= 0 && t < count && ids.contains(apps_[std::size_t(t)]->id)) {
        return refuse(QStringLiteral("Drop target is one of the dragged items"));
    }
    if (t < 0) {
        return refuse(QStringLiteral("Drop target outside the page"));
    }

    // Same page: (position, id) by position. Other pages: (id, source index) by source index.
    std::vector<std::pair<qsizetype, qint64>> samePage;
    // Split by whether the id is on this page now, whatever source page the payload names. Only
    // the first entry for a repeated id counts.
    std::vector<std::pair<qint64, qint64>> otherPages;
    QSet<qint64> seen;
    for (const DragData& d : *entries) {
        if (seen.contains(d.id)) {
            continue;
        }
        seen.insert(d.id);
        if (const auto position = positionOf(d.id)) {
            samePage.emplace_back(*position, d.id);
        } else {
            otherPages.emplace_back(d.id, d.sourceIndex.value_or(0));
        }
    }
    std::stable_sort(samePage.begin(), samePage.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    // Keeps the order the items had on their old page: id 7 from index 4 and id 9 from index 1
    // become 9, 7. A missing source index counts as 0, and equal indices stay in payload order.
    std::stable_sort(otherPages.begin(), otherPages.end(),
                     [](const auto& a, const auto& b) { return a.second < b.second; });

    DropPlan plan;
    plan.page = page_;
    if (op == DropOperation::before) {
        // Items of this page take precedence: if there are any, the plan is a reorder and lists
        // only their positions. Ids from other pages are used only when none of the dragged items
        // is here.
        if (!samePage.empty()) {
            for (const auto& [position, id] : samePage) {
                plan.positions << qint64(position);
            }
            if (plan.positions.contains(qint64(t))) {
                return refuse(QStringLiteral("Drop target is one of the dragged items"));
            }
            plan.kind = DropPlan::Kind::reorderMany;
            plan.targetIndex = t;
            plan.successLog = QStringLiteral("Successfully reordered %1 items to position %2")
                                  .arg(plan.positions.size())
                                  .arg(t);
            return plan;
        }
        if (!otherPages.empty()) {
            for (const auto& [id, sourceIndex] : otherPages) {
                plan.itemIds << id;
            }
            plan.kind = DropPlan::Kind::reparent;
            plan.targetNode = page_;
            plan.targetIndex = t;
            plan.successLog = QStringLiteral("Successfully reparented %1 cross-page items to position %2")
                                  .arg(plan.itemIds.size())
                                  .arg(t);
            return plan;
        }
        return refuse(QStringLiteral("Nothing to drop"));
    }
    if (t >= count) {
        return refuse(QStringLiteral("Drop target outside the page"));
    }
    // From here t is a valid item index, and the dragged items go into that item. The same
    // precedence holds as for a gap, and one group among the ids used refuses the whole drop.
    plan.kind = DropPlan::Kind::reparent;
    plan.targetNode = apps_[std::size_t(t)];
    plan.targetIndex = 0;
    if (!samePage.empty()) {
        for (const auto& [position, id] : samePage) {
            plan.itemIds << id;
        }
        for (qint64 id : plan.itemIds) {
            if (isGroup(root_ ? MosaroModel::findItemInRoot(root_, id) : nullptr)) {
                return refuse(QStringLiteral("Cannot group a group"));
            }
        }
        if (isGroupView()) {
            return refuse(QStringLiteral("No grouping within groups"));
        }
        return plan;
    }
    if (!otherPages.empty()) {
        for (const auto& [id, sourceIndex] : otherPages) {
            if (isGroup(root_ ? MosaroModel::findItemInRoot(root_, id) : nullptr)) {
                return refuse(
                    QStringLiteral("Cannot drop group into another group - nested groups not supported"));
            }
            plan.itemIds << id;
        }
        if (isGroupView()) {
            return refuse(QStringLiteral("No grouping within groups"));
        }
        plan.successLog =
            QStringLiteral("Successfully reparented %1 cross-page items to group").arg(plan.itemIds.size());
        return plan;
    }
    return refuse(QStringLiteral("Nothing to drop"));
}

// ---------------------------------------------------------------- running

bool DropPlanner::execute(const DropPlan& plan, ActionManager* manager) {
    MosaroState* state = manager ? manager->appState() : nullptr;
    bool accepted = true;
    switch (plan.kind) {
    case DropPlan::Kind::refused:
        return false;
    case DropPlan::Kind::reorderOne:
        if (state) {
            AnalyticsService::shared().captureEvent(QStringLiteral("mosaromac_item_reordered"));
            ReorderItemsAction(plan.sourceIndex, plan.targetIndex, plan.page, *state).execute();
            manager->schedulePersist();
            postDragDropComplete();
        }
        break;
    case DropPlan::Kind::reorderMany:
        if (manager) {
            manager->reorderItems(plan.positions, plan.targetIndex, plan.page);
        }
        break;
    case DropPlan::Kind::reparent:
        accepted = groupItems(plan.itemIds, plan.targetNode, plan.targetIndex, manager);
        break;
    }
    if (accepted && !plan.successLog.isEmpty()) {
        qCDebug(MosaroLogger::dragDrop(), "%s", qUtf8Printable(plan.successLog));
    }
    return accepted;
}

// With no ids or no state there is nothing to do, and that counts as accepted. If the action
// fails, it returns before saving is scheduled or the notice is posted, so listeners hear only of
// drops that took effect.
bool DropPlanner::groupItems(const QList<qint64>& ids, const NodePtr& target, qsizetype targetIndex,
                             ActionManager* manager) {
    MosaroState* state = manager ? manager->appState() : nullptr;
    if (ids.isEmpty() || !state) {
        return true;
    }
    if (!ReparentItemsAction(ids, target, targetIndex, *state).execute()) {
        return false;
    }
    manager->schedulePersist();
    postDragDropComplete();
    return true;
}

} // namespace mosaro
