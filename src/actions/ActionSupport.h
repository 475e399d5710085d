#pragma once

// Small helpers shared by the grid actions.

#include "model/MosaroNode.h"
#include "views/overlays/ToastManager.h"

#include <QList>
#include <QPointer>
#include <QString>

#include <functional>

namespace mosaro {

class MosaroState;

// The ids in first-seen order, each once.
QList<qint64> distinctIds(const QList<qint64>& ids);

// "[1, 2, 3]".
QString idListText(const QList<qint64>& ids);

// Whether node still hangs in root's tree: every container on the way up
// still holds the node below it. Removed pages and items keep their parent
// link, so following the links alone is not enough.
bool isInTree(const MosaroNode& node, const RootPtr& root);

// After an edit that moved or removed items: on the next turn of the main
// queue the selection empties and the state announces the change.
void clearSelectionNextTurn(MosaroState& state);

// Shows a toast on the main queue, when the manager is still there then. The
// text is made when the toast is shown, in the language of that moment.
void queueToast(QPointer<ToastManager> manager, std::function<QString()> text, ToastType type);

} // namespace mosaro
