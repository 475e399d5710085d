#include "views/overlays/SelectAllOnFocus.h"

#include <QFocusEvent>
#include <QtWidgets/QLineEdit>

namespace mosaro {

SelectAllOnFocus::SelectAllOnFocus(QLineEdit* field) : QObject(field) {
    field->installEventFilter(this);
}

void SelectAllOnFocus::install(QLineEdit* field) {
    if (field) {
        new SelectAllOnFocus(field);
    }
}

bool SelectAllOnFocus::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::FocusIn) {
        const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
        // A click places the caret; a context menu closing, or the window
        // merely activated again, gives back the field as it was left.
        if (reason != Qt::MouseFocusReason && reason != Qt::PopupFocusReason &&
            reason != Qt::ActiveWindowFocusReason) {
            // The field's own handling keeps a selection it finds.
            static_cast<QLineEdit*>(watched)->selectAll();
        }
    }
    return QObject::eventFilter(watched, event);
}

} // namespace mosaro
