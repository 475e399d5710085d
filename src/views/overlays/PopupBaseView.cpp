/*
 * Presenting a popup installs it as an application-wide event filter, fits it to its parent, shows
 * it on top and puts the focus on the key interceptor; dismissing removes that filter and hides
 * it. Escape is caught in the filter and sent through the interceptor, whose callback comes back
 * to setIsPresented(false). A click on the backdrop ends there too unless a background action is
 * set. A second filter, on the parent, stays in place while the popup is hidden and keeps its size
 * in step.
 */
#include "views/overlays/PopupBaseView.h"

#include "platform/NotificationCenter.h"
#include "views/overlays/PopupKeyInterceptor.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QtWidgets/QApplication>
#include <QtWidgets/QPushButton>

namespace mosaro {

PopupBaseView::PopupBaseView(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("popup_base_view"));
    setFocusPolicy(Qt::StrongFocus);
    interceptor_ = new PopupKeyInterceptor([this] { setIsPresented(false); }, this);
    // An explicit hide keeps the popup hidden when its parent is shown later; setIsPresented(true)
    // brings it up.
    hide();
    if (parent) {
        parent->installEventFilter(this);
        setGeometry(parent->rect());
    }
}

PopupBaseView::~PopupBaseView() {
    qApp->removeEventFilter(this);
    // Leaving the window still hands the focus back.
    delete interceptor_;
}

void PopupBaseView::setContent(QWidget* content) {
    // The same widget set again must stop here, since the delete below would destroy it. Null just
    // removes the content.
    if (content_ == content) {
        return;
    }
    delete content_;
    content_ = content;
    if (content_) {
        content_->setParent(this);
        content_->show();
        placeContent();
    }
}

void PopupBaseView::setIsPresented(bool presented) {
    if (presented == isPresented_) {
        return;
    }
    // Stored before anything is shown or hidden, so a nested call with the same value returns at
    // once.
    isPresented_ = presented;
    if (presented) {
        // Installed last, asked first: the newest popup takes Escape.
        qApp->installEventFilter(this);
        if (parentWidget()) {
            setGeometry(parentWidget()->rect());
        }
        placeContent();
        show();
        raise();
        interceptor_->setFocus(Qt::PopupFocusReason);
    } else {
        qApp->removeEventFilter(this);
        hide();
    }
    // Sent last, so listeners find the popup already shown or hidden.
    emit isPresentedChanged(presented);
}

void PopupBaseView::placeContent() {
    if (!content_) {
        return;
    }
    content_->adjustSize();
    // The size is capped at the popup's own before centring. Content of 350 by 180 in an 800 by
    // 600 popup lands at (225, 210).
    QRect r(QPoint(), content_->size().boundedTo(size()));
    r.moveCenter(rect().center());
    content_->setGeometry(r);
}

void PopupBaseView::escapePressed() {
    interceptor_->escape();
}

void PopupBaseView::dismissByEscape() {
    escapePressed();
}

void PopupBaseView::backgroundTapped() {
    if (QApplication::activeWindow()) {
        NotificationCenter::defaultCenter().post(QString::fromLatin1(restoreFocusNotification));
    }
    if (onBackgroundTap_) {
        onBackgroundTap_();
    } else {
        setIsPresented(false);
    }
}

bool PopupBaseView::eventFilter(QObject* watched, QEvent* event) {
    if (watched == parentWidget() && event->type() == QEvent::Resize) {
        setGeometry(parentWidget()->rect());
    } else if (isPresented_ && event->type() == QEvent::KeyPress &&
               static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
        // Keys meant for this popup's window, but not those of a layer drawn
        // over it (a message card, the instruction panel): that one has them.
        auto* target = qobject_cast<QWidget*>(watched);
        // The application filter also sees key events sent to objects that are not widgets, for
        // which the cast gives null; those pass on.
        if (target && target->window() == window() && !liesOver(target)) {
            escapePressed();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

bool PopupBaseView::liesOver(const QWidget* target) const {
    // A later sibling of the popup or of one of its ancestors is drawn over it.
    for (const QWidget* w = this; w && w->parentWidget() && !w->isWindow(); w = w->parentWidget()) {
        const QObjectList& siblings = w->parentWidget()->children();
        for (qsizetype i = siblings.indexOf(const_cast<QWidget*>(w)) + 1; i < siblings.size(); ++i) {
            const auto* over = qobject_cast<const QWidget*>(siblings.at(i));
            if (over && over->isVisible() && (over == target || over->isAncestorOf(target))) {
                return true;
            }
        }
    }
    return false;
}

void PopupBaseView::keyPressEvent(QKeyEvent* event) {
    // The popup has the window's keyboard: Return is its default button, and
    // no key goes on to the grid beneath.
    event->accept();
    if (event->key() != Qt::Key_Return && event->key() != Qt::Key_Enter) {
        return;
    }
    for (QPushButton* button : findChildren<QPushButton*>()) {
        if (button->isDefault() && button->isEnabled() && button->isVisibleTo(this)) {
            button->click();
            // One button per key press; the click may already have closed the popup.
            return;
        }
    }
}

void PopupBaseView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), QColor(0, 0, 0, 128));
}

void PopupBaseView::mousePressEvent(QMouseEvent* event) {
    // Presses that the content's widgets leave unhandled arrive here as well and must not count as
    // a click on the backdrop.
    if (content_ && content_->geometry().contains(event->position().toPoint())) {
        event->accept();
        return;
    }
    event->accept();
    backgroundTapped();
}

void PopupBaseView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    placeContent();
}

} // namespace mosaro
