/*
 * Filters one widget's events and turns them into reorder callbacks. A press and a long enough
 * move lead to startDrag(), which marks the page, runs the drag and then arranges its end. While
 * that drag runs, its enter, move and drop events come back through the same filter and become
 * previews and the commit. The dragged page is not stored here but read through draggingPageId,
 * which therefore has to report what setDraggingPageId was last given.
 */
#include "views/main/PageReorderDragModifier.h"

#include "platform/Dispatch.h"
#include "settings/MosaroLogger.h"

#include <QDrag>
#include <QDragMoveEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QPixmap>
#include <QtWidgets/QApplication>
#include <QtWidgets/QWidget>

namespace mosaro {

// performDrop() asks only that the item has text; which page is dragged comes from dragging(), not
// from the id written here.
QString PageReorderDragModifier::dragText(qint64 pageId) {
    return QStringLiteral("mosaro-page-reorder:") + QString::number(pageId);
}

// The view is also the QObject parent, so it must not be null and this object goes when it goes.
PageReorderDragModifier::PageReorderDragModifier(QWidget* view) : QObject(view), view_(view) {
    view->setAcceptDrops(true);
    view->installEventFilter(this);
    runDrag = [this](QMimeData* data) { execDrag(data); };
}

std::optional<qint64> PageReorderDragModifier::dragging() const {
    return draggingPageId ? draggingPageId() : std::nullopt;
}

QMimeData* PageReorderDragModifier::makeDragItem(qint64 pageId) {
    // An empty callback counts as consent. The refusal comes before the page is marked, so a
    // refused drag leaves nothing to undo.
    if ((canDrag && !canDrag(pageId)) || (callbacks.canStartReorder && !callbacks.canStartReorder())) {
        return nullptr;
    }
    if (callbacks.setDraggingPageId) {
        callbacks.setDraggingPageId(pageId);
    }
    if (view_) {
        view_->setCursor(Qt::ClosedHandCursor);
    }
    // Belongs to the caller until runDrag takes it over.
    auto* data = new QMimeData;
    data->setText(dragText(pageId));
    return data;
}

// Leaving a page calls nothing, and neither does a page lying over itself: the last preview stands
// until the commit or the cancel.
void PageReorderDragModifier::handleTargetedChange(qint64 pageId, bool targeted) {
    if (!targeted) {
        return;
    }
    const std::optional<qint64> dragged = dragging();
    if (dragged && *dragged != pageId && callbacks.onReorderPreview) {
        callbacks.onReorderPreview(*dragged, pageId);
    }
}

bool PageReorderDragModifier::performDrop(const QMimeData* data) {
    // Worked out before finish() clears the mark, after which dragging() would be empty. The
    // commit precedes finish() for the same reason.
    const bool taken = dragging() && data && !data->text().isEmpty();
    if (taken && callbacks.onReorderCommit) {
        callbacks.onReorderCommit();
    }
    finish();
    return taken;
}

// A drop that was taken has cleared the mark by the time the delay is over, so the cancel is
// skipped. The guarded pointer covers a view destroyed while waiting.
void PageReorderDragModifier::handleDragEnd() {
    QPointer<PageReorderDragModifier> self(this);
    MainQueue::asyncAfter(cancelDelaySeconds, [self] {
        if (!self) {
            return;
        }
        if (self->dragging() && self->callbacks.onReorderCancel) {
            self->callbacks.onReorderCancel();
        }
        self->finish();
    });
}

// May run twice for one drag, from the drop and from the delayed end; without a mark, the second
// run stops early.
void PageReorderDragModifier::finish() {
    targetedPageId_.reset();
    if (!dragging()) {
        return;
    }
    if (callbacks.setDraggingPageId) {
        callbacks.setDraggingPageId(std::nullopt);
    }
    if (view_) {
        view_->setCursor(Qt::ArrowCursor);
    }
}

void PageReorderDragModifier::startDrag(qint64 pageId) {
    QMimeData* data = makeDragItem(pageId);
    if (!data) {
        return;
    }
    qCDebug(MosaroLogger::dragDrop(), "Drag session started for page %lld", static_cast<long long>(pageId));
    // Has to block until the drag is over, since the cancel delay counts from its return.
    runDrag(data);
    handleDragEnd();
}

void PageReorderDragModifier::execDrag(QMimeData* data) {
    if (!view_) {
        // No QDrag will take the data over here, so it would leak. Otherwise setMimeData() passes
        // it on.
        delete data;
        return;
    }
    // A clear point as the drag image: the marked dot or bubble shows the drag.
    QPixmap clear(1, 1);
    clear.fill(Qt::transparent);
    auto* drag = new QDrag(view_);
    drag->setMimeData(data);
    drag->setPixmap(clear);
    drag->exec(Qt::MoveAction, Qt::MoveAction); // returns when the drag ends
}

bool PageReorderDragModifier::eventFilter(QObject* watched, QEvent* event) {
    if (watched != view_) {
        return false;
    }
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        // Any new press forgets the last one, so a right click cannot leave a drag armed.
        pressedAt_.reset();
        pressedPageId_.reset();
        if (mouse->button() == Qt::LeftButton && pageIdAt) {
            pressedPageId_ = pageIdAt(mouse->position());
            pressedAt_ = mouse->position();
        }
        return false;
    }
    case QEvent::MouseMove: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        // Distance is across plus down: with a start distance of 10, a move of 6 and 4 is enough.
        if (!(mouse->buttons() & Qt::LeftButton) || !pressedPageId_ || !pressedAt_ ||
            (mouse->position() - *pressedAt_).manhattanLength() < QApplication::startDragDistance()) {
            return false;
        }
        const qint64 pageId = *pressedPageId_;
        // Cleared before startDrag(), which runs a nested event loop; a later move must not start
        // a second drag from the same press.
        pressedPageId_.reset();
        pressedAt_.reset();
        startDrag(pageId);
        return true;
    }
    case QEvent::MouseButtonRelease:
        pressedPageId_.reset();
        pressedAt_.reset();
        return false;
    case QEvent::DragEnter:
    case QEvent::DragMove: {
        auto* drag = static_cast<QDragMoveEvent*>(event);
        if (!drag->mimeData() || !drag->mimeData()->hasText()) {
            return false;
        }
        const std::optional<qint64> under = pageIdAt ? pageIdAt(drag->position()) : std::nullopt;
        // Moves keep arriving over the same page; only a change of page gives a preview.
        if (under != targetedPageId_) {
            const std::optional<qint64> left = targetedPageId_;
            targetedPageId_ = under;
            if (left) {
                handleTargetedChange(*left, false);
            }
            if (under) {
                handleTargetedChange(*under, true);
                // A preview moves the pages under the pointer: what lies there now
                // is what the pointer is over.
                targetedPageId_ = pageIdAt ? pageIdAt(drag->position()) : std::nullopt;
            }
        }
        // The view takes the drag; a drop only lands on a dot or bubble.
        drag->setDropAction(Qt::MoveAction);
        // An enter is accepted even between pages, because Qt sends no moves to a widget that
        // refused it.
        if (under || event->type() == QEvent::DragEnter) {
            drag->accept();
        } else {
            drag->ignore();
        }
        return true;
    }
    case QEvent::DragLeave:
        if (targetedPageId_) {
            const qint64 left = *targetedPageId_;
            targetedPageId_.reset();
            handleTargetedChange(left, false);
        }
        return false;
    case QEvent::Drop: {
        auto* drop = static_cast<QDropEvent*>(event);
        const std::optional<qint64> under = pageIdAt ? pageIdAt(drop->position()) : std::nullopt;
        // The mark stays set here, so the delayed end cancels the reorder.
        if (!under) {
            drop->ignore();
            return true;
        }
        if (performDrop(drop->mimeData())) {
            drop->setDropAction(Qt::MoveAction);
            drop->accept();
        } else {
            drop->ignore();
        }
        return true;
    }
    default:
        return false;
    }
}

} // namespace mosaro
