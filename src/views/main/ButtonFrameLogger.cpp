#include "views/main/ButtonFrameLogger.h"

#include "settings/MosaroLogger.h"

#include <QEvent>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QApplication>

namespace mosaro {

void ButtonFrameLogger::installIfRequested() {
    if (qEnvironmentVariableIntValue("MOSARO_LOG_BUTTON_FRAMES") != 1 || !qApp) {
        return;
    }
    qApp->installEventFilter(new ButtonFrameLogger(qApp));
}

bool ButtonFrameLogger::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Paint) {
        auto* button = qobject_cast<QAbstractButton*>(watched);
        if (button && !button->objectName().isEmpty()) {
            const QRect frame(button->mapTo(button->window(), QPoint(0, 0)), button->size());
            auto it = logged_.find(button->objectName());
            if (it == logged_.end() || *it != frame) {
                logged_.insert(button->objectName(), frame);
                qCInfo(MosaroLogger::ui(), "Button frame name=%s x=%d y=%d w=%d h=%d",
                       qUtf8Printable(button->objectName()), frame.x(), frame.y(), frame.width(),
                       frame.height());
            }
        }
    }
    return QObject::eventFilter(watched, event);
}

} // namespace mosaro
