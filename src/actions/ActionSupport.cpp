/*
 * Cleans and prints id lists, tests whether a node is still attached to a tree, and puts selection
 * resets and toasts off to the main queue. The deferred helpers hold weak pointers and test them
 * when their block runs, so a state or toast manager destroyed in between turns the call into
 * nothing.
 */
#include "actions/ActionSupport.h"

#include "model/LaunchpadRoot.h"
#include "model/MosaroState.h"
#include "platform/Dispatch.h"

#include <QStringList>

#include <algorithm>

namespace mosaro {

QList<qint64> distinctIds(const QList<qint64>& ids) {
    QList<qint64> out;
    for (qint64 id : ids) {
        if (!out.contains(id)) {
            out << id;
        }
    }
    return out;
}

QString idListText(const QList<qint64>& ids) {
    QStringList parts;
    for (qint64 id : ids) {
        parts << QString::number(id);
    }
    return QLatin1Char('[') + parts.join(QStringLiteral(", ")) + QLatin1Char(']');
}

bool isInTree(const MosaroNode& node, const RootPtr& root) {
    if (!root) {
        return false;
    }
    const MosaroNode* current = &node;
    // Climbs one link at a time and asks the parent whether it still lists the node. A page taken
    // out of the root still points to it but is missing from its children, so the answer is false.
    while (NodePtr parent = current->parentNode()) {
        const std::vector<NodePtr> children = parent->children();
        const bool held = std::any_of(children.begin(), children.end(),
                                      [current](const NodePtr& child) { return child.get() == current; });
        if (!held) {
            return false;
        }
        current = parent.get();
    }
    // The climb must also end at this very root; a node attached to another tree fails here. The
    // root itself skips the loop and passes.
    return current == root.get();
}

void clearSelectionNextTurn(MosaroState& state) {
    MainQueue::async([guard = QPointer<MosaroState>(&state)] {
        if (guard) {
            guard->setSelectedItemIds({});
            guard->announceChange();
        }
    });
}

void queueToast(QPointer<ToastManager> manager, std::function<QString()> text, ToastType type) {
    MainQueue::async([manager, text = std::move(text), type] {
        if (!manager) {
            return;
        }
        Toast toast;
        toast.message = text();
        toast.type = type;
        toast.duration = 3.0;
        manager->show(toast);
    });
}

} // namespace mosaro
