/*
 * Ties a line edit, two buttons and a width animation into one control with two pieces of state,
 * open and focused. Key presses and focus changes in the field come up as a callback and signals.
 * They pass through setFocusedState and setExpanded, which ignore a value that is already set, and
 * this is what ends the loops when closing drops the focus and losing the focus closes. Steps that
 * must wait for the control to open go to the main queue with a guarded pointer and check the
 * state again when they run. Colours are taken from the background under the control, so they are
 * computed again when it is shown.
 */
#include "views/toolbar/SearchField.h"

#include "platform/Dispatch.h"
#include "platform/NotificationCenter.h"
#include "settings/Configuration.h"
#include "settings/MosaroLogger.h"
#include "settings/ReactiveTooltip.h"
#include "views/overlays/LabelGround.h"

#include <QEasingCurve>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QVariantAnimation>
#include <QtWidgets/QApplication>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QToolButton>

#include <cmath>

namespace mosaro {

namespace {

// The two symbols the control needs, drawn in the given colour.
QPixmap symbolPixmap(const QString& name, qreal size, const QColor& color, qreal lineWidth) {
    // The pixmap is allocated in device pixels but painted in logical ones: size 14 at a ratio of
    // 2 gives 28 by 28 pixels, while the coordinates below still run from 0 to 14.
    const qreal ratio = qApp ? qApp->devicePixelRatio() : 1.0;
    QPixmap pixmap(QSize(int(std::ceil(size * ratio)), int(std::ceil(size * ratio))));
    pixmap.setDevicePixelRatio(ratio);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    if (name == QLatin1String("magnifyingglass")) {
        painter.setPen(QPen(color, lineWidth, Qt::SolidLine, Qt::RoundCap));
        const qreal radius = size * 0.3;
        const QPointF centre(size * 0.42, size * 0.42);
        painter.drawEllipse(centre, radius, radius);
        // The handle starts on the rim at 45 degrees. For size 14 the radius is 4.2 and edge about
        // 2.97, so the line runs from about 8.85 to 12.32 on both axes.
        const qreal edge = radius / std::sqrt(2.0);
        painter.drawLine(centre + QPointF(edge, edge), QPointF(size * 0.88, size * 0.88));
    } else if (name == QLatin1String("xmark.circle.fill")) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(color);
        painter.drawEllipse(QRectF(0.5, 0.5, size - 1, size - 1));
        // Clear mode erases what the pen covers, so the cross is a hole that shows the background,
        // and the black of the pen never appears.
        painter.setCompositionMode(QPainter::CompositionMode_Clear);
        painter.setPen(QPen(Qt::black, lineWidth, Qt::SolidLine, Qt::RoundCap));
        const qreal a = size * 0.34;
        const qreal b = size * 0.66;
        painter.drawLine(QPointF(a, a), QPointF(b, b));
        painter.drawLine(QPointF(a, b), QPointF(b, a));
    }
    return pixmap;
}

// The label colour for the part of the window's background beneath the control.
QColor primaryColor(const QWidget* control, qreal opacity) {
    QColor color = LabelGround::labelColorUnder(control, QRectF(control->rect()));
    // The opacity replaces the alpha of the label colour; it is not multiplied with it.
    color.setAlphaF(float(opacity));
    return color;
}

constexpr qreal symbolSize = 14;

} // namespace

// ---------------------------------------------------------------- field

SearchTextField::SearchTextField(const QString& placeholderKey, std::function<void()> onCollapse,
                                 QWidget* parent)
    : ReactiveTextField(placeholderKey, parent), onCollapse_(std::move(onCollapse)) {
    setObjectName(QStringLiteral("searchField"));
    setFrame(false);
    setAttribute(Qt::WA_MacShowFocusRect, false);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    QFont f = font();
    f.setPixelSize(14);
    setFont(f);
    Configuration& config = Configuration::shared();
    connect(&config, &Configuration::useCustomLabelColorChanged, this, &SearchTextField::applyTextColor);
    connect(&config, &Configuration::appLabelColorChanged, this, &SearchTextField::applyTextColor);
    connect(&config, &Configuration::windowAppearanceChanged, this, &SearchTextField::applyTextColor);
    applyTextColor();
}

void SearchTextField::applyTextColor() {
    const Configuration& config = Configuration::shared();
    QPalette pal = palette();
    // The custom label colour applies to the typed text only. The placeholder keeps following the
    // background, at 60 percent.
    pal.setColor(QPalette::Text,
                 config.useCustomLabelColor() ? config.appLabelColor() : primaryColor(this, 1));
    pal.setColor(QPalette::PlaceholderText, primaryColor(this, 0.6));
    // A transparent base keeps the line edit from painting its own box over the toolbar.
    pal.setColor(QPalette::Base, Qt::transparent);
    setPalette(pal);
}

// Splits the keys three ways: Escape closes through the callback, Return, Enter and the arrows
// become notifications, and the rest edits the text in the base class. Modifiers are not looked
// at, so Shift with an arrow also moves the grid's selection.
void SearchTextField::keyPressEvent(QKeyEvent* event) {
    const char* name = nullptr;
    switch (event->key()) {
    case Qt::Key_Escape:
        event->accept();
        if (onCollapse_) {
            // This runs the control's collapse to its end, including the focusLost signal of this
            // field, before the next line is reached.
            onCollapse_();
        }
        // The grid's Escape rules do not see this key: the same line as theirs.
        qCDebug(MosaroLogger::ui(), "Escape closed: search field");
        return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        name = "LaunchSelectedItem";
        break;
    case Qt::Key_Up:
        name = "MoveSelectionUp";
        break;
    case Qt::Key_Down:
        name = "MoveSelectionDown";
        break;
    case Qt::Key_Left:
        name = "MoveSelectionLeft";
        break;
    case Qt::Key_Right:
        name = "MoveSelectionRight";
        break;
    default:
        ReactiveTextField::keyPressEvent(event);
        return;
    }
    // The grid's keys: the insertion point stays where it is.
    event->accept();
    // The name is set here, since the paths that leave it null have returned above.
    NotificationCenter::defaultCenter().post(QString::fromLatin1(name));
}

void SearchTextField::showEvent(QShowEvent* event) {
    ReactiveTextField::showEvent(event);
    applyTextColor(); // placed now
}

void SearchTextField::focusInEvent(QFocusEvent* event) {
    ReactiveTextField::focusInEvent(event);
    emit focusGained();
}

void SearchTextField::focusOutEvent(QFocusEvent* event) {
    ReactiveTextField::focusOutEvent(event);
    // The window going to the back or a menu opening keeps the field's focus.
    if (event->reason() != Qt::ActiveWindowFocusReason && event->reason() != Qt::PopupFocusReason) {
        // With those two reasons filtered out the control still counts as focused, so the
        // focusGained that follows on return is no change and sets nothing off.
        emit focusLost();
    }
}

// ---------------------------------------------------------------- control

ExpandableSearchButton::ExpandableSearchButton(const QString& placeholderKey, qreal maxExpandedWidth,
                                               qreal buttonSize, QWidget* parent)
    : QWidget(parent), placeholderKey_(placeholderKey), maxExpandedWidth_(maxExpandedWidth),
      buttonSize_(buttonSize) {
    // Only a programmatic focus (a focus proxy) lands here; clicks go to the parts.
    setFocusPolicy(Qt::NoFocus);

    collapsedButton_ = new QToolButton(this);
    collapsedButton_->setObjectName(QStringLiteral("search_expand"));
    collapsedButton_->setAutoRaise(true);
    collapsedButton_->setFocusPolicy(Qt::NoFocus);
    collapsedButton_->setFixedSize(int(buttonSize), int(buttonSize));
    collapsedButton_->setIconSize(QSize(int(symbolSize), int(symbolSize)));
    ReactiveTooltip::attach(collapsedButton_, placeholderKey);
    connect(collapsedButton_, &QToolButton::clicked, this, &ExpandableSearchButton::expand);

    expandedRow_ = new QWidget(this);
    // This row and the round button lie on top of each other at the left edge; setExpanded shows
    // one and hides the other.
    expandedRow_->setObjectName(QStringLiteral("search_expanded"));
    // Full size from the start: while the width springs open, it is revealed, not squeezed.
    expandedRow_->setGeometry(0, 0, int(maxExpandedWidth), int(buttonSize));
    auto* row = new QHBoxLayout(expandedRow_);
    row->setContentsMargins(10, 0, 10, 0);
    row->setSpacing(8);
    magnifier_ = new QLabel(expandedRow_);
    // The callback may hold a bare this, because the field is a descendant of the control and is
    // destroyed with it.
    field_ = new SearchTextField(
        placeholderKey, [this] { collapse(); }, expandedRow_);
    clear_ = new QToolButton(expandedRow_);
    clear_->setObjectName(QStringLiteral("search_clear"));
    clear_->setAutoRaise(true);
    // The focus has to stay in the field when this button is used. Moving it here would count as
    // focusLost and close an empty control.
    clear_->setFocusPolicy(Qt::NoFocus);
    clear_->setIconSize(QSize(int(symbolSize), int(symbolSize)));
    ReactiveTooltip::attach(clear_, QStringLiteral("cancel"));
    connect(clear_, &QToolButton::clicked, this, &ExpandableSearchButton::collapse);
    row->addWidget(magnifier_);
    row->addWidget(field_, 1);
    row->addWidget(clear_);
    applySymbolColors();
    connect(&Configuration::shared(), &Configuration::windowAppearanceChanged, this,
            &ExpandableSearchButton::applySymbolColors);

    collapsedButton_->move(0, 0);
    // The closed state is set up by hand to match isExpanded_, which starts false:
    // setExpanded(false) would return at once, and the animation it needs does not exist yet.
    expandedRow_->hide();
    setFixedSize(int(buttonSize), int(buttonSize));

    widthAnimation_ = new QVariantAnimation(this);
    widthAnimation_->setDuration(300);
    // The overshoot is about a tenth of the distance. Opening from 36 to 250 peaks near 271, and
    // closing dips to about 15 before it settles at 36.
    widthAnimation_->setEasingCurve(QEasingCurve::OutBack); // spring-like overshoot
    connect(widthAnimation_, &QVariantAnimation::valueChanged, this,
            [this](const QVariant& value) { setFixedWidth(value.toInt()); });

    // Fires for typed and for programmatic changes alike. The owner hears of the text first, and
    // only then may the control open because of it.
    connect(field_, &QLineEdit::textChanged, this, [this](const QString& text) {
        emit textChanged(text);
        handleTextChange(text);
    });
    // The focus has already moved when these arrive, so they only record it; setFocused would move
    // it again.
    connect(field_, &SearchTextField::focusGained, this, [this] { setFocusedState(true); });
    connect(field_, &SearchTextField::focusLost, this, [this] { setFocusedState(false); });
}

// The colour is looked up for the whole control, so the three symbols share one ground and differ
// only in opacity. The constructor calls this, so the three widgets must exist by then.
void ExpandableSearchButton::applySymbolColors() {
    collapsedButton_->setIcon(
        symbolPixmap(QStringLiteral("magnifyingglass"), symbolSize, primaryColor(this, 1), 1.8));
    magnifier_->setPixmap(
        symbolPixmap(QStringLiteral("magnifyingglass"), symbolSize, primaryColor(this, 0.8), 1.5));
    clear_->setIcon(
        symbolPixmap(QStringLiteral("xmark.circle.fill"), symbolSize, primaryColor(this, 0.6), 1.5));
}

QString ExpandableSearchButton::text() const {
    return field_->text();
}

void ExpandableSearchButton::setText(const QString& text) {
    // Setting a line edit's text moves the cursor to the end and drops selection and undo history,
    // even for the same text. The check spares the user that when the owner hands back what was
    // just typed.
    if (text != field_->text()) {
        field_->setText(text);
    }
}

QAbstractButton* ExpandableSearchButton::expandButton() const {
    return collapsedButton_;
}

QAbstractButton* ExpandableSearchButton::clearButton() const {
    return clear_;
}

// Moves the real focus and then records the state. While closed there is no visible field to
// focus, so only the state changes; handleFocusChange then opens the control, and expand comes
// back here to focus the field.
void ExpandableSearchButton::setFocused(bool focused) {
    if (focused) {
        if (isExpanded_) {
            field_->setFocus(Qt::OtherFocusReason);
        }
    } else {
        field_->clearFocus();
    }
    // Usually the field's own signal has set this already and the call does nothing. In an
    // inactive window setFocus brings no focus event yet, and the state is recorded here.
    setFocusedState(focused);
}

void ExpandableSearchButton::setFocusedState(bool focused) {
    if (focused == isFocused_) {
        return;
    }
    // Stored before the signal and the reaction, so that calls coming back in from either see the
    // new value and stop.
    isFocused_ = focused;
    emit focusedChanged(focused);
    handleFocusChange(focused);
}

void ExpandableSearchButton::expand() {
    // If the control is already open this changes nothing, but the field is still given the focus
    // below.
    setExpanded(true);
    QPointer<ExpandableSearchButton> self(this);
    MainQueue::asyncAfter(0.15, [self] {
        // Closed again meanwhile (Escape, a lost focus): it stays closed.
        if (self && self->isExpanded_) {
            self->setFocused(true);
        }
    });
}

void ExpandableSearchButton::collapse() {
    // The order matters. The text goes first, so losing the focus finds an empty field; that makes
    // handleFocusChange call collapse again, the inner call closes, and the last line here finds
    // nothing left to do. The focus goes before the row is hidden, since Qt would otherwise pass
    // it on to another widget.
    setText(QString());
    setFocused(false);
    setExpanded(false);
}

void ExpandableSearchButton::handleTextChange(const QString& text) {
    // Clearing the text during collapse arrives here too and must not open anything. Typing in the
    // open field needs no reaction either.
    if (text.isEmpty() || isExpanded_) {
        return;
    }
    setExpanded(true);
    // Text that arrived from outside is to be continued, not replaced: after "a" opens the
    // control, a typed "b" should give "ab". handleFocusChange reads the flag once the focus is
    // there.
    shouldMoveCursorToEnd_ = true;
    QPointer<ExpandableSearchButton> self(this);
    MainQueue::async([self] {
        if (self && self->isExpanded_) {
            self->setFocused(true);
        }
    });
}

void ExpandableSearchButton::handleFocusChange(bool focused) {
    if (!focused) {
        // A field with text stays open without the focus, so the search stays visible; only an
        // empty one closes.
        if (field_->text().isEmpty() && isExpanded_) {
            collapse();
        }
        return;
    }
    if (!isExpanded_) {
        expand();
        return;
    }
    if (shouldMoveCursorToEnd_) {
        QPointer<ExpandableSearchButton> self(this);
        // The short delay lets the focus change finish before the cursor is placed.
        MainQueue::asyncAfter(0.01, [self] {
            if (self) {
                self->moveCursorToEnd();
            }
        });
    }
}

void ExpandableSearchButton::moveCursorToEnd() {
    // Works on the line edit that has the focus by now. If there is none, no cursor moves, but the
    // flag is dropped all the same.
    if (auto* line = qobject_cast<QLineEdit*>(QApplication::focusWidget())) {
        line->deselect();
        line->setCursorPosition(int(line->text().size()));
    }
    shouldMoveCursorToEnd_ = false;
}

void ExpandableSearchButton::setExpanded(bool expanded) {
    if (expanded == isExpanded_) {
        return;
    }
    // The only place that changes this flag after construction. Button and row swap at once in
    // both directions, only the width is animated, and listeners hear of it last.
    isExpanded_ = expanded;
    collapsedButton_->setVisible(!expanded);
    expandedRow_->setVisible(expanded);
    animateWidth();
    emit expandedChanged(expanded);
}

void ExpandableSearchButton::animateWidth() {
    const int target = int(isExpanded_ ? maxExpandedWidth_ : buttonSize_);
    // A running animation must stop first, or its next step would overwrite the width set below.
    widthAnimation_->stop();
    if (!isVisible()) {
        setFixedWidth(target);
        return;
    }
    // Starting from the current width makes a reversal smooth: closed at 180 on its way to 250, it
    // runs from 180 back to 36.
    widthAnimation_->setStartValue(width());
    widthAnimation_->setEndValue(target);
    widthAnimation_->start();
}

void ExpandableSearchButton::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    applySymbolColors(); // placed now
}

void ExpandableSearchButton::focusInEvent(QFocusEvent* event) {
    QWidget::focusInEvent(event);
    // The control does not keep the focus for itself. Open, it hands it to the field at once;
    // closed, it opens first and the field gets it after the delay in expand.
    setFocused(true);
}

// ---------------------------------------------------------------- view

SearchFieldView::SearchFieldView(QWidget* parent)
    : ExpandableSearchButton(QString::fromLatin1(placeholderKeyName), expandedWidth, size, parent) {
    setObjectName(QStringLiteral("search_field_view"));
}

} // namespace mosaro
