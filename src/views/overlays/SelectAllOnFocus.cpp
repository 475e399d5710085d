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
        if (reason != Qt::MouseFocusReason && reason != Qt::PopupFocusReason) {
            // The field's own handling keeps a selection it finds.
            static_cast<QLineEdit*>(watched)->selectAll();
        }
    }
    return QObject::eventFilter(watched, event);
}

} // namespace mosaro
