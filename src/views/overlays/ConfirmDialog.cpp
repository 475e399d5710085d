/*
 * Builds a confirmation card inside the popup base and turns each way of answering into one of two
 * calls. The confirm button and Return or Enter lead to confirm(), the cancel button and a
 * backdrop click to cancel(). Both close the popup first and then run the caller's callback, if
 * there is one. Other keys are left to the base class.
 */
#include "views/overlays/ConfirmDialog.h"

#include "settings/ReactiveLocalizedText.h"
#include "settings/TypeScale.h"
#include "views/overlays/PopupCard.h"
#include "views/overlays/TextColor.h"

#include <QKeyEvent>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QVBoxLayout>

namespace mosaro {
ConfirmDialog::ConfirmDialog(QWidget* parent, const Keys& keys, ButtonRole confirmButtonStyle,
                             std::function<void()> onConfirm, std::function<void()> onCancel)
    : PopupBaseView(parent), onConfirm_(std::move(onConfirm)), onCancel_(std::move(onCancel)) {
    setObjectName(QStringLiteral("confirm_dialog"));
    auto* card = new PopupCard;
    card->setObjectName(QStringLiteral("confirm_dialog_card"));
    // With the 20-point margins below, the wrapping title and message have 360 points of width.
    card->setFixedWidth(cardWidth);

    title_ = new ReactiveLocalizedText(keys.title, {}, card);
    title_->setObjectName(QStringLiteral("confirm_dialog_title"));
    title_->setFont(TypeScale::font(TypeScale::Style::title2, QFont::DemiBold, title_->font()));
    title_->setWordWrap(true);

    message_ = new ReactiveLocalizedText(keys.message, {}, card);
    message_->setObjectName(QStringLiteral("confirm_dialog_message"));
    message_->setWordWrap(true);
    // Faded, as far as it still reads on the card.
    setWindowTextColor(message_, readableFadedTextColor(message_, 0.5));

    cancel_ = new QPushButton(card);
    cancel_->setObjectName(QStringLiteral("confirm_dialog_cancel"));
    bindLocalizedTitle(cancel_, keys.cancelButton);
    confirm_ = new QPushButton(card);
    confirm_->setObjectName(QStringLiteral("confirm_dialog_confirm"));
    bindLocalizedTitle(confirm_, keys.confirmButton);
    // Filled with the accent colour, or red for a destructive action.
    setMainButtonLook(confirm_, confirmButtonStyle == ButtonRole::destructive
                                    ? QColor(255, 59, 48)
                                    : confirm_->palette().color(QPalette::Highlight));
    connect(cancel_, &QPushButton::clicked, this, &ConfirmDialog::cancel);
    connect(confirm_, &QPushButton::clicked, this, &ConfirmDialog::confirm);

    auto* stack = new QVBoxLayout(card);
    stack->setContentsMargins(20, 20, 20, 20);
    stack->setSpacing(20);
    stack->addWidget(title_);
    stack->addWidget(message_);
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(12);
    buttons->addWidget(cancel_);
    // The stretch takes up the spare width, keeping cancel at the leading edge and confirm at the
    // trailing one.
    buttons->addStretch(1);
    buttons->addWidget(confirm_);
    stack->addLayout(buttons);

    setContent(card);
    setOnBackgroundTap([this] { cancel(); });
}

// The popup is marked as no longer presented before the callback runs, so the callback sees it
// closed.
void ConfirmDialog::confirm() {
    setIsPresented(false);
    if (onConfirm_) {
        onConfirm_();
    }
}

void ConfirmDialog::cancel() {
    setIsPresented(false);
    // onCancel defaults to an empty function, and calling an empty one would throw.
    if (onCancel_) {
        onCancel_();
    }
}

void ConfirmDialog::keyPressEvent(QKeyEvent* event) {
    // Once closed, the dialog must not confirm again on a late key press, hence the isPresented
    // check. Return confirms even when the action is destructive.
    if (isPresented() && (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)) {
        event->accept();
        confirm();
        return;
    }
    PopupBaseView::keyPressEvent(event);
}

} // namespace mosaro
