/*
 * Ties a toolbar button to a popup window listing the target pages, and keeps one flag,
 * showMenuPopover_, in step with that window. The button, the host and a chosen row change the
 * flag through setShowMenuPopover(); a popup closed from outside is noticed by eventFilter(),
 * which takes the same path. The popup is built on first use and kept, with its rows refreshed at
 * each presentation.
 */
#include "views/grid/MoveToPageMenuView.h"

#include "model/MosaroState.h"
#include "views/grid/MoveToPageButton.h"
#include "views/grid/MoveToPagePopoverContent.h"

#include <QCursor>
#include <QEvent>
#include <QScreen>
#include <QtWidgets/QFrame>
#include <QtWidgets/QVBoxLayout>

#include <algorithm>

namespace mosaro {

MoveToPageMenuView::MoveToPageMenuView(MosaroState* database,
                                       std::function<void(std::optional<qint64>)> onMoveToPage,
                                       std::function<void()> onCreateNewPage, QWidget* parent)
    : QWidget(parent), database_(database), onMoveToPage_(std::move(onMoveToPage)),
      onCreateNewPage_(std::move(onCreateNewPage)) {
    setObjectName(QStringLiteral("move_to_page_menu_view"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    button_ = new MoveToPageButton(database, this);
    layout->addWidget(button_);
    connect(button_, &QToolButton::clicked, this, [this] { setShowMenuPopover(!showMenuPopover_); });
}

// The popover is a child and is deleted later, in the QWidget base destructor, when the members
// eventFilter() reads are already gone. Its closing events must not be filtered here by then.
MoveToPageMenuView::~MoveToPageMenuView() {
    if (popover_) {
        popover_->removeEventFilter(this);
    }
}

void MoveToPageMenuView::setShowMenuPopover(bool show) {
    if (show == showMenuPopover_) {
        return;
    }
    // Set before hide(), which sends the Hide event at once: eventFilter() then finds the flag
    // false and does not come back here, so the signal goes out once per change.
    showMenuPopover_ = show;
    if (show) {
        presentPopover();
    } else if (popover_ && popover_->isVisible()) {
        popover_->hide();
    }
    emit showMenuPopoverChanged(show);
}

void MoveToPageMenuView::presentPopover() {
    if (!popover_) {
        popover_ = new QFrame(this, Qt::Popup | Qt::FramelessWindowHint);
        popover_->setObjectName(QStringLiteral("move_to_page_popover"));
        popover_->setFrameShape(QFrame::StyledPanel);
        auto* layout = new QVBoxLayout(popover_);
        layout->setContentsMargins(0, 0, 0, 0);
        QPointer<MoveToPageMenuView> self(this);
        content_ = new MoveToPagePopoverContent(
            database_,
            [self](std::optional<qint64> index) {
                if (self && self->onMoveToPage_) {
                    // Runs a copy, so the callable stays alive even if the call destroys this view
                    // and its members.
                    auto move = self->onMoveToPage_;
                    move(index);
                }
            },
            [self] {
                if (self && self->onCreateNewPage_) {
                    auto create = self->onCreateNewPage_;
                    create();
                }
            },
            [self] {
                if (self) {
                    self->setShowMenuPopover(false);
                }
            },
            popover_);
        layout->addWidget(content_);
        // A click outside closes the popup window: the host hears of it.
        popover_->installEventFilter(this);
    }
    // Rows first, then the size, then the position: the centring below uses the popover's width.
    content_->rebuild();
    popover_->adjustSize();
    // Below the button, centred on it, kept on the screen.
    const QPoint anchor = button_->mapToGlobal(QPoint(button_->width() / 2, button_->height()));
    QPoint topLeft(anchor.x() - popover_->width() / 2, anchor.y() + 4);
    if (QScreen* screen = button_->screen()) {
        const QRect area = screen->availableGeometry();
        // With an area from 0 to 1439 and a popover 200 wide, x is at most 1239, so a button
        // centred at 1400 gives 1300 and then 1239. The inner max keeps the upper bound from
        // falling below the lower one, which std::clamp requires.
        topLeft.setX(
            std::clamp(topLeft.x(), area.left(), std::max(area.left(), area.right() - popover_->width())));
    }
    popover_->move(topLeft);
    popover_->show();
}

bool MoveToPageMenuView::eventFilter(QObject* watched, QEvent* event) {
    // The flag is still true only when the popup was closed by something other than
    // setShowMenuPopover(false). The mouse attribute is set or cleared at each such closing,
    // according to where the pointer is.
    if (watched == popover_ && event->type() == QEvent::Hide && showMenuPopover_) {
        // A press on the button that closes the popover must not open it again.
        popover_->setAttribute(Qt::WA_NoMouseReplay,
                               button_->rect().contains(button_->mapFromGlobal(QCursor::pos())));
        setShowMenuPopover(false);
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace mosaro
