#pragma once

// The top-most layer of the grid window: while a message is showing, a
// backdrop of black at 50 % over the whole window (a click on it dismisses
// the message, a click on the card does not) and the message's card in the
// middle, at least 16 points from the window's sides. Both enter with a
// spring-like scale and fade and leave the same way. Otherwise the layer is
// hidden and takes no clicks.

#include "shell/MessageCard.h"

#include <QPixmap>
#include <QPointer>
#include <QtWidgets/QWidget>

class QVariantAnimation;

namespace mosaro {

class MessageNotificationManager;

class MessageNotificationView : public QWidget {
    Q_OBJECT
public:
    static constexpr int sideMargin = 16;

    // Spreads over parent and stays the top-most of its children.
    MessageNotificationView(MessageNotificationManager* manager, QWidget* parent);

    MessageCard* card() const { return card_; }
    // 0 hidden ... 1 fully shown.
    double progress() const { return progress_; }
    bool isAnimating() const;
    // The card's visible rectangle for the layer's size.
    QRect cardRect() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void showingChanged(bool showing);
    void animateTo(double target, int milliseconds);
    void placeCard();
    void setProgress(double progress);

    QPointer<MessageNotificationManager> manager_;
    QPointer<MessageCard> card_;
    QPixmap cardPicture_;
    QVariantAnimation* animation_;
    double progress_ = 0;
};

} // namespace mosaro
