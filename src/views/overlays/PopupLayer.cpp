/*
 * Keeps one rule: a popup exists exactly when the flag is set and canExist() agrees, and refresh()
 * creates or drops it to match. Closing runs both ways: the owner clears the flag and the popup
 * goes, or the popup dismisses itself and the flag follows.
 */
#include "views/overlays/PopupLayer.h"

#include "views/overlays/PopupBaseView.h"

#include <QEvent>

namespace mosaro {

PopupLayer::PopupLayer(QWidget* parent) : QWidget(parent) {
    if (parent) {
        parent->installEventFilter(this);
        setGeometry(parent->rect());
    }
    hide();
}

void PopupLayer::setFlag(bool flag) {
    if (flag == flag_) {
        return;
    }
    flag_ = flag;
    refresh();
}

void PopupLayer::refresh() {
    const bool exists = flag_ && canExist();
    if (exists && !popup_) {
        popup_ = makePopup();
        connect(popup_, &PopupBaseView::isPresentedChanged, this, [this](bool presented) {
            // The flag falls before refresh(), which then drops the popup; flagCleared() comes
            // after, when currentPopup() is already null.
            if (!presented && flag_) {
                flag_ = false;
                refresh();
                emit flagCleared();
            }
        });
        setGeometry(parentWidget() ? parentWidget()->rect() : geometry());
        // The layer must be sized and visible before the popup is presented, because the popup
        // copies its rectangle and takes the focus.
        show();
        raise();
        emit layerChanged();
        popup_->setIsPresented(true);
    } else if (!exists && popup_) {
        dropPopup();
    }
}

void PopupLayer::rebuild() {
    dropPopup();
    refresh();
}

void PopupLayer::dropPopup() {
    if (!popup_) {
        return;
    }
    // Closing may come from a click or key inside the popup: let that event finish first.
    PopupBaseView* popup = popup_;
    popup_ = nullptr;
    // Without this, the dismissal below would run the handler and clear the flag, and rebuild()
    // could not open a new popup.
    popup->disconnect(this);
    popup->setIsPresented(false);
    popup->deleteLater();
    hide();
    emit layerChanged();
}

bool PopupLayer::eventFilter(QObject* watched, QEvent* event) {
    if (watched == parentWidget() && event->type() == QEvent::Resize) {
        setGeometry(parentWidget()->rect());
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace mosaro
