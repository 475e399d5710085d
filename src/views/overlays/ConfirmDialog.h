#pragma once

// A ready-made confirmation in the popup frame: a 400-point card with a
// title, a message and a cancel and a confirm button, all given as
// localisation keys and kept in the current language. Cancel, Return on
// confirm, and a click on the backdrop close it; so does Escape, which runs
// neither action.

#include "views/overlays/PopupBaseView.h"

#include <functional>

class QPushButton;

namespace mosaro {

class ReactiveLocalizedText;

class ConfirmDialog : public PopupBaseView {
    Q_OBJECT
public:
    enum class ButtonRole { normal, destructive };
    static constexpr int cardWidth = 400;

    struct Keys {
        QString title;
        QString message;
        QString confirmButton;
        QString cancelButton;
    };

    ConfirmDialog(QWidget* parent, const Keys& keys, ButtonRole confirmButtonStyle,
                  std::function<void()> onConfirm, std::function<void()> onCancel = {});

    QWidget* card() const { return content(); }
    ReactiveLocalizedText* titleLabel() const { return title_; }
    ReactiveLocalizedText* messageLabel() const { return message_; }
    QPushButton* confirmButton() const { return confirm_; }
    QPushButton* cancelButton() const { return cancel_; }

    void confirm();
    void cancel();

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    std::function<void()> onConfirm_;
    std::function<void()> onCancel_;
    ReactiveLocalizedText* title_;
    ReactiveLocalizedText* message_;
    QPushButton* confirm_;
    QPushButton* cancel_;
};

} // namespace mosaro
