#include "shell/KeyableWindow.h"

#include "shell/WindowResizeDelegate.h"

#include <QtWidgets/QApplication>
#include <QtWidgets/QSizeGrip>
#include <QtWidgets/QVBoxLayout>

#include <QEvent>
#include <QPainterPath>
#include <QPointer>
#include <QRegion>
#include <QScreen>
#include <QWindow>

namespace mosaro {

KeyableWindow::KeyableWindow(const QRect& contentRect, int styleMask, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::FramelessWindowHint), styleMask_(styleMask) {
    setObjectName(QStringLiteral("mosaro_grid_window"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    grip_ = new QSizeGrip(this);
    grip_->setObjectName(QStringLiteral("mosaro_resize_grip"));
    grip_->setVisible((styleMask_ & styleResizable) != 0);
    applyFlags();
    setGeometry(contentRect);
}

KeyableWindow::~KeyableWindow() = default;

void KeyableWindow::setStyleMask(int mask) {
    styleMask_ = mask;
    grip_->setVisible((styleMask_ & styleResizable) != 0);
    grip_->raise();
}

void KeyableWindow::setLevel(int level) {
    level_ = level;
    applyFlags();
}

void KeyableWindow::setHasShadow(bool shadow) {
    hasShadow_ = shadow;
    applyFlags();
}

void KeyableWindow::setCornerRadius(double radius) {
    cornerRadius_ = radius;
    updateMask();
}

void KeyableWindow::setWindowDelegate(std::unique_ptr<WindowResizeDelegate> delegate) {
    windowDelegate_ = std::move(delegate);
}

void KeyableWindow::setContentView(QWidget* content) {
    if (content_ == content) {
        return;
    }
    if (content_) {
        content_->deleteLater();
    }
    content_ = content;
    if (content_) {
        content_->setParent(this);
        static_cast<QVBoxLayout*>(layout())->addWidget(content_);
        content_->show();
    }
    grip_->raise();
}

bool KeyableWindow::isKeyWindow() const {
    return isVisible() && isActiveWindow();
}

// An alert of ours that waits for an answer stays in front of the grid and
// keeps the keyboard: the grid behind it could take neither.
void KeyableWindow::makeKeyAndOrderFront() {
    show();
    raise();
    if (QWidget* modal = QApplication::activeModalWidget(); modal && modal != this && modal->isVisible()) {
        modal->raise();
        modal->activateWindow();
        return;
    }
    activateWindow();
}

void KeyableWindow::orderOut() {
    hide();
}

// Level above normal windows: stays on top; no shadow: no drop shadow. A
// change of flags takes the window off the screen, so it is shown again.
void KeyableWindow::applyFlags() {
    Qt::WindowFlags flags = Qt::Window | Qt::FramelessWindowHint;
    if (level_ > levelNormal) {
        flags |= Qt::WindowStaysOnTopHint;
    }
    if (!hasShadow_) {
        flags |= Qt::NoDropShadowWindowHint;
    }
    if (flags == windowFlags()) {
        return;
    }
    const bool wasVisible = isVisible();
    const bool hadKeyboard = isKeyWindow();
    const QPointer<QWidget> focused = focusWidget();
    const QRect frame = geometry();
    setWindowFlags(flags);
    screenWatched_ = false; // a new native window
    setGeometry(frame);
    if (wasVisible) {
        show();
    }
    if (hadKeyboard) {
        // The old native window took the keyboard focus with it: the new one
        // asks for it at once, so the switch is no loss of focus.
        raise();
        activateWindow();
        if (focused) {
            focused->setFocus(Qt::OtherFocusReason);
        }
    }
}

void KeyableWindow::updateMask() {
    if (cornerRadius_ <= 0) {
        clearMask();
        return;
    }
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), cornerRadius_, cornerRadius_);
    setMask(QRegion(path.toFillPolygon().toPolygon()));
}

bool KeyableWindow::event(QEvent* event) {
    if (event->type() == QEvent::WindowDeactivate) {
        emit didResignKey();
    }
    return QWidget::event(event);
}

void KeyableWindow::moveEvent(QMoveEvent* event) {
    QWidget::moveEvent(event);
    emit didMove();
}

void KeyableWindow::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    if (windowDelegate_) {
        const QSize wanted = windowDelegate_->windowWillResize(*this, size());
        if (wanted != size()) {
            resize(wanted);
            return; // the resize that follows does the rest
        }
    }
    updateMask();
    grip_->move(width() - grip_->width(), height() - grip_->height());
    grip_->raise();
    emit didResize();
}

void KeyableWindow::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (!screenWatched_ && windowHandle()) {
        screenWatched_ = true;
        connect(windowHandle(), &QWindow::screenChanged, this, &KeyableWindow::didChangeScreen);
    }
}

} // namespace mosaro
