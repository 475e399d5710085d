/*
 * Shows the manager's current message as a card over a darkened backdrop and sends clicks and keys
 * back as dismissals. The manager's isShowingChanged drives it: showingChanged() builds or hides
 * the card, then animates progress_ towards 1 or 0. While that runs, paintEvent() draws a picture
 * of the card, scaled and faded; the real card is shown only once the entry has finished. The end
 * of the way out deletes the card and hides the layer.
 */
#include "shell/MessageNotificationView.h"

#include "platform/NotificationCenter.h"
#include "settings/MosaroLogger.h"
#include "shell/MessageCard.h"
#include "shell/MessageNotificationManager.h"

#include <QEasingCurve>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QVariantAnimation>
#include <QtWidgets/QApplication>

namespace mosaro {
namespace {

// Card geometry and cardRect() differ by this much on each side; sizes passed to the card include
// it, sizes of the visible shape do not.
constexpr int shadowRoom = 18; // the card widget's margin around its visible shape

} // namespace

MessageNotificationView::MessageNotificationView(MessageNotificationManager* manager, QWidget* parent)
    : QWidget(parent), manager_(manager), animation_(new QVariantAnimation(this)) {
    setObjectName(QStringLiteral("message_notification_view"));
    // It takes the keyboard only when handed it (the window's focus rule).
    setFocusPolicy(Qt::NoFocus);
    hide();
    if (parent) {
        setGeometry(parent->rect());
        // The layer is placed by hand, so it has to watch its parent to follow its size.
        parent->installEventFilter(this);
    }
    connect(animation_, &QVariantAnimation::valueChanged, this,
            [this](const QVariant& value) { setProgress(value.toDouble()); });
    connect(animation_, &QVariantAnimation::finished, this, [this] {
        // Both directions end here. The card goes only when progress is back at 0 and the manager
        // is not showing, so an entry that has finished keeps its card.
        if (progress_ <= 0 && manager_ && !manager_->isShowing()) {
            delete card_.data();
            cardPicture_ = {};
            hide();
        } else if (card_) {
            card_->show();
            update();
        }
    });
    if (manager_) {
        connect(manager_, &MessageNotificationManager::isShowingChanged, this,
                &MessageNotificationView::showingChanged);
    }
}

// Only watches: the parent's events still go on to the parent. The raise is queued because
// ChildAdded can arrive while the child is still being constructed.
bool MessageNotificationView::eventFilter(QObject* watched, QEvent* event) {
    if (watched == parentWidget()) {
        if (event->type() == QEvent::Resize) {
            setGeometry(parentWidget()->rect());
            placeCard();
        } else if (event->type() == QEvent::ChildAdded && isVisible()) {
            // Whatever the window adds later stays beneath.
            QMetaObject::invokeMethod(this, &QWidget::raise, Qt::QueuedConnection);
        }
    }
    return QWidget::eventFilter(watched, event);
}

bool MessageNotificationView::isAnimating() const {
    return animation_->state() == QAbstractAnimation::Running;
}

QRect MessageNotificationView::cardRect() const {
    return card_ ? card_->geometry().adjusted(shadowRoom, shadowRoom, -shadowRoom, -shadowRoom) : QRect();
}

void MessageNotificationView::placeCard() {
    if (!card_) {
        return;
    }
    // A layer 1000 wide gives a shape of 400 at x 300; one 300 wide gives 268 at x 16. Below 32
    // the width stays at 0 instead of turning negative.
    const int width = std::max(0, std::min(MessageCard::maxWidth, this->width() - 2 * sideMargin));
    // The text is cut before the height is asked for, both for the width with the shadow margin,
    // 436 for a shape of 400.
    card_->fitText(width + 2 * shadowRoom);
    const int height = card_->heightForWidth(width + 2 * shadowRoom) - 2 * shadowRoom;
    const QRect shape((this->width() - width) / 2, (this->height() - height) / 2, width, height);
    card_->setGeometry(shape.adjusted(-shadowRoom, -shadowRoom, shadowRoom, shadowRoom));
}

void MessageNotificationView::showingChanged(bool showing) {
    if (showing) {
        if (!manager_ || !manager_->currentMessage()) {
            return;
        }
        delete card_.data();
        // The card's callback holds a guarded pointer, so a click after the manager is gone does
        // nothing.
        QPointer<MessageNotificationManager> manager = manager_;
        card_ = new MessageCard(
            *manager_->currentMessage(),
            [manager] {
                if (manager) {
                    manager->dismiss();
                }
            },
            this);
        if (parentWidget()) {
            setGeometry(parentWidget()->rect());
        }
        placeCard();
        // Hidden explicitly, since showing the layer would otherwise show this child too, at full
        // size ahead of the animation.
        card_->hide();
        cardPicture_ = card_->grab();
        show();
        raise();
        // The card is the window's top layer now: the keyboard comes to it.
        NotificationCenter::defaultCenter().post(QStringLiteral("RestoreFocusToSearch"));
        animation_->setEasingCurve(QEasingCurve(QEasingCurve::OutBack));
        animateTo(1, 500);
    } else {
        if (card_) {
            // Taken afresh, so the way out starts from the card as it looks now, with the size it
            // has after any resize.
            cardPicture_ = card_->grab();
            card_->hide();
        }
        // The keyboard is handed on only when it is in this layer or one of its children; focus
        // elsewhere is left alone.
        if (QWidget* focus = QApplication::focusWidget(); focus && (focus == this || isAncestorOf(focus))) {
            NotificationCenter::defaultCenter().post(QStringLiteral("RestoreFocusToSearch"));
        }
        animation_->setEasingCurve(QEasingCurve(QEasingCurve::InOutCubic));
        animateTo(0, 400);
    }
}

void MessageNotificationView::animateTo(double target, int milliseconds) {
    animation_->stop();
    // Starts from where progress stands, so a dismissal during the entry, say at 0.6, runs from
    // 0.6 to 0 without a jump.
    animation_->setStartValue(progress_);
    animation_->setEndValue(target);
    animation_->setDuration(milliseconds);
    animation_->start();
}

void MessageNotificationView::setProgress(double progress) {
    progress_ = progress;
    update();
}

void MessageNotificationView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // OutBack carries progress past 1 before it settles. Opacity and backdrop use the clamped
    // value, while the scale below follows the overshoot.
    const double fade = std::clamp(progress_, 0.0, 1.0);
    painter.fillRect(rect(), QColor(0, 0, 0, int(0.5 * 255 * fade)));
    // Once the real card is visible it paints itself as a child, and drawing the picture as well
    // would double it.
    if (card_ && !card_->isVisible() && !cardPicture_.isNull()) {
        // Scaled about the card's centre while it enters or leaves.
        const QRectF target = QRectF(card_->geometry());
        painter.setOpacity(fade);
        painter.translate(target.center());
        // Kept above 0, because a scale of 0 has no inverse.
        const double scale = std::max(progress_, 0.00001);
        painter.scale(scale, scale);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawPixmap(QRectF(-target.width() / 2, -target.height() / 2, target.width(), target.height()),
                           cardPicture_, QRectF(cardPicture_.rect()));
    }
}

void MessageNotificationView::keyPressEvent(QKeyEvent* event) {
    // While the card shows, its keys stay here: Return is its OK button,
    // Escape dismisses it, nothing reaches the grid beneath.
    event->accept();
    // On the way out isShowing() is already false: keys are still swallowed but no longer act.
    if (!manager_ || !manager_->isShowing()) {
        return;
    }
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (card_ && card_->okButton()) {
            card_->okButton()->click();
        } else {
            manager_->dismiss();
        }
        break;
    case Qt::Key_Escape:
        qCDebug(MosaroLogger::ui(), "Escape closed: message card");
        manager_->dismiss();
        break;
    default:
        break;
    }
}

void MessageNotificationView::mousePressEvent(QMouseEvent* event) {
    // The backdrop takes every click; a single one beside the card dismisses.
    // Clicks on the card outside its buttons come here too and do nothing.
    event->accept();
    // cardRect() leaves out the shadow, so a press on the 18 points around the shape counts as
    // beside the card.
    if (cardRect().contains(event->position().toPoint())) {
        return;
    }
    if (manager_ && manager_->isShowing() && event->button() == Qt::LeftButton) {
        manager_->dismiss();
    }
}

} // namespace mosaro
