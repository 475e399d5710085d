#pragma once

// Page reordering by drag for a page selector: the selector's dots or
// bubbles become drag sources and drop targets of plain text. A drag marks
// its page as dragged, previews the order as it passes over other pages,
// commits when dropped on one of them and cancels 0.15 s after it ended
// anywhere else. The selector tells which page lies under a point; the order
// itself belongs to the pages container, reached through the callbacks.

#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QString>

#include <functional>
#include <optional>

class QMimeData;
class QWidget;

namespace mosaro {

// What the pages container hands a selector for reordering its pages.
struct PageReorderCallbacks {
    std::function<void(std::optional<qint64>)> setDraggingPageId;
    std::function<bool()> canStartReorder;
    std::function<void(qint64, qint64)> onReorderPreview; // dragged page id, target page id
    std::function<void()> onReorderCommit;
    std::function<void()> onReorderCancel;
};

class PageReorderDragModifier : public QObject {
    Q_OBJECT
public:
    static constexpr double cancelDelaySeconds = 0.15;
    static QString dragText(qint64 pageId);

    // Handles the drag events of view, which stays the owner.
    explicit PageReorderDragModifier(QWidget* view);

    // Given by the selector.
    std::function<std::optional<qint64>(QPointF)> pageIdAt;
    std::function<bool(qint64)> canDrag; // empty: every page may be dragged
    std::function<std::optional<qint64>()> draggingPageId;
    // Given by the container through the selector.
    PageReorderCallbacks callbacks;
    // Runs the platform drag with its item until the drag ends; tests replace it.
    std::function<void(QMimeData*)> runDrag;

    // The drag item of a page, or none when no page drag may start now
    // (then nothing is marked).
    QMimeData* makeDragItem(qint64 pageId);
    // A page drag enters (true) or leaves (false) the view of pageId.
    void handleTargetedChange(qint64 pageId, bool targeted);
    // Something was dropped on the view of pageId; answers whether it was taken.
    bool performDrop(const QMimeData* data);
    // The drag ended; whatever no view took is cancelled a moment later.
    void handleDragEnd();
    void finish();
    // Starts the drag of a page: marks it, runs the drag, handles its end.
    void startDrag(qint64 pageId);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    std::optional<qint64> dragging() const;
    void execDrag(QMimeData* data);

    QPointer<QWidget> view_;
    std::optional<QPointF> pressedAt_;
    std::optional<qint64> pressedPageId_;
    std::optional<qint64> targetedPageId_;
};

} // namespace mosaro
