#pragma once

// The toasts on screen: one row per toast of the window's manager, in a
// column at the top of the window, each with its kind's symbol, the message
// (at most two lines) and a close button.

#include "views/overlays/ToastManager.h"

#include <QtWidgets/QWidget>

#include <functional>

class QLabel;
class QToolButton;

namespace mosaro {

// The symbol name and colour of a kind.
QString toastSymbolName(ToastType type);
QColor toastColor(ToastType type);

class ToastView : public QWidget {
    Q_OBJECT
public:
    static constexpr int maximumWidth = 350;

    ToastView(const Toast& toast, std::function<void()> onDismiss, QWidget* parent = nullptr);

    const Toast& toast() const { return toast_; }
    QLabel* messageLabel() const { return message_; }
    QToolButton* closeButton() const { return close_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Toast toast_;
    std::function<void()> onDismiss_;
    QLabel* message_;
    QToolButton* close_;
};

// Lies over the top of its parent (the window's content) and follows its
// width; only the rows take clicks.
class ToastContainerView : public QWidget {
    Q_OBJECT
public:
    ToastContainerView(ToastManager* manager, QWidget* parent);

    ToastManager* toastManager() const { return manager_; }
    // Rows in list order, top to bottom.
    QList<ToastView*> rows() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void rebuild();
    void place();

    ToastManager* manager_;
    QList<ToastView*> rows_;
};

} // namespace mosaro
