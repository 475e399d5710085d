#pragma once

// The toasts on screen: one row per toast of the window's manager, in a
// column at the top of the window, each with its kind's symbol, the message
// (at most three lines, the row as tall as they are) and a close button.

#include "shell/MessageCard.h"
#include "views/overlays/ToastManager.h"

#include <QtWidgets/QWidget>

#include <functional>
#include <vector>

class QLabel;
class QToolButton;
class QVariantAnimation;

namespace mosaro {

class ToastTransition;

// The symbol name and colour of a kind.
QString toastSymbolName(ToastType type);
QColor toastColor(ToastType type);

class ToastView : public QWidget {
    Q_OBJECT
public:
    static constexpr int maximumWidth = 350;
    // As many as a message card shows; a longer text ends in "…".
    static constexpr int maxMessageLines = MessageCard::maxBodyLines;

    ToastView(const Toast& toast, std::function<void()> onDismiss, QWidget* parent = nullptr);

    const Toast& toast() const { return toast_; }
    QLabel* messageLabel() const { return message_; }
    QToolButton* closeButton() const { return close_; }

    // Where the row is drawn while it comes or goes: moved up by offset
    // (negative) from its place and faded; 0 and 1 at rest.
    double transitionOffset() const { return offset_; }
    double transitionOpacity() const { return opacity_; }
    void setTransition(double offset, double opacity);

    // Gives the message the width its text needs on one line, up to what a
    // row of rowWidth leaves it; only a longer text wraps.
    void fitMessage(int rowWidth);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Toast toast_;
    double offset_ = 0;
    double opacity_ = 1;
    ToastTransition* transition_;
    std::function<void()> onDismiss_;
    QLabel* icon_;
    QLabel* message_;
    QToolButton* close_;
};

// Lies over the top of its parent (the window's content) and follows its
// width; only the rows take clicks. Rows slide in from the top edge and fade
// in on a spring, and go back the same way; the others move to their new
// places on the same spring.
class ToastContainerView : public QWidget {
    Q_OBJECT
public:
    ToastContainerView(ToastManager* manager, QWidget* parent);

    ToastManager* toastManager() const { return manager_; }
    // Rows in list order, top to bottom.
    QList<ToastView*> rows() const;
    // Rows of removed toasts still on their way out.
    QList<ToastView*> leavingRows() const;
    // The running transition, so that its clock can be driven.
    QVariantAnimation* animation() const { return animation_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Motion {
        ToastView* row;
        double fromOffset;
        double toOffset;
        double fromOpacity;
        double toOpacity;
        bool leaving;
    };

    void rebuild();
    void place();
    void step(double progress);
    void finishTransition();
    void applyMask();

    ToastManager* manager_;
    QList<ToastView*> rows_;
    std::vector<Motion> motions_;
    QVariantAnimation* animation_;
};

} // namespace mosaro
