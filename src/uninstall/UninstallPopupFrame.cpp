/*
 * Builds the card that the uninstall popups share and routes the ways out of it. The constructor
 * sets up the title and the column, into which a popup then puts its content and, last, its button
 * row, as both are appended in call order. Cancelling by button or backdrop ends in one callback
 * given by the owner, while Return clicks the main button. The static helpers make the buttons,
 * lists and scroll areas that go into the column.
 */
#include "uninstall/UninstallPopupFrame.h"

#include "settings/LanguageManager.h"
#include "settings/ReactiveLocalizedText.h"
#include "settings/TypeScale.h"
#include "views/overlays/PopupCard.h"
#include "views/overlays/TextColor.h"

#include <QKeyEvent>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QVBoxLayout>

namespace mosaro {

UninstallPopupFrame::UninstallPopupFrame(QWidget* parent, int width, const QString& titleKey,
                                         std::function<void()> onCancel)
    : PopupBaseView(parent), onCancel_(std::move(onCancel)) {
    card_ = new PopupCard;
    card_->setFixedWidth(width);
    stack_ = new QVBoxLayout(card_);
    stack_->setContentsMargins(22, 22, 22, 22);
    stack_->setSpacing(18);
    auto* title = new ReactiveLocalizedText(titleKey, {}, card_);
    title->setObjectName(QStringLiteral("uninstall_popup_title"));
    title->setFont(TypeScale::font(TypeScale::Style::title2, QFont::DemiBold, title->font()));
    title->setWordWrap(true);
    stack_->addWidget(title);
    setContent(card_);
    setOnBackgroundTap([this] { cancel(); });
    setFocusPolicy(Qt::StrongFocus);
    // Return reaches the main button while the popup is up.
    connect(this, &PopupBaseView::isPresentedChanged, this, [this](bool presented) {
        // Key events go to the widget with the focus, so the frame takes it each time it is shown;
        // a hidden widget could not hold it at construction.
        if (presented) {
            setFocus(Qt::OtherFocusReason);
        }
    });
}

// Just tells the owner, and does nothing without a callback. The frame does not close itself here.
void UninstallPopupFrame::cancel() {
    if (onCancel_) {
        onCancel_();
    }
}

QPushButton* UninstallPopupFrame::makeButton(const QString& key, const QVariantList& arguments,
                                             QWidget* parent) {
    auto* button = new QPushButton(parent);
    button->setObjectName(key);
    if (arguments.isEmpty()) {
        bindLocalizedTitle(button, key);
    } else {
        // The lambda keeps its own copies of key and arguments, as it runs again at each change of
        // language. The button is the context of the connection, which therefore ends when the
        // button is destroyed.
        const auto refresh = [button, key, arguments] {
            button->setText(ReactiveLocalizedText::lookUp(LanguageManager::shared(), key, arguments));
        };
        refresh();
        QObject::connect(&LanguageManager::shared(), &LanguageManager::currentLanguageChanged, button,
                         refresh);
    }
    return button;
}

QScrollArea* UninstallPopupFrame::makeScrollArea(QWidget* content, int maxHeight) {
    auto* scroll = new QScrollArea;
    scroll->setWidget(content);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    scroll->viewport()->setAutoFillBackground(false);
    content->setAutoFillBackground(false);
    // As tall as its content up to the limit, no taller.
    content->adjustSize();
    // heightForWidth gives -1 for content whose height does not depend on its width; the size hint
    // is used then. With a limit of 200, content 140 tall gives an area of 140, and content 300
    // tall gives 200 and scrolls. The height is fixed at this point and does not follow later
    // changes of the content.
    scroll->setFixedHeight(std::min(content->heightForWidth(content->width()) > 0
                                        ? content->heightForWidth(content->width())
                                        : content->sizeHint().height(),
                                    maxHeight));
    return scroll;
}

void UninstallPopupFrame::setTextTone(QWidget* widget, TextTone tone) {
    switch (tone) {
    // The label keeps the text colour it already has.
    case TextTone::primary:
        return;
    case TextTone::secondary:
        setWindowTextColor(widget, readableFadedTextColor(widget, 0.5));
        return;
    case TextTone::tertiary:
        setWindowTextColor(widget, readableFadedTextColor(widget, 0.3));
        return;
    }
}

QWidget* UninstallPopupFrame::makeBulletList(const QStringList& lines, int spacing, const QFont* font,
                                             TextTone tone) {
    auto* column = new QWidget;
    auto* layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    for (const QString& line : lines) {
        auto* label = new QLabel(QStringLiteral("\u2022 ") + line, column);
        // The lines can hold titles and paths; plain text keeps a "<" in them from being read as
        // markup.
        label->setTextFormat(Qt::PlainText);
        label->setWordWrap(true);
        if (font) {
            label->setFont(*font);
        }
        setTextTone(label, tone);
        layout->addWidget(label);
    }
    return column;
}

void UninstallPopupFrame::addContent(QWidget* widget) {
    stack_->addWidget(widget);
}

// To be called once, after the content has been added: the row goes to the end of the column, and
// a second call would add another row. The main button must not be null, while the extras may be
// empty.
void UninstallPopupFrame::setButtons(bool withCancel, const std::vector<QPushButton*>& extras,
                                     QPushButton* main, bool destructive) {
    auto* row = new QHBoxLayout;
    row->setSpacing(12);
    if (withCancel) {
        cancel_ = makeButton(QStringLiteral("cancel"), {}, card_);
        connect(cancel_, &QPushButton::clicked, this, &UninstallPopupFrame::cancel);
        row->addWidget(cancel_);
    }
    for (QPushButton* extra : extras) {
        // Buttons may have been made with another parent or none; the card takes them over and
        // deletes them with itself.
        extra->setParent(card_);
        row->addWidget(extra);
    }
    row->addStretch(1);
    main->setParent(card_);
    setMainButtonLook(main, destructive ? QColor(255, 59, 48) : main->palette().color(QPalette::Highlight));
    row->addWidget(main);
    main_ = main;
    stack_->addLayout(row);
    placeContent();
}

void UninstallPopupFrame::keyPressEvent(QKeyEvent* event) {
    // There is no main button until setButtons has run, and Return then goes to the base class
    // like other keys. Clicking, instead of calling the action directly, means that a disabled
    // button does nothing.
    if (isPresented() && main_ && (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)) {
        event->accept();
        main_->click();
        return;
    }
    PopupBaseView::keyPressEvent(event);
}

} // namespace mosaro
