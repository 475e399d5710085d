/*
 * Watches the events of the whole application and logs where named buttons and menu entries appear
 * and which buttons are clicked. A single filter object sits on the application and passes each
 * event on, so delivery is unchanged. The table of last logged frames links painting and hiding: a
 * paint logs when the frame differs from the table, a hide takes the entry out.
 */
#include "views/main/ButtonFrameLogger.h"

#include "settings/MosaroLogger.h"

#include <QEvent>
#include <QMouseEvent>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QApplication>
#include <QtWidgets/QMenu>

namespace mosaro {

void ButtonFrameLogger::installIfRequested() {
    // The value must read as the number 1, and the application object must exist by now, as it
    // carries the filter.
    if (qEnvironmentVariableIntValue("MOSARO_LOG_BUTTON_FRAMES") != 1 || !qApp) {
        return;
    }
    // The application is also the parent and so deletes the logger.
    qApp->installEventFilter(new ButtonFrameLogger(qApp));
}

bool ButtonFrameLogger::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    if (type == QEvent::Show) {
        if (auto* menu = qobject_cast<QMenu*>(watched)) {
            for (QAction* action : menu->actions()) {
                if (action->objectName().isEmpty() || !action->isVisible()) {
                    continue;
                }
                const QRect entry = menu->actionGeometry(action);
                const QPoint at = menu->mapToGlobal(entry.topLeft());
                qCInfo(MosaroLogger::ui(), "Menu entry name=%s x=%d y=%d w=%d h=%d enabled=%d",
                       qUtf8Printable(action->objectName()), at.x(), at.y(), entry.width(), entry.height(),
                       int(action->isEnabled()));
            }
        }
        return QObject::eventFilter(watched, event);
    }
    if (type != QEvent::Paint && type != QEvent::Hide && type != QEvent::MouseButtonRelease) {
        return QObject::eventFilter(watched, event);
    }
    auto* button = qobject_cast<QAbstractButton*>(watched);
    if (!button || button->objectName().isEmpty()) {
        return QObject::eventFilter(watched, event);
    }
    const QString name = button->objectName();
    if (type == QEvent::Paint) {
        // The place is relative to the window, so moving the window alone logs nothing, while a
        // new layout or size does.
        const QRect frame(button->mapTo(button->window(), QPoint(0, 0)), button->size());
        auto it = logged_.find(name);
        if (it == logged_.end() || *it != frame) {
            logged_.insert(name, frame);
            qCInfo(MosaroLogger::ui(), "Button frame name=%s x=%d y=%d w=%d h=%d", qUtf8Printable(name),
                   frame.x(), frame.y(), frame.width(), frame.height());
        }
    } else if (type == QEvent::Hide) {
        // Shown again, it logs its frame again, wherever it is.
        if (logged_.remove(name)) {
            // A button that hides before its first logged paint has no entry and stays silent.
            qCInfo(MosaroLogger::ui(), "Button hidden name=%s", qUtf8Printable(name));
        }
    } else if (button->rect().contains(static_cast<QMouseEvent*>(event)->position().toPoint())) {
        // The position is in the button's own coordinates, like rect(). A press dragged off the
        // button and released outside it is not logged.
        qCInfo(MosaroLogger::ui(), "Button clicked name=%s", qUtf8Printable(name));
    }
    return QObject::eventFilter(watched, event);
}

} // namespace mosaro
