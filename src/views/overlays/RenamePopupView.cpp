/*
 * Builds the rename card once in the constructor and hands it to the popup frame as content. Each
 * edit runs nameChanged(), which switches the warning line and the rename button together. Return
 * in the field and the button both lead to submit(), which passes the trimmed name on before
 * closing. The field gets the focus a moment after the first show, once the frame has given it to
 * its interceptor.
 */
#include "views/overlays/RenamePopupView.h"

#include "model/MosaroItemNode.h"
#include "platform/Dispatch.h"
#include "settings/ReactiveLocalizedText.h"
#include "settings/ReactiveTextField.h"
#include "settings/TypeScale.h"
#include "views/overlays/PopupCard.h"
#include "views/overlays/SelectAllOnFocus.h"
#include "views/overlays/TextColor.h"

#include <QPointer>
#include <QShowEvent>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QVBoxLayout>

namespace mosaro {
namespace {

void setTextColor(QWidget* w, const QColor& color) {
    QPalette pal = w->palette();
    pal.setColor(QPalette::WindowText, color);
    w->setPalette(pal);
}

} // namespace

RenamePopupView::RenamePopupView(QWidget* parent, ItemPtr item, std::function<void(const QString&)> onRename)
    : PopupBaseView(parent), item_(std::move(item)), onRename_(std::move(onRename)) {
    setObjectName(QStringLiteral("rename_popup"));
    auto* card = new PopupCard;
    card->setObjectName(QStringLiteral("rename_popup_card"));
    card->setFixedWidth(cardWidth);
    // The width is fixed but the height is a minimum, so larger fonts can make the card taller.
    card->setMinimumHeight(cardHeight);
    const QFont base = card->font();

    title_ = new ReactiveLocalizedText(
        item_ ? titleKey(*item_) : QString::fromLatin1(LocalizationKey("rename_app")), {}, card);
    title_->setObjectName(QStringLiteral("rename_popup_title"));
    title_->setFont(TypeScale::font(TypeScale::Style::title2, QFont::DemiBold, base));

    auto* nameLabel = new ReactiveLocalizedText(LocalizationKey("name"), {}, card);
    nameLabel->setObjectName(QStringLiteral("rename_popup_name_label"));
    nameLabel->setFont(TypeScale::font(TypeScale::Style::headline, QFont::Medium, base));

    field_ = new ReactiveTextField(QString::fromLatin1(LocalizationKey("enter_new_name")), card);
    field_->setObjectName(QStringLiteral("rename_popup_field"));
    // Filled before textChanged is connected, because nameChanged() uses the warning line and the
    // rename button, which do not exist yet. The call at the end of the constructor sets their
    // first state.
    field_->setText(item_ ? item_->title : QString());
    connect(field_, &QLineEdit::textChanged, this, &RenamePopupView::nameChanged);
    connect(field_, &QLineEdit::returnPressed, this, &RenamePopupView::submit);
    SelectAllOnFocus::install(field_);

    emptyName_ = new ReactiveLocalizedText(LocalizationKey("name_cannot_be_empty"), {}, card);
    emptyName_->setObjectName(QStringLiteral("rename_popup_empty_name"));
    emptyName_->setFont(TypeScale::font(TypeScale::Style::caption, QFont::Normal, base));
    setTextColor(emptyName_, QColor(255, 59, 48));
    // The card keeps its size when the line comes and goes.
    QSizePolicy keep = emptyName_->sizePolicy();
    keep.setRetainSizeWhenHidden(true);
    emptyName_->setSizePolicy(keep);

    cancel_ = new QPushButton(card);
    cancel_->setObjectName(QStringLiteral("rename_popup_cancel"));
    bindLocalizedTitle(cancel_, QString::fromLatin1(LocalizationKey("cancel")));
    // An auto-default button that has the focus takes Return as a click; this turns that off for
    // Cancel.
    cancel_->setAutoDefault(false);
    // Closing is enough: isPresentedChanged tells the layer holding the popup to clear its flag.
    connect(cancel_, &QPushButton::clicked, this, [this] { setIsPresented(false); });

    rename_ = new QPushButton(card);
    rename_->setObjectName(QStringLiteral("rename_popup_rename"));
    bindLocalizedTitle(rename_, QString::fromLatin1(LocalizationKey("rename")));
    rename_->setAutoDefault(false);
    setMainButtonLook(rename_, rename_->palette().color(QPalette::Highlight));
    connect(rename_, &QPushButton::clicked, this, &RenamePopupView::submit);

    auto* fieldSection = new QVBoxLayout;
    fieldSection->setSpacing(12);
    fieldSection->addWidget(nameLabel);
    fieldSection->addWidget(field_);
    fieldSection->addWidget(emptyName_);

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(12);
    buttons->addWidget(cancel_);
    buttons->addStretch(1);
    buttons->addWidget(rename_);

    auto* stack = new QVBoxLayout(card);
    stack->setContentsMargins(20, 20, 20, 20);
    stack->setSpacing(20);
    // With the stretch at the bottom, this centres the rows when the minimum height leaves room to
    // spare.
    stack->addStretch(1);
    stack->addWidget(title_);
    stack->addLayout(fieldSection);
    stack->addLayout(buttons);
    stack->addStretch(1);

    setContent(card);
    nameChanged();
}

QString RenamePopupView::newName() const {
    return field_->text();
}

void RenamePopupView::setNewName(const QString& name) {
    field_->setText(name);
}

// Only the ends are trimmed: "  My  Mail " becomes "My  Mail", with the inner spaces kept.
QString RenamePopupView::trimmedName(const QString& name) {
    return name.trimmed();
}

QString RenamePopupView::titleKey(const MosaroItemNode& item) {
    return QString::fromLatin1(item.kind() == NodeKind::group ? LocalizationKey("rename_group")
                                                              : LocalizationKey("rename_app"));
}

void RenamePopupView::nameChanged() {
    const bool empty = trimmedName(field_->text()).isEmpty();
    emptyName_->setVisible(empty);
    rename_->setEnabled(!empty);
}

void RenamePopupView::submit() {
    const QString name = trimmedName(field_->text());
    // Return in the field gets here even while the rename button is disabled, so the name is
    // checked again. The popup then stays open.
    if (name.isEmpty()) {
        return;
    }
    if (onRename_) {
        onRename_(name);
    }
    setIsPresented(false);
}

void RenamePopupView::focusField() {
    // showEvent() runs inside show(), before setIsPresented() focuses the interceptor; an
    // immediate request would lose the focus again. The guarded pointer covers a popup deleted
    // within the 0.1 s.
    MainQueue::asyncAfter(0.1, [field = QPointer<ReactiveTextField>(field_)] {
        if (field) {
            // This reason makes SelectAllOnFocus select the whole name; with the popup reason it
            // would leave the selection alone.
            field->setFocus(Qt::OtherFocusReason);
        }
    });
}

void RenamePopupView::showEvent(QShowEvent* event) {
    PopupBaseView::showEvent(event);
    // Just the first show moves the focus; showing the same popup again leaves it to the
    // interceptor.
    if (!focusRequested_) {
        focusRequested_ = true;
        focusField();
    }
}

} // namespace mosaro
