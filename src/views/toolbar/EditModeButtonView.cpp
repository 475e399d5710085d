/*
 * Draws the round edit-mode button at the parent's top-right corner, toggles edit mode through
 * MosaroState and shows a one-time tip beside itself. State changes come back as signals that lead
 * to refresh, which updates the enabled state, click-through, position and drawing together. The
 * tip is scheduled once the button has been shown and the state is ready, is checked again after a
 * delay, and is opened and closed through setShowTip. One event filter serves the parent, the tip
 * and, while the tip is open, the whole application.
 */
#include "views/toolbar/EditModeButtonView.h"

#include "platform/Appearance.h"
#include "platform/Dispatch.h"
#include "platform/UserDefaults.h"
#include "settings/Configuration.h"
#include "settings/ReactiveTooltip.h"
#include "views/overlays/LabelGround.h"
#include "views/toolbar/EditModeTipView.h"
#include "views/toolbar/ToolbarSymbols.h"

#include <QKeyEvent>
#include <QPainter>
#include <QtWidgets/QApplication>
#include <QtWidgets/QFrame>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QVBoxLayout>

namespace mosaro {
namespace {

QColor withAlpha(QColor c, qreal alpha) {
    c.setAlphaF(alpha);
    return c;
}

} // namespace

EditModeButtonView::EditModeButtonView(MosaroState* appState, QWidget* parent)
    : QAbstractButton(parent), appState_(appState) {
    setObjectName(QStringLiteral("edit_mode_button"));
    setFixedSize(size, size);
    setFocusPolicy(Qt::NoFocus);
    tooltip_ = ReactiveTooltip::attach(this, QStringLiteral("edit_mode_tooltip"));
    connect(this, &QAbstractButton::clicked, this, &EditModeButtonView::toggleEditMode);
    if (appState_) {
        connect(appState_, &MosaroState::isEditModeChanged, this, &EditModeButtonView::refresh);
        // Readiness may come after the button is first shown, when showEvent's attempt has already
        // been turned down, so the tip is tried again here.
        connect(appState_, &MosaroState::isReadyChanged, this, [this] {
            refresh();
            if (appState_ && appState_->isReady()) {
                scheduleTip();
            }
        });
    }
    if (parent) {
        // The button sits in no layout; watching the parent's resizes keeps it in its corner.
        parent->installEventFilter(this);
    }
    connect(&Configuration::shared(), &Configuration::windowModeChanged, this, &EditModeButtonView::place);
    connect(&Configuration::shared(), &Configuration::windowAppearanceChanged, this,
            qOverload<>(&QWidget::update));
    refresh();
}

EditModeButtonView::~EditModeButtonView() {
    // The application object may already be gone at shutdown. Removing a filter that is not
    // installed does nothing, so no check for an open tip is needed.
    if (qApp) {
        qApp->removeEventFilter(this);
    }
    if (parentWidget()) {
        parentWidget()->removeEventFilter(this);
    }
}

QColor EditModeButtonView::accent() {
    return accent(Configuration::shared().windowIsDark());
}

QColor EditModeButtonView::accent(bool dark) {
    return dark ? Appearance::systemOrange(true) : QColor::fromRgbF(0.82f, 0.28f, 0.0f, 1.0f);
}

QString EditModeButtonView::symbolName() const {
    return appState_ && appState_->isEditMode() ? QStringLiteral("checkmark.circle.fill")
                                                : QStringLiteral("pencil.circle");
}

// Judges light or dark by what lies under the button, not by the window's appearance, which
// accent() without an argument uses.
QColor EditModeButtonView::symbolColor() const {
    // On the part of the window's background beneath the button.
    const bool dark = LabelGround::isDarkUnder(this, QRectF(rect()));
    if (appState_ && appState_->isEditMode()) {
        return accent(dark);
    }
    return withAlpha(Appearance::labelColor(dark), 0.9);
}

ToolbarCircleBackgroundModifier EditModeButtonView::background() const {
    if (!appState_ || !appState_->isEditMode()) {
        // QColor takes alpha from 0 to 255 here: 0.28 becomes 71 and 0.35 becomes 89.
        return {QColor(0, 0, 0, qRound(0.28 * 255)), QColor(255, 255, 255, qRound(0.35 * 255)),
                Qt::transparent};
    }
    const bool dark = LabelGround::isDarkUnder(this, QRectF(rect()));
    const QColor a = accent(dark);
    if (dark) {
        return {withAlpha(a, 0.35), withAlpha(a, 0.6), withAlpha(a, 0.35)};
    }
    return {withAlpha(a, 0.48), withAlpha(a, 0.9), withAlpha(a, 0.55)};
}

// Not being ready wins over the toolbar flags: the button is then drawn at half strength even
// while the toolbar is hidden. Once ready, an open tip keeps it visible so that the tip has
// something to point at.
qreal EditModeButtonView::drawnOpacity() const {
    if (!appState_ || !appState_->isReady()) {
        return 0.5;
    }
    if (shouldShowToolbar_ || showTip_) {
        return 1.0;
    }
    return 0.0;
}

int EditModeButtonView::trailingPadding() const {
    return appState_ && appState_->isEditMode() ? 14 : 20;
}

int EditModeButtonView::topPadding() const {
    return Configuration::shared().windowMode() == WindowMode::fullScreen ? 50 : 10;
}

void EditModeButtonView::setShouldShowToolbar(bool show) {
    if (show != shouldShowToolbar_) {
        shouldShowToolbar_ = show;
        refresh();
    }
}

void EditModeButtonView::toggleEditMode() {
    if (!appState_ || !appState_->isReady()) {
        return;
    }
    // The state announces the change ("EditModeChanged") and clears the
    // selection when edit mode ends.
    appState_->setIsEditMode(!appState_->isEditMode());
}

void EditModeButtonView::scheduleTip() {
    if (!appState_ || !appState_->isReady() || tipScheduled_ ||
        UserDefaults::standard().boolean(QString::fromLatin1(hasSeenTipKey))) {
        return;
    }
    // Set before the delay starts, so repeated shows or readiness changes do not queue a second
    // tip. It stays set even if the tip is later refused.
    tipScheduled_ = true;
    // The button may be destroyed during the delay; the guarded pointer then reads null and the
    // callback does nothing.
    QPointer<EditModeButtonView> self(this);
    MainQueue::asyncAfter(tipDelay, [self] {
        if (self) {
            self->presentTipIfAllowed();
        }
    });
}

// Repeats scheduleTip's checks because readiness, visibility and the stored flag can all change
// during the delay.
void EditModeButtonView::presentTipIfAllowed() {
    // Not over the desktop when the grid window went away meanwhile.
    if (!appState_ || !appState_->isReady() || !isVisible() ||
        UserDefaults::standard().boolean(QString::fromLatin1(hasSeenTipKey))) {
        return;
    }
    // Not over another layer: it would stand over it (a window of its own).
    if (tipAllowed_ && !tipAllowed_()) {
        return;
    }
    // Must precede any closing, since tipVisibilityChanged records the tip as seen only when this
    // is set.
    tipWasPresented_ = true;
    setShowTip(true);
}

void EditModeButtonView::dismissTip() {
    UserDefaults::standard().setBool(QString::fromLatin1(hasSeenTipKey), true);
    setShowTip(false);
}

void EditModeButtonView::setShowTip(bool show) {
    if (show == showTip_) {
        // Lets the several closing paths overlap: a second call with the same value does nothing.
        return;
    }
    showTip_ = show;
    if (show) {
        // A tip, not a popup: it takes neither the keyboard nor the pointer,
        // so the click that closes it still reaches the grid.
        popover_ = new QFrame(this, Qt::ToolTip | Qt::FramelessWindowHint);
        popover_->setAttribute(Qt::WA_ShowWithoutActivating);
        popover_->setObjectName(QStringLiteral("edit_mode_tip_popover"));
        popover_->setAutoFillBackground(true);
        auto* layout = new QVBoxLayout(popover_);
        layout->setContentsMargins(0, 0, 0, 0);
        tip_ = new EditModeTipView([this] { dismissTip(); }, popover_);
        layout->addWidget(tip_);
        popover_->installEventFilter(this);
        // The size must be settled before the move, which uses the width: a tip 240 wide starts at
        // x = -244 from the button, leaving a gap of 4.
        popover_->adjustSize();
        // Beside the button, towards the window's inside.
        popover_->move(mapToGlobal(QPoint(-popover_->width() - 4, 0)));
        popover_->show();
        // The tip is a window of its own: it goes when the grid window hides
        // (seen by the application-wide filter).
        gridWindow_ = window();
        qApp->installEventFilter(this);
    } else if (popover_) {
        // The members are cleared and the filters removed before hiding, so the Hide event this
        // causes does not re-enter the closing code. Deletion is deferred because the call can
        // come from the tip's own callback or from an event still being delivered.
        QFrame* popover = popover_;
        popover_ = nullptr;
        tip_ = nullptr;
        gridWindow_ = nullptr;
        qApp->removeEventFilter(this);
        popover->removeEventFilter(this);
        popover->hide();
        popover->deleteLater();
    }
    tipVisibilityChanged();
    refresh();
}

// Covers closings that bypass dismissTip, such as a press elsewhere or the grid window hiding:
// once presented, the tip counts as seen however it goes.
void EditModeButtonView::tipVisibilityChanged() {
    if (!showTip_ && tipWasPresented_) {
        UserDefaults::standard().setBool(QString::fromLatin1(hasSeenTipKey), true);
    }
}

void EditModeButtonView::refresh() {
    const bool ready = appState_ && appState_->isReady();
    setEnabled(ready);
    // Keeps the hover tooltip from appearing alongside the open tip.
    tooltip_->setEnabled(!showTip_);
    // Fully transparent, it lets clicks through to what lies beneath.
    setAttribute(Qt::WA_TransparentForMouseEvents, drawnOpacity() == 0.0);
    place();
    update();
}

void EditModeButtonView::place() {
    if (QWidget* p = parentWidget()) {
        // In a parent 1000 wide, the button's right edge stands at 980, or at 986 in edit mode;
        // refresh therefore places it again on each change of mode.
        move(p->width() - trailingPadding() - width(), topPadding());
    }
}

void EditModeButtonView::showEvent(QShowEvent* event) {
    QAbstractButton::showEvent(event);
    place();
    scheduleTip();
}

bool EditModeButtonView::eventFilter(QObject* watched, QEvent* event) {
    // The application-wide filter sees events of objects of every kind, so the widget check must
    // come before the cast. A press on the edit button itself also counts as outside: it closes
    // the tip and then still clicks.
    if (popover_ && event->type() == QEvent::MouseButtonPress && watched->isWidgetType()) {
        // A press anywhere but on the tip closes it and goes on.
        auto* widget = static_cast<QWidget*>(watched);
        if (widget != popover_ && !popover_->isAncestorOf(widget)) {
            setShowTip(false);
            return false;
        }
    }
    if (popover_ && watched == gridWindow_ && event->type() == QEvent::Hide) {
        setShowTip(false);
        return false;
    }
    if (watched == parentWidget() && event->type() == QEvent::Resize) {
        place();
    } else if (watched == popover_) {
        if (event->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent*>(event)->key();
            if (key == Qt::Key_Return || key == Qt::Key_Enter) {
                dismissTip();
                // Consumes the key, as the tip has just been closed by it.
                return true;
            }
        }
        // Reached when something other than setShowTip hides the tip; setShowTip clears showTip_
        // before it hides, so its own hiding does not pass.
        if (event->type() == QEvent::Hide && showTip_) {
            setShowTip(false);
        }
    }
    return QAbstractButton::eventFilter(watched, event);
}

void EditModeButtonView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    // Applies to circle and symbol alike; at 0 nothing shows, matching the click-through set in
    // refresh.
    p.setOpacity(drawnOpacity());
    background().paint(p, QRectF(rect()).adjusted(2, 2, -2, -2));
    const QPixmap symbol = toolbarSymbol(symbolName(), 16, symbolColor(), devicePixelRatioF());
    // Centring needs logical size: a pixmap of 32 device pixels at ratio 2 measures 16 here.
    const QSizeF s = symbol.deviceIndependentSize();
    p.drawPixmap(QPointF((width() - s.width()) / 2, (height() - s.height()) / 2), symbol);
}

} // namespace mosaro
