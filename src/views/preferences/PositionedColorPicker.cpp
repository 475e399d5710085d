#include "views/preferences/PositionedColorPicker.h"

#include "settings/ReactiveLocalizedText.h"

#include <QCursor>
#include <QGuiApplication>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QScreen>
#include <QShortcut>
#include <QtWidgets/QBoxLayout>
#include <QtWidgets/QColorDialog>
#include <QtWidgets/QPushButton>

namespace mosaro {
namespace {

// The well whose colour the panel edits now.
QPointer<PositionedColorPicker>& editedWell() {
    static QPointer<PositionedColorPicker> well;
    return well;
}

// Closes the panel. When it had the keyboard, the window of its well takes
// it back: without a window manager nobody else gives it on.
void closePanel(QColorDialog* panel) {
    const bool hadKeyboard = panel->isActiveWindow();
    panel->hide();
    PositionedColorPicker* well = editedWell();
    if (hadKeyboard && well && well->window()->isVisible()) {
        well->window()->activateWindow();
    }
}

} // namespace

PositionedColorPicker::PositionedColorPicker(std::function<QColor()> get,
                                             std::function<void(const QColor&)> set, QWidget* parent)
    : QAbstractButton(parent), get_(std::move(get)), set_(std::move(set)) {
    setObjectName(QStringLiteral("color_well"));
    setCursor(Qt::PointingHandCursor);
    checkTimer_.setInterval(checkInterval);
    connect(&checkTimer_, &QTimer::timeout, this, &PositionedColorPicker::checkPanelVisibility);
    connect(this, &QAbstractButton::clicked, this, &PositionedColorPicker::openPanel);
}

PositionedColorPicker::~PositionedColorPicker() = default;

QColorDialog& PositionedColorPicker::sharedColorPanel() {
    static QPointer<QColorDialog> panel;
    if (!panel) {
        panel = new QColorDialog;
        panel->setObjectName(QStringLiteral("shared_color_panel"));
        panel->setOptions(QColorDialog::ShowAlphaChannel | QColorDialog::NoButtons);
        panel->setWindowFlag(Qt::WindowStaysOnTopHint);
        // No window frame may be there to close it by: a button of its own
        // (also the default for Return), and Escape.
        auto* done = new QPushButton(panel);
        done->setObjectName(QStringLiteral("color_panel_done"));
        bindLocalizedTitle(done, QStringLiteral("done"));
        done->setDefault(true);
        if (auto* column = qobject_cast<QBoxLayout*>(panel->layout())) {
            column->addWidget(done, 0, Qt::AlignRight);
        }
        QObject::connect(done, &QPushButton::clicked, panel, [p = panel.data()] { closePanel(p); });
        auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), panel);
        escape->setContext(Qt::WindowShortcut);
        QObject::connect(escape, &QShortcut::activated, panel, [p = panel.data()] { closePanel(p); });
        QObject::connect(panel, &QColorDialog::currentColorChanged, panel, [](const QColor& color) {
            if (PositionedColorPicker* well = editedWell();
                well && color.isValid() && color != well->color()) {
                well->set_(color);
                well->update();
            }
        });
    }
    return *panel;
}

void PositionedColorPicker::openPanel() {
    QColorDialog& panel = sharedColorPanel();
    editedWell() = nullptr; // the panel's own colour change below is not an edit
    panel.setCurrentColor(color());
    editedWell() = this;
    panel.show();
    panel.raise();
    panel.activateWindow(); // so the keys reach it
}

void PositionedColorPicker::showEvent(QShowEvent* event) {
    QAbstractButton::showEvent(event);
    checkTimer_.start();
}

void PositionedColorPicker::hideEvent(QHideEvent* event) {
    QAbstractButton::hideEvent(event);
    checkTimer_.stop();
    lastPanelVisibility_ = false;
    // The panel edits this well: it goes with it (the grid window hid, or
    // the section it sits in).
    if (editedWell() == this) {
        sharedColorPanel().hide();
    }
}

void PositionedColorPicker::checkPanelVisibility() {
    const bool visible = sharedColorPanel().isVisible();
    if (visible && !lastPanelVisibility_) {
        placeColorPanel();
    }
    lastPanelVisibility_ = visible;
}

void PositionedColorPicker::placeColorPanel() {
    QColorDialog& panel = sharedColorPanel();
    std::optional<QRect> visible;
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        visible = screen->availableGeometry();
    }
    panel.move(placedOrigin(panel.frameGeometry().size(), QCursor::pos(), visible));
}

QPoint PositionedColorPicker::placedOrigin(const QSize& panelSize, const QPoint& pointer,
                                           const std::optional<QRect>& visibleFrame) {
    const int w = panelSize.width();
    const int h = panelSize.height();
    int x = pointer.x() + pointerGap;
    int top = pointer.y() + pointerGap;
    if (visibleFrame) {
        const int right = visibleFrame->x() + visibleFrame->width();
        const int bottom = visibleFrame->y() + visibleFrame->height();
        if (x + w > right) {
            x = pointer.x() - w - pointerGap;
        }
        if (top < visibleFrame->y()) {
            top = visibleFrame->y();
        }
        // Last, so a panel taller than the frame sits on its bottom edge.
        if (top + h > bottom) {
            top = bottom - h;
        }
    }
    return {x, top};
}

void PositionedColorPicker::paintEvent(QPaintEvent* event) {
    Q_UNUSED(event);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF frame = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath outer;
    outer.addRoundedRect(frame, 5, 5);
    painter.fillPath(outer, palette().color(QPalette::Button));
    painter.setPen(QPen(palette().color(QPalette::Mid), 1));
    painter.drawPath(outer);
    QPainterPath swatch;
    swatch.addRoundedRect(frame.adjusted(4, 4, -4, -4), 3, 3);
    // A checkerboard under the colour shows its opacity.
    painter.save();
    painter.setClipPath(swatch);
    painter.fillRect(swatch.boundingRect(), Qt::white);
    const QRectF box = swatch.boundingRect();
    for (int i = 0; i * 4 < box.width(); ++i) {
        for (int j = 0; j * 4 < box.height(); ++j) {
            if ((i + j) % 2) {
                painter.fillRect(QRectF(box.x() + i * 4, box.y() + j * 4, 4, 4), QColor(204, 204, 204));
            }
        }
    }
    painter.fillRect(box, color());
    painter.restore();
}

} // namespace mosaro
