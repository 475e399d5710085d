#include "platform/DragWindowShape.h"

#include <QEvent>
#include <QGuiApplication>
#include <QPlatformSurfaceEvent>
#include <QTimer>

namespace mosaro {

DragWindowShape::DragWindowShape(const QPixmap& image, const char* windowClass, bool always)
    : windowClass_(windowClass) {
    if (image.isNull() || (!always && QGuiApplication::platformName() != QLatin1String("xcb"))) {
        return;
    }
    shape_ = shapeOf(image);
    // The drag window is made, and may be made again, inside QDrag::exec.
    qApp->installEventFilter(this);
    QTimer::singleShot(0, this, &DragWindowShape::shapeDragWindows);
}

DragWindowShape::~DragWindowShape() {
    if (qApp) {
        qApp->removeEventFilter(this);
    }
}

QRegion DragWindowShape::shapeOf(const QPixmap& image) {
    if (image.isNull()) {
        return {};
    }
    // Set where the image has any alpha at all; all of it for an image without alpha.
    QBitmap mask = image.hasAlphaChannel() ? image.mask() : QBitmap();
    const QSize size = image.deviceIndependentSize().toSize();
    if (mask.isNull()) {
        return QRegion(QRect(QPoint(0, 0), size));
    }
    if (mask.size() != size) {
        mask = QBitmap(mask.scaled(size));
    }
    return QRegion(mask);
}

bool DragWindowShape::isDragWindow(const QObject* object) const {
    return object->isWindowType() &&
           qstrcmp(object->metaObject()->className(), windowClass_.constData()) == 0;
}

void DragWindowShape::shapeDragWindows() {
    if (shape_.isEmpty()) {
        return;
    }
    for (QWindow* window : QGuiApplication::allWindows()) {
        if (isDragWindow(window)) {
            window->setMask(shape_);
        }
    }
}

bool DragWindowShape::eventFilter(QObject* watched, QEvent* event) {
    // A native window made anew starts without the shape.
    if (event->type() == QEvent::PlatformSurface && !shape_.isEmpty() && isDragWindow(watched) &&
        static_cast<QPlatformSurfaceEvent*>(event)->surfaceEventType() ==
            QPlatformSurfaceEvent::SurfaceCreated) {
        static_cast<QWindow*>(watched)->setMask(shape_);
    }
    return QObject::eventFilter(watched, event);
}

} // namespace mosaro
