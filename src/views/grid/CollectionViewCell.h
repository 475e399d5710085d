#pragma once

// One painted cell of a CollectionView. Cells are made by the view through a
// reuse identifier and handed out again for other items; they are no
// widgets, so a page of many items paints in one pass.

#include <QRectF>
#include <QString>

class QMouseEvent;
class QPainter;

namespace mosaro {

class CollectionView;

class CollectionViewCell {
public:
    explicit CollectionViewCell(QString reuseIdentifier) : reuseIdentifier_(std::move(reuseIdentifier)) {}
    virtual ~CollectionViewCell() = default;
    CollectionViewCell(const CollectionViewCell&) = delete;
    CollectionViewCell& operator=(const CollectionViewCell&) = delete;

    const QString& reuseIdentifier() const { return reuseIdentifier_; }
    // The view that made the cell; it owns the cell.
    CollectionView* collectionView() const { return view_; }
    // The item shown, -1 while the cell waits for reuse.
    qsizetype index() const { return index_; }
    // In the view's coordinates.
    QRectF frame() const { return frame_; }
    // What the cell paints, in its own coordinates; it may reach past the frame.
    virtual QRectF paintBounds() const { return QRectF(QPointF(0, 0), frame_.size()); }

    virtual void prepareForReuse() {}
    // After the frame changed.
    virtual void layoutCell() {}
    // Paints in the cell's own coordinates (0, 0 is the frame's top left).
    virtual void paint(QPainter& painter) = 0;
    // What a drag of the item shows, painted the same way on a transparent
    // image: by default all the cell paints; a cell leaves out what only
    // marks its state on the page (a highlight plate behind it).
    virtual void paintDragImage(QPainter& painter) { paint(painter); }

    // Mouse events in the view's coordinates. The defaults hand them to the
    // view's own handling (selection); a cell that overrides them decides
    // whether to do that too.
    virtual void mousePressed(QMouseEvent* event);
    virtual void mouseDragged(QMouseEvent* event);
    virtual void mouseReleased(QMouseEvent* event);
    virtual void rightMousePressed(QMouseEvent* event);
    // A drag of items started from this cell's press has ended; no release follows.
    virtual void dragSessionEnded() {}
    virtual void mouseEntered() {}
    virtual void mouseExited() {}

    // Accessibility: what the item is called and its stable identifier.
    virtual QString accessibleName() const { return {}; }
    virtual QString accessibleIdentifier() const { return {}; }

    // Everything the cell shows is there (an icon still loading is not).
    virtual bool isContentReady() const { return true; }

    // Repaints the cell.
    void setNeedsDisplay();

private:
    friend class CollectionView;
    QString reuseIdentifier_;
    CollectionView* view_ = nullptr;
    qsizetype index_ = -1;
    QRectF frame_;
};

} // namespace mosaro
