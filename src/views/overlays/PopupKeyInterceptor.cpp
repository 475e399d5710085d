/*
 * Holds the keyboard for a popup and turns Escape into a focus notification followed by the
 * callback. It remembers the window it belongs to, so that being moved out of it or destroyed
 * inside it posts the same notification.
 */
#include "views/overlays/PopupKeyInterceptor.h"

#include "platform/NotificationCenter.h"
#include "settings/MosaroLogger.h"

#include <QKeyEvent>
#include <QtWidgets/QApplication>

namespace mosaro {
namespace {

void restoreFocusToSearch() {
    NotificationCenter::defaultCenter().post(QStringLiteral("RestoreFocusToSearch"));
}

} // namespace

PopupKeyInterceptor::PopupKeyInterceptor(std::function<void()> onEscape, QWidget* parent)
    : QWidget(parent), onEscape_(std::move(onEscape)) {
    setObjectName(QStringLiteral("popup_key_interceptor"));
    setFocusPolicy(Qt::StrongFocus);
    setFixedSize(0, 0);
    // A widget without a parent is its own window(), so that case is stored as null, meaning no
    // window to leave.
    window_ = parent ? window() : nullptr;
}

PopupKeyInterceptor::~PopupKeyInterceptor() {
    if (window_) {
        leftWindow();
    }
}

void PopupKeyInterceptor::escape() {
    qCDebug(MosaroLogger::ui(), "Escape intercepted in PopupKeyView");
    // Posted before the callback, which may close the popup.
    restoreFocusToSearch();
    if (onEscape_) {
        onEscape_();
    }
}

bool PopupKeyInterceptor::holdsFocus() {
    return qobject_cast<PopupKeyInterceptor*>(QApplication::focusWidget()) != nullptr;
}

void PopupKeyInterceptor::leftWindow() {
    // Cleared first, so a later destruction does not post a second time.
    window_ = nullptr;
    restoreFocusToSearch();
}

bool PopupKeyInterceptor::event(QEvent* event) {
    if (event->type() == QEvent::ParentChange) {
        QWidget* now = parentWidget() ? window() : nullptr;
        // Moving to another parent within the same window leaves both equal and posts nothing.
        if (window_ && now != window_) {
            leftWindow();
        }
        window_ = now;
    }
    return QWidget::event(event);
}

void PopupKeyInterceptor::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        event->accept();
        escape();
        return;
    }
    // Ignoring the key lets it travel up to the parent, where PopupBaseView clicks its default
    // button on Return.
    event->ignore();
}

void PopupKeyInterceptor::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    setFocus(Qt::PopupFocusReason);
}

} // namespace mosaro
