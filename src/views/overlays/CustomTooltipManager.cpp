/*
 * Shows one shared hover bubble for the application. A hover starts a delayed work item; when that
 * runs, presentPanel sets the text, sizes and places the panel, and fades it in if it was hidden.
 * activeAnchor_ names the control the tooltip belongs to, so a leave or an update from another
 * control changes nothing. hide() ends both a wait and a shown bubble, whether a press, a leave or
 * a disabled control asked for it. install() connects the manager to ReactiveTooltip.
 */
#include "views/overlays/CustomTooltipManager.h"

#include "platform/Appearance.h"
#include "settings/TypeScale.h"
#include "views/overlays/LiquidGlassView.h"

#include <QtWidgets/QApplication>

#include <QPainter>
#include <QPropertyAnimation>
#include <QScreen>

#include <algorithm>

namespace mosaro {
namespace {

constexpr int horizontalPadding = 10;
constexpr int verticalPadding = 7;
constexpr double bubbleRadius = 8;

QFont bubbleFont() {
    return TypeScale::font(12);
}

} // namespace

CustomTooltipBubble::CustomTooltipBubble(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("tooltip_bubble"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFont(bubbleFont());
}

void CustomTooltipBubble::setText(const QString& text) {
    text_ = text;
    updateGeometry();
    update();
}

QSize CustomTooltipBubble::sizeHint() const {
    // Never wrapped: only the text's own line breaks make further lines.
    const QRect lines =
        fontMetrics().boundingRect(QRect(0, 0, 100000, 100000), Qt::AlignLeft | Qt::AlignTop, text_);
    // The padding counts on both sides: text measuring 50 × 15 gives a bubble of 70 × 29.
    // paintEvent takes the same padding off again, so the text fits when the bubble has this size.
    return {lines.width() + 2 * horizontalPadding, lines.height() + 2 * verticalPadding};
}

void CustomTooltipBubble::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const bool dark = Appearance::isDark();
    LiquidGlassView::paintSurface(painter, QRectF(rect()), bubbleRadius, Qt::transparent, dark);
    painter.setPen(Appearance::labelColor());
    painter.setFont(font());
    painter.drawText(
        rect().adjusted(horizontalPadding, verticalPadding, -horizontalPadding, -verticalPadding),
        Qt::AlignLeft | Qt::AlignTop, text_);
}

// The QApplication must exist before the first manager is made, because the filter is installed on
// it here.
CustomTooltipManager::CustomTooltipManager() {
    // Any press hides the tooltip; the event itself goes on.
    qApp->installEventFilter(this);
}

// The panel has no parent, so the manager deletes it, and the bubble goes with it as its child. If
// the panel is already gone, the QPointer is null and the delete does nothing.
CustomTooltipManager::~CustomTooltipManager() {
    if (pendingShow_) {
        pendingShow_->cancel();
    }
    delete panel_.data();
}

CustomTooltipManager& CustomTooltipManager::shared() {
    static auto* instance = new CustomTooltipManager; // lives until exit
    return *instance;
}

void CustomTooltipManager::install() {
    ReactiveTooltip::setHoverTooltips(&shared());
}

// Sees the events of every object in the application, hence the cheap type check first. One press
// can pass here several times, for the window and then the widget; after the first there is
// nothing left to hide.
bool CustomTooltipManager::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
        if (activeAnchor_ || pendingShow_ || (panel_ && panel_->isVisible())) {
            hide();
        }
        break;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}

// A visible panel counts before a wait: while a new delay runs and the old bubble is still up, the
// state is showing.
CustomTooltipManager::State CustomTooltipManager::state() const {
    if (panel_ && panel_->isVisible()) {
        return State::showing;
    }
    if (pendingShow_ && !pendingShow_->isCancelled()) {
        return State::pending;
    }
    return State::idle;
}

// Each call starts the full delay again. A bubble that is still visible stays until the new work
// item replaces it.
void CustomTooltipManager::show(const QString& text, QWidget* anchor) {
    if (pendingShow_) {
        pendingShow_->cancel();
    }
    activeAnchor_ = anchor;
    QPointer<CustomTooltipManager> self(this);
    QPointer<QWidget> weakAnchor(anchor);
    auto item = std::make_shared<WorkItem>([self, weakAnchor, text] {
        if (self && weakAnchor && weakAnchor == self->activeAnchor_) {
            // Cleared before presenting, so an empty text, which shows nothing, does not leave the
            // state at pending.
            self->pendingShow_.reset();
            self->presentPanel(text, weakAnchor);
        }
    });
    pendingShow_ = item;
    MainQueue::asyncAfter(hoverDelay, item);
}

// Forgetting the anchor also makes later updates from that control do nothing until the pointer
// enters it again.
void CustomTooltipManager::hide() {
    if (pendingShow_) {
        pendingShow_->cancel();
        pendingShow_.reset();
    }
    activeAnchor_ = nullptr;
    if (panel_) {
        panel_->hide(); // at once, no fade
    }
}

void CustomTooltipManager::makePanel() {
    auto* panel = new QWidget(nullptr, Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus |
                                           Qt::WindowTransparentForInput | Qt::NoDropShadowWindowHint);
    panel->setObjectName(QStringLiteral("tooltip_panel"));
    panel->setAttribute(Qt::WA_ShowWithoutActivating);
    panel->setAttribute(Qt::WA_TranslucentBackground);
    panel->setAttribute(Qt::WA_TransparentForMouseEvents);
    panel->setFocusPolicy(Qt::NoFocus);
    // The panel owns the bubble, so bubble_ may only be used while panel_ is not null.
    // presentPanel makes both anew if the panel has gone.
    bubble_ = new CustomTooltipBubble(panel);
    panel_ = panel;
}

QPointF CustomTooltipManager::placement(const QRectF& anchor, const QSizeF& bubble, const QRectF& visible) {
    // With an anchor at (100, 200) of 40 × 20 and a bubble of 80 × 30, x is 120 - 40 = 80 and y is
    // 220 + 8 = 228.
    double x = anchor.center().x() - bubble.width() / 2;
    double y = anchor.bottom() + gap;
    // On a screen ending at 600 the limit is 592. An anchor from 560 to 580 would put a bubble 30
    // high at 588 to 618, so it goes above, at 560 - 8 - 30 = 522.
    if (y + bubble.height() > visible.bottom() - screenMargin) {
        y = anchor.top() - gap - bubble.height();
    }
    // Unlike std::clamp, this allows low to exceed high, and high then wins. A bubble 300 wide on
    // a screen from 0 to 200 has low 8 and high -108, and lands at -108.
    const auto clamp = [](double value, double low, double high) {
        value = std::max(value, low);
        return value > high ? high : value;
    };
    x = clamp(x, visible.left() + screenMargin, visible.right() - bubble.width() - screenMargin);
    y = clamp(y, visible.top() + screenMargin, visible.bottom() - bubble.height() - screenMargin);
    return {x, y};
}

void CustomTooltipManager::presentPanel(const QString& text, QWidget* anchor) {
    if (text.isEmpty() || !anchor || !anchor->window() || !anchor->window()->isVisible()) {
        return;
    }
    if (!panel_) {
        makePanel();
    }
    bubble_->setText(text);
    const QSize size = bubble_->sizeHint();
    bubble_->resize(size);
    panel_->resize(size);

    const QRectF anchorRect(QPointF(anchor->mapToGlobal(QPoint(0, 0))), QSizeF(anchor->size()));
    QScreen* screen = anchor->screen() ? anchor->screen() : QGuiApplication::primaryScreen();
    const QRectF visible = screen ? QRectF(screen->availableGeometry()) : QRectF();
    panel_->move(placement(anchorRect, QSizeF(size), visible).toPoint());
    if (!panel_->isVisible()) {
        // Made transparent before show(), so the panel does not flash at full strength ahead of
        // the fade. A panel already visible only moves and changes its text.
        panel_->setWindowOpacity(0);
        panel_->show();
        auto* fade = new QPropertyAnimation(panel_, "windowOpacity", panel_);
        fade->setDuration(fadeInMilliseconds);
        fade->setStartValue(0.0);
        fade->setEndValue(1.0);
        fade->start(QAbstractAnimation::DeleteWhenStopped);
    } else {
        panel_->update();
    }
}

void CustomTooltipManager::entered(QWidget* anchor, const QString& text) {
    show(text, anchor);
}

void CustomTooltipManager::left(QWidget* anchor) {
    // A leave that arrives after another control was entered must not hide the newer tooltip.
    if (anchor && anchor == activeAnchor_) {
        hide();
    }
}

void CustomTooltipManager::updated(QWidget* anchor, const QString& text, bool isEnabled, bool mouseIsInside) {
    const bool active = anchor && anchor == activeAnchor_;
    // Goes through hide(), so disabling a control also cancels a wait that has not ended yet.
    if (!isEnabled && active) {
        hide();
    } else if (isEnabled && mouseIsInside && active && panel_ && panel_->isVisible()) {
        presentPanel(text, anchor); // a shown bubble follows the new text at once
    }
}

} // namespace mosaro
