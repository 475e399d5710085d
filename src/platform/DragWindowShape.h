#pragma once

// Keeps the window Qt shows a drag's image in cut to the image's shape while
// the drag runs. Where nothing composites windows (an X server without a
// compositing manager) Qt lays the image on the palette's opaque base colour
// and relies on cutting the window to the image's shape; Qt's xcb drag window
// is made anew as the drag starts and loses that shape, so the image's whole
// rectangle shows, an opaque white box around the icon. Made right before
// QDrag::exec, with the drag's image: until it goes, every drag window gets
// the shape of the pixels of the image that have any colour whenever its
// native window is made, and once more when the drag loop runs. Only on
// xcb: elsewhere the platform shows the image's own transparency.

#include <QBitmap>
#include <QObject>
#include <QPixmap>
#include <QRegion>
#include <QWindow>

namespace mosaro {

class DragWindowShape : public QObject {
    Q_OBJECT
public:
    // The class of Qt's drag image window.
    static constexpr const char* qtDragWindowClass = "QShapedPixmapWindow";

    // windowClass and always: for tests, which have neither Qt's drag window
    // nor xcb.
    explicit DragWindowShape(const QPixmap& image, const char* windowClass = qtDragWindowClass,
                             bool always = false);
    ~DragWindowShape() override;

    // In the image's device-independent pixels: where it has any colour.
    static QRegion shapeOf(const QPixmap& image);
    const QRegion& shape() const { return shape_; }
    // Shapes the drag windows there are now (also done once the drag loop runs).
    void shapeDragWindows();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool isDragWindow(const QObject* object) const;

    QRegion shape_;
    QByteArray windowClass_;
};

} // namespace mosaro
