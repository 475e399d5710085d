/*
 * Shows an open group above the grid: a panel with the title, a ContainerView for the pages and
 * the edit-mode ring, on a backdrop that asks the owner to close. The constructor builds the
 * widgets once, and layoutPanel places them there and again on each resize. Scale and opacity go
 * through one graphics effect on the panel, so animating them leaves the layout alone. Closing is
 * only a request through closeGroupWithAnimation; hideEvent then helps a drag that caused it to
 * carry on over the grid.
 */
#include "views/overlays/GroupOverlay.h"

#include "model/GridGeometry.h"
#include "model/MosaroPageNode.h"
#include "platform/Dispatch.h"
#include "settings/Configuration.h"
#include "settings/Luminance.h"
#include "settings/TypeScale.h"
#include "views/main/ContainerView.h"
#include "views/main/EditModeFocusRing.h"
#include "views/overlays/LabelGround.h"
#include "views/overlays/TextColor.h"

#include <QCoreApplication>
#include <QCursor>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QGuiApplication>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QScreen>
#include <QWindow>
#include <QtWidgets/QGraphicsDropShadowEffect>
#include <QtWidgets/QGraphicsEffect>
#include <QtWidgets/QLabel>
#include <QtWidgets/QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <utility>

namespace mosaro {

namespace {

constexpr double panelMargin = 10;
constexpr double cornerRadius = 28;

// The panel's fill at its opacity.
QColor panelFill() {
    const Configuration& config = Configuration::shared();
    QColor fill = config.effectiveGroupColor();
    // setAlphaF takes 0 to 1 only, so a setting outside that range is held to its nearer end.
    fill.setAlphaF(float(std::clamp(config.effectiveGroupOpacity(), 0.0, 1.0)));
    return fill;
}

// The rounded panel behind the title and the pages. The title, the items'
// titles and the page bubbles in it read on the panel, not on the window.
class GroupPanel : public QWidget, public LabelGround {
public:
    using QWidget::QWidget;

    // The fill can be translucent, so the colour text is judged against is the fill laid over the
    // window's background in that area, not the fill alone.
    QColor groundColor(const QRectF& windowArea) const override {
        return Luminance::over(panelFill(), Configuration::shared().windowBackgroundColor(windowArea));
    }

protected:
    // Clicks on the panel stay here; only the backdrop closes the group.
    void mousePressEvent(QMouseEvent* event) override { event->accept(); }

    void paintEvent(QPaintEvent*) override {
        const Configuration& config = Configuration::shared();
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath shape;
        shape.addRoundedRect(QRectF(rect()), cornerRadius, cornerRadius);
        if (config.groupBackgroundStyle() == GroupBackgroundStyle::liquidGlass) {
            // No system glass here: the painted sheen stands in for it.
            QLinearGradient sheen(rect().topLeft(), rect().bottomRight());
            // White at 5 % (13 of 255) up to the middle of the diagonal, then rising to 10 % at
            // the bottom right corner.
            sheen.setColorAt(0, QColor(255, 255, 255, qRound(0.05 * 255)));
            sheen.setColorAt(0.5, QColor(255, 255, 255, qRound(0.05 * 255)));
            sheen.setColorAt(1, QColor(255, 255, 255, qRound(0.1 * 255)));
            p.fillPath(shape, sheen);
            p.setPen(QPen(QColor(255, 255, 255, qRound(0.4 * 255)), 0.5));
            p.drawPath(shape);
        }
        // Painted last for both styles, so the group colour lies over the sheen, and a fully
        // opaque one covers it.
        p.fillPath(shape, panelFill());
    }
};

} // namespace

// Draws the panel, children included, scaled about its centre and at an
// opacity. A new scale or opacity draws the panel's last picture again; only
// a change inside the panel paints it anew.
class GroupPanelLook : public QGraphicsEffect {
public:
    using QGraphicsEffect::QGraphicsEffect;

    // The bounds depend on the scale, so Qt must be told about them as well as asked to redraw. An
    // unchanged look returns early and costs no repaint.
    void setLook(double scale, double opacity) {
        if (scale == scale_ && opacity == opacity_) {
            return;
        }
        scale_ = scale;
        opacity_ = opacity;
        updateBoundingRect();
        update();
    }

protected:
    // The unscaled rectangle stays part of the bounds. A panel 100 wide keeps 100 at scale 0.9 and
    // gets 120 at scale 1.2, so a growing picture is not cut off.
    QRectF boundingRectFor(const QRectF& rect) const override { return rect.united(scaled(rect)); }

    void draw(QPainter* painter) override {
        // Only the drawing stops at zero opacity; the panel keeps its place and still takes
        // clicks.
        if (opacity_ <= 0) {
            return;
        }
        if (scale_ == 1 && opacity_ >= 1) {
            drawSource(painter);
            return;
        }
        QPoint offset;
        // The picture is taken unscaled and without padding; offset says where its top left corner
        // belongs. The scaling happens only when it is drawn below.
        const QPixmap picture = sourcePixmap(Qt::LogicalCoordinates, &offset, QGraphicsEffect::NoPad);
        painter->save();
        painter->setOpacity(painter->opacity() * opacity_);
        painter->setRenderHint(QPainter::SmoothPixmapTransform);
        const QPointF centre = sourceBoundingRect(Qt::LogicalCoordinates).center();
        // These steps act on a point in reverse: the centre moves to the origin, the scale
        // applies, and the centre moves back. At scale 0.8 a point 50 from the centre lands 40
        // from it.
        painter->translate(centre);
        painter->scale(scale_, scale_);
        painter->translate(-centre);
        painter->drawPixmap(offset, picture);
        painter->restore();
    }

private:
    QRectF scaled(const QRectF& rect) const {
        const QPointF centre = rect.center();
        return QRectF(centre.x() - rect.width() * scale_ / 2, centre.y() - rect.height() * scale_ / 2,
                      rect.width() * scale_, rect.height() * scale_);
    }

    double scale_ = 1;
    double opacity_ = 1;
};

GroupOverlay::GroupOverlay(Inputs inputs, QWidget* parent) : QWidget(parent), inputs_(std::move(inputs)) {
    setObjectName(QStringLiteral("group_overlay"));
    setAcceptDrops(true);
    // Without a group the child pointers stay null, which is why setSearchText, applyContentLook
    // and layoutPanel test theirs before use.
    if (!inputs_.openGroup) {
        return; // nothing to draw
    }
    const bool manyPages = inputs_.openGroup->pages.size() > 1;

    panel_ = new GroupPanel(this);
    panel_->setObjectName(QStringLiteral("group_panel"));
    auto* column = new QVBoxLayout(panel_);
    column->setContentsMargins(int(panelMargin), int(panelMargin), int(panelMargin), int(panelMargin));
    column->setSpacing(0);

    title_ = new QLabel(panel_);
    title_->setObjectName(QStringLiteral("group_title"));
    // A title that contains markup is shown as typed, not rendered.
    title_->setTextFormat(Qt::PlainText);
    title_->setText(inputs_.openGroup->title);
    title_->setAlignment(Qt::AlignCenter);
    title_->setFont(TypeScale::font(TypeScale::Style::title2, QFont::DemiBold, title_->font()));
    titleShadow_ = new QGraphicsDropShadowEffect(title_);
    titleShadow_->setColor(QColor(0, 0, 0, qRound(0.7 * 255)));
    titleShadow_->setBlurRadius(4);
    titleShadow_->setOffset(1, 1);
    title_->setGraphicsEffect(titleShadow_);
    // Must come after titleShadow_ is made, because it switches the shadow. The label has no final
    // place yet; layoutPanel and the event filter judge the colour again later.
    applyTitleLook();
    // The panel's colour, or what lies beneath it, may change while it is open.
    connect(&Configuration::shared(), &Configuration::objectWillChange, title_, [this] {
        // The new values are read one queue turn later, not inside the signal. The overlay may be
        // deleted in between, so the queued call holds a guarded pointer.
        QPointer<GroupOverlay> self(this);
        MainQueue::async([self] {
            if (self) {
                self->applyTitleLook();
            }
        });
    });
    connect(&Configuration::shared(), &Configuration::windowAppearanceChanged, title_,
            [this] { applyTitleLook(); });
    title_->setCursor(Qt::PointingHandCursor);
    title_->installEventFilter(this);
    column->addWidget(title_);
    column->addSpacing(manyPages ? 10 : 0);

    ContainerView::Inputs pages;
    pages.container = inputs_.openGroup;
    pages.appState = inputs_.database;
    pages.onAppTap = inputs_.launchApp;
    pages.onRename = inputs_.handleRename;
    pages.searchText = inputs_.searchText;
    pages.showPageSelector = manyPages;
    pages.swipeHandler = inputs_.groupSwipeHandler;
    pages.isGroupView = true;
    pages.isEnabled = true;
    container_ = new ContainerView(std::move(pages), panel_);
    // The layout centres the container in the space below the title; its size is fixed by
    // layoutPanel.
    column->addWidget(container_, 1, Qt::AlignCenter);

    // The edit-mode ring over the whole panel, inside its outline; it never
    // takes a click.
    const QPointer<MosaroState> state = inputs_.database;
    // The ring is not in the column layout, so layoutPanel has to give it the panel's rectangle by
    // hand. Without a state it starts inactive and stays so.
    ring_ = new EditModeFocusRing(state && state->isEditMode(), panel_);
    ring_->setClipCornerRadius(cornerRadius);
    ring_->setAllowsHitTesting(false);
    ring_->raise();
    if (state) {
        // The ring is also the connection's context object, so the connection ends with it and the
        // captured raw pointer is not used afterwards.
        connect(state, &MosaroState::isEditModeChanged, ring_,
                [ring = ring_, state] { ring->setIsActive(state && state->isEditMode()); });
        // A rename announces itself once the title is set: show it then.
        connect(state, &MosaroState::objectWillChange, title_, [this] {
            QPointer<GroupOverlay> self(this);
            MainQueue::async([self] {
                if (self && self->inputs_.openGroup) {
                    self->title_->setText(self->inputs_.openGroup->title);
                }
            });
        });
    }

    look_ = new GroupPanelLook(panel_);
    // The panel takes ownership of the effect. applyContentLook then switches it off for the
    // starting look of scale 1 and opacity 1.
    panel_->setGraphicsEffect(look_);
    applyContentLook();
    layoutPanel();
}

// Works out the size the grid would like and cuts it to the available area. Five columns of 64
// with gaps of 10 want 320 + 40 + 148 = 508 in width. Two rows of 84 (icon 64, label 16, labels
// shown 4) on one page want 168 + 10 + 180 + 8 = 366 in height.
QSizeF GroupOverlay::panelSize(const LaunchpadGroup& group, const GridLayoutReference* reference,
                               double width, double height) {
    const Configuration& config = Configuration::shared();
    const qint64 columns = config.MAX_COLS();
    const auto pageCount = qint64(group.pages.size());
    qint64 rows = config.MAX_ROWS();
    // Only a group with fewer than two pages shrinks to its items; with more, the panel keeps the
    // full row count.
    if (config.compactGroupView() && pageCount < 2) {
        qint64 items = 0;
        for (const PagePtr& page : group.pages) {
            items += qint64(page->items.size());
        }
        // Divides rounding up: 7 items in 5 columns give (7 + 4) / 5 = 2 rows. An empty group
        // still gets one row, and the max keeps a column count of zero from dividing by zero.
        rows = items == 0 ? 1 : (items + columns - 1) / std::max<qint64>(columns, 1);
    }
    double iconSize = config.preferredIconSize();
    double columnGap = 10;
    double rowGap = 10;
    if (reference) {
        // With a reference, the icon size and gaps come from that grid, its captured geometry
        // first. Otherwise the preferred icon size and gaps of 10 apply.
        const GridGeometry geometry =
            reference->capturedGeometry ? *reference->capturedGeometry : reference->currentGeometry();
        iconSize = geometry.iconSize;
        columnGap = geometry.columnGap;
        rowGap = geometry.rowGap;
    }
    const double itemHeight = iconSize + config.labelHeight() + (config.showAppLabels() ? 4 : 0);
    const double wantedWidth =
        double(columns) * iconSize + double(std::max<qint64>(columns - 1, 0)) * columnGap + 148;
    const double wantedHeight = double(rows) * itemHeight + double(std::max<qint64>(rows - 1, 0)) * rowGap +
                                180 + (pageCount >= 2 ? 72 : 8);
    const bool fullScreen = config.windowMode() == WindowMode::fullScreen;
    // The floor of 1 keeps the size positive in a tiny window: a width of 80 would otherwise give
    // a limit of -20.
    const double widthLimit = std::max(width - 100, 1.0);
    const double heightLimit = std::max(height - (fullScreen ? 120 : 40), 1.0);
    return {std::min(wantedWidth, widthLimit), std::min(wantedHeight, heightLimit)};
}

double GroupOverlay::topInset(const QWidget* window) {
    if (Configuration::shared().windowMode() == WindowMode::window) {
        return 0;
    }
    const QScreen* screen = window ? window->screen() : nullptr;
    if (!screen) {
        return 48;
    }
    // The safe area's top is the part of the screen outside its available area.
    const double s = screen->availableGeometry().top() - screen->geometry().top();
    // A top strip of 37 gives 37 + 16 = 53, while one of 25 gives the fixed 48, as does a missing
    // window or screen.
    return s > 32 ? s + 16 : 48;
}

double GroupOverlay::bottomInset() {
    return Configuration::shared().windowMode() == WindowMode::window ? 0 : 80;
}

void GroupOverlay::setSearchText(const QString& text) {
    inputs_.searchText = text;
    if (container_) {
        container_->setSearchText(text);
    }
}

void GroupOverlay::setContentScale(double scale) {
    contentScale_ = scale;
    applyContentLook();
}

void GroupOverlay::setContentOpacity(double opacity) {
    contentOpacity_ = opacity;
    applyContentLook();
}

void GroupOverlay::applyContentLook() {
    if (!look_) {
        return;
    }
    // Only the drawn opacity is held to 0 to 1; contentOpacity() still returns the value as it was
    // set. The scale passes unchanged, so a value over 1 draws the panel larger.
    const double opacity = std::clamp(contentOpacity_, 0.0, 1.0);
    look_->setLook(contentScale_, opacity);
    // Fully open: the panel draws itself directly.
    look_->setEnabled(contentScale_ != 1 || opacity < 1);
}

void GroupOverlay::applyTitleLook() {
    // The panel's colour over the window's background beneath the title:
    // white with its shadow on a dark panel, black on a light one.
    const bool dark = LabelGround::isDarkUnder(title_, title_->rect());
    setWindowTextColor(title_, dark ? QColor(Qt::white) : QColor(Qt::black));
    // The shadow belongs to the white text only, so black text is drawn without it.
    titleShadow_->setEnabled(dark);
}

void GroupOverlay::close() {
    if (inputs_.closeGroupWithAnimation) {
        inputs_.closeGroupWithAnimation();
    }
}

void GroupOverlay::layoutPanel() {
    if (!panel_) {
        return;
    }
    const double t = topInset(window());
    const double b = bottomInset();
    const double w = width();
    // The size limit leaves out the top strip only, while the centring below leaves out both
    // strips. With a height of 800 and strips of 48 and 80, the limit works from 752 and the
    // centring from 672; an outer height of 500 starts at 48 + (672 - 500) / 2 = 134.
    const double h = std::max(height() - t, 1.0);
    const QSizeF size = panelSize(*inputs_.openGroup,
                                  inputs_.database ? inputs_.database->rootGridLayout.data() : nullptr, w, h);
    // The panel's layout takes the margin off again inside, so content of 508 × 366 needs a panel
    // of 528 × 386.
    const QSizeF outer(size.width() + 2 * panelMargin, size.height() + 2 * panelMargin);
    const double areaHeight = std::max(height() - t - b, 0.0);
    panel_->setGeometry(
        QRectF(QPointF((w - outer.width()) / 2, t + (areaHeight - outer.height()) / 2), outer).toRect());
    // The 60 taken from the height leaves room for the title above the pages: content of 508 × 366
    // gives a container of 488 × 306. The floor of 0 keeps tiny sizes valid.
    container_->setFixedSize(
        QSize(std::max(0, qRound(size.width() - 20)), std::max(0, qRound(size.height() - 60))));
    ring_->setGeometry(panel_->rect());
    applyTitleLook(); // over another part of the window's background
}

void GroupOverlay::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    layoutPanel();
}

void GroupOverlay::paintEvent(QPaintEvent*) {
    if (!inputs_.openGroup) {
        return;
    }
    QPainter p(this);
    const double t = topInset(window());
    const double b = bottomInset();
    // Covers the same band in which mousePressEvent closes the group; the strips stay unpainted.
    p.fillRect(QRectF(0, t, width(), std::max(height() - t - b, 0.0)), QColor(0, 0, 0, 3));
}

void GroupOverlay::mousePressEvent(QMouseEvent* event) {
    const double t = topInset(window());
    const double y = event->position().y();
    // The strips above and below stay with the controls beneath.
    if (inputs_.openGroup && event->button() == Qt::LeftButton && y >= t && y <= height() - bottomInset()) {
        event->accept();
        close();
        return;
    }
    // Other buttons and presses in the strips pass on to the parent widget.
    event->ignore();
}

void GroupOverlay::dragEnterEvent(QDragEnterEvent* event) {
    // An item dragged out of the panel: close so it can land on the main grid.
    if (event->mimeData()->hasText()) {
        event->acceptProposedAction();
        // Set before close(), since the owner may hide the overlay during that call and hideEvent
        // reads the flag.
        closedByDrag_ = true;
        close();
    }
}

void GroupOverlay::dropEvent(QDropEvent* event) {
    // The drag has ended here, so the hide that follows must not send a pointer move for it.
    // Ignoring the event reports that nothing was taken.
    closedByDrag_ = false;
    close();
    event->ignore();
}

void GroupOverlay::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    // Reads and clears the flag in one step, so a later hide without a drag does nothing more.
    if (!std::exchange(closedByDrag_, false)) {
        return;
    }
    // The drag goes on over the grid, but the platform only looks for a new
    // target when the pointer moves: a pointer that stays put would drop on
    // nothing. Tell the drag where the pointer is once the panel is gone.
    QPointer<QWindow> window = this->window()->windowHandle();
    // Queued so that it runs after the hide is finished. The window may be gone by then, hence the
    // guarded pointer.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [window] {
            if (!window) {
                return;
            }
            const QPointF global = QCursor::pos();
            // A move names no button of its own, but it carries the buttons and keys still held,
            // as a real move would.
            QMouseEvent move(QEvent::MouseMove, window->mapFromGlobal(global), global, Qt::NoButton,
                             QGuiApplication::mouseButtons(), QGuiApplication::keyboardModifiers());
            QCoreApplication::sendEvent(window, &move);
        },
        Qt::QueuedConnection);
}

bool GroupOverlay::eventFilter(QObject* watched, QEvent* event) {
    // The window's background can differ from place to place, so a moved or resized title has its
    // colour judged again. The event still reaches the label.
    if (watched == title_ && (event->type() == QEvent::Move || event->type() == QEvent::Resize)) {
        applyTitleLook();
    }
    if (watched == title_ && event->type() == QEvent::MouseButtonPress) {
        // The left button asks for a rename, but a press of any button stops here and does not go
        // on to the label or the panel. openGroup is set whenever title_ exists.
        if (static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton && inputs_.handleRename) {
            inputs_.handleRename(inputs_.openGroup);
        }
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace mosaro
