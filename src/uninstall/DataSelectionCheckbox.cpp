/*
 * Builds a clickable row from a symbol label, a title and a detail label on top of
 * QAbstractButton. The button's own checked state is not used: the shown state comes from the
 * constructor or setState, and drawBox turns it into a pixmap. A click runs the action and leaves
 * the box as it is until the owner calls setState.
 */
#include "uninstall/DataSelectionCheckbox.h"

#include "settings/ReactiveLocalizedText.h"
#include "views/overlays/SymbolImage.h"

#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>

namespace mosaro {

DataSelectionCheckbox::DataSelectionCheckbox(DataCheckboxState state, const QString& titleKey,
                                             std::optional<QString> detail, QFont::Weight fontWeight,
                                             std::function<void()> action, QWidget* parent)
    : QAbstractButton(parent), state_(state) {
    setObjectName(titleKey);
    setFocusPolicy(Qt::NoFocus);
    // An empty action is left unconnected, since calling it would throw.
    if (action) {
        connect(this, &QAbstractButton::clicked, this, [action = std::move(action)] { action(); });
    }
    setCursor(Qt::PointingHandCursor);
    box_ = new QLabel(this);
    box_->setObjectName(QStringLiteral("data_checkbox_box"));
    title_ = new ReactiveLocalizedText(titleKey, {}, this);
    QFont font = title_->font();
    font.setWeight(fontWeight);
    title_->setFont(font);
    detailLabel_ = new QLabel(this);
    detailLabel_->setObjectName(QStringLiteral("data_checkbox_detail"));
    QPalette secondary = detailLabel_->palette();
    secondary.setColor(QPalette::WindowText, secondary.color(QPalette::PlaceholderText));
    detailLabel_->setPalette(secondary);
    // The row takes the clicks, gaps included.
    for (QWidget* part :
         {static_cast<QWidget*>(box_), static_cast<QWidget*>(title_), static_cast<QWidget*>(detailLabel_)}) {
        // Without this the labels would be the targets of the mouse events and could show their
        // own cursor instead of leaving both to the button.
        part->setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(7);
    row->addWidget(box_);
    row->addWidget(title_);
    row->addWidget(detailLabel_);
    row->addStretch(1);
    // These two write to detailLabel_ and box_, so they must come after both labels exist.
    setDetail(std::move(detail));
    drawBox();
}

QString DataSelectionCheckbox::symbolName(DataCheckboxState state) {
    switch (state) {
    case DataCheckboxState::on:
        return QStringLiteral("checkmark.square.fill");
    case DataCheckboxState::mixed:
        return QStringLiteral("minus.square.fill");
    case DataCheckboxState::off:
        break;
    }
    return QStringLiteral("square");
}

void DataSelectionCheckbox::setState(DataCheckboxState state) {
    state_ = state;
    drawBox();
}

void DataSelectionCheckbox::setDetail(std::optional<QString> detail) {
    detail_ = std::move(detail);
    detailLabel_->setText(detail_.value_or(QString()));
    // Only a missing detail hides the label; an empty string leaves it visible with no text.
    detailLabel_->setVisible(detail_.has_value());
}

void DataSelectionCheckbox::drawBox() {
    // Off uses the muted placeholder colour, while on and mixed share the highlight colour and
    // differ only by symbol.
    const QColor color = state_ == DataCheckboxState::off ? palette().color(QPalette::PlaceholderText)
                                                          : palette().color(QPalette::Highlight);
    QPixmap symbol = symbolImage(symbolName(state_), 16, color);
    box_->setPixmap(symbol);
    box_->setProperty("symbol", symbolName(state_));
}

QSize DataSelectionCheckbox::sizeHint() const {
    // QAbstractButton does not take its size from a layout by itself, so the row's hint is passed
    // on.
    return layout() ? layout()->sizeHint() : QAbstractButton::sizeHint();
}

// The base class declares this pure virtual, so an empty body is still needed.
void DataSelectionCheckbox::paintEvent(QPaintEvent*) {}

} // namespace mosaro
