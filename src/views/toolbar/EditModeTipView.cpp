/*
 * Builds the content of the edit-mode tip: a headline, three titled sections, a footnote and a
 * button. Key caps and the plus sign are made without a parent, passed to a section as badges and
 * adopted there, so the widget tree ends up owning them. The localised texts are looked up by key,
 * while "esc" and "+" are shown as written. The view does not close itself: a click on the button
 * runs the callback given at construction, and whoever supplied it has to take the tip away.
 */
#include "views/toolbar/EditModeTipView.h"

#include "settings/ReactiveLocalizedText.h"
#include "settings/TypeScale.h"
#include "views/overlays/TextColor.h"

#include <QPainter>
#include <QPainterPath>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QVBoxLayout>

namespace mosaro {
namespace {

void setSecondary(QWidget* w) {
    setWindowTextColor(w, secondaryTextColor(w));
}

// Without semibold the weight of the given font is kept, so a caller changes just the size. The
// font comes in by value, so a label's own font changes when the result is set on it and not
// before.
QFont sized(QFont font, qreal points, bool semibold = false) {
    font = TypeScale::font(points, semibold ? QFont::DemiBold : font.weight(), font);
    return font;
}

} // namespace

// Prepares the frame without a label. The public constructor delegates here first, because it adds
// its label through layout(), which would still be null otherwise.
KeyCap::KeyCap(QWidget* parent) : QWidget(parent) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(5, 2, 5, 2);
    // A short name such as "esc" still gets a cap of 26 by 22; less the margins, that leaves 16 by
    // 18 for the text.
    setMinimumSize(26, 22);
}

KeyCap::KeyCap(const QString& text, bool isLocalizationKey, QWidget* parent) : KeyCap(parent) {
    QLabel* label = isLocalizationKey ? new ReactiveLocalizedText(text, {}, this) : new QLabel(text, this);
    // The name is shown character for character, even if it looks like markup.
    label->setTextFormat(Qt::PlainText);
    label->setFont(sized(label->font(), 12, true));
    label->setAlignment(Qt::AlignCenter);
    layout()->addWidget(label);
}

void KeyCap::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    // The path is inset by half a pixel so that the stroke centred on it is not cut off at the
    // widget's edge. For a 26 by 22 cap it measures 25 by 21, and the 0.5 wide pen reaches 0.25
    // outside it.
    shape.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 5, 5);
    // Fill and edge are read from the palette on each paint, so a changed text colour shows at the
    // next repaint.
    QColor fill = palette().color(QPalette::WindowText);
    fill.setAlphaF(0.1);
    p.fillPath(shape, fill);
    QColor edge = palette().color(QPalette::WindowText);
    edge.setAlphaF(0.2);
    p.strokePath(shape, QPen(edge, 0.5));
}

EditModeTipSection::EditModeTipSection(const QString& titleKey, const QString& bodyKey,
                                       const QList<QWidget*>& badges, QWidget* parent)
    : QWidget(parent) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    auto* titleRow = new QHBoxLayout;
    titleRow->setSpacing(6);
    auto* title = new ReactiveLocalizedText(titleKey, {}, this);
    title->setFont(sized(title->font(), 13, true));
    titleRow->addWidget(title);
    titleRow->addStretch(1);
    // The stretch can shrink to nothing beside a long title; this fixed gap still keeps the title
    // off the badges.
    titleRow->addSpacing(8);
    for (QWidget* badge : badges) {
        // The tip hands its badges over without a parent; from here on the section owns and
        // deletes them.
        badge->setParent(this);
        titleRow->addWidget(badge);
    }
    column->addLayout(titleRow);
    auto* body = new ReactiveLocalizedText(bodyKey, {}, this);
    body->setFont(sized(body->font(), 12));
    body->setWordWrap(true);
    setSecondary(body);
    column->addWidget(body);
    setAccessibleName(title->text());
}

EditModeTipView::EditModeTipView(std::function<void()> onDismiss, QWidget* parent)
    : QWidget(parent), onDismiss_(std::move(onDismiss)) {
    setObjectName(QStringLiteral("edit_mode_tip"));
    // With margins of 16 on both sides, 308 of the 340 remain for the texts. The section bodies
    // and the footnote wrap at that width, so longer translations make the tip taller, not wider.
    setFixedWidth(width);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(14);

    auto* title = new ReactiveLocalizedText(QStringLiteral("edit_mode_tip_title"), {}, this);
    QFont headline = title->font();
    headline.setBold(true);
    title->setFont(headline);
    column->addWidget(title);

    auto* plus = new QLabel(QStringLiteral("+"));
    plus->setFont(sized(plus->font(), 12));
    setSecondary(plus);
    column->addWidget(new EditModeTipSection(QStringLiteral("edit_mode_tip_select_title"),
                                             QStringLiteral("edit_mode_tip_select_body"),
                                             {new KeyCap(QStringLiteral("key_name_ctrl"), true), plus,
                                              new KeyCap(QStringLiteral("edit_mode_tip_click"), true)},
                                             this));
    column->addWidget(new EditModeTipSection(QStringLiteral("edit_mode_tip_act_title"),
                                             QStringLiteral("edit_mode_tip_act_body"), {}, this));
    column->addWidget(new EditModeTipSection(QStringLiteral("edit_mode_tip_finish_title"),
                                             QStringLiteral("edit_mode_tip_finish_body"),
                                             {new KeyCap(QStringLiteral("esc"), false)}, this));
    auto* footnote = new ReactiveLocalizedText(QStringLiteral("edit_mode_tip_footnote"), {}, this);
    footnote->setFont(sized(footnote->font(), 11));
    footnote->setWordWrap(true);
    setSecondary(footnote);
    column->addWidget(footnote);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    gotIt_ = new QPushButton(this);
    gotIt_->setObjectName(QStringLiteral("got_it"));
    bindLocalizedTitle(gotIt_, QStringLiteral("got_it"));
    gotIt_->setDefault(true);
    gotIt_->setAutoDefault(true);
    buttons->addWidget(gotIt_);
    column->addLayout(buttons);
    // The callback runs inside the button's clicked signal, so it must not delete this view
    // directly; deleteLater() is the way to do that. With an empty callback the click does
    // nothing.
    connect(gotIt_, &QPushButton::clicked, this, [this] {
        if (onDismiss_) {
            onDismiss_();
        }
    });
}

} // namespace mosaro
