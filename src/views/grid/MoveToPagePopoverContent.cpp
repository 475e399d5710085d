/*
 * Fills a vertical list with rows for the possible targets of a move and passes clicks on to the
 * callbacks it was given. Changes of state, category names or language go through
 * scheduleRebuild(), which joins a burst of signals into one rebuild() on the next turn of the
 * event loop. rebuild() discards the rows and makes new ones from pageData_, so no row is updated
 * in place.
 */
#include "views/grid/MoveToPagePopoverContent.h"

#include "discovery/CategoryManager.h"
#include "model/MosaroState.h"
#include "settings/LanguageManager.h"
#include "views/grid/CreateNewPageMenuItem.h"
#include "views/grid/PageMenuItem.h"

#include <QTimer>
#include <QtWidgets/QFrame>
#include <QtWidgets/QVBoxLayout>

namespace mosaro {

MoveToPagePopoverContent::MoveToPagePopoverContent(MosaroState* database,
                                                   std::function<void(std::optional<qint64>)> onMoveToPage,
                                                   std::function<void()> onCreateNewPage,
                                                   std::function<void()> onDismiss, QWidget* parent)
    : QWidget(parent), database_(database), onMoveToPage_(std::move(onMoveToPage)),
      onCreateNewPage_(std::move(onCreateNewPage)),
      onDismiss_(std::move(onDismiss)), pageData_{database, std::nullopt} {
    setObjectName(QStringLiteral("move_to_page_popover_content"));
    setMinimumWidth(200);
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::Base);
    rows_ = new QVBoxLayout(this);
    rows_->setContentsMargins(0, 0, 0, 0);
    rows_->setSpacing(0);
    if (database) {
        // The will-change signal comes before the change: the rows are built after it.
        connect(database, &MosaroState::objectWillChange, this, &MoveToPagePopoverContent::scheduleRebuild);
        connect(database, &MosaroState::selectedItemIdsChanged, this,
                &MoveToPagePopoverContent::scheduleRebuild);
    }
    connect(&CategoryManager::shared(), &CategoryManager::customCategoryNamesChanged, this,
            &MoveToPagePopoverContent::scheduleRebuild);
    connect(&LanguageManager::shared(), &LanguageManager::currentLanguageChanged, this,
            &MoveToPagePopoverContent::scheduleRebuild);
    rebuild();
}

void MoveToPagePopoverContent::scheduleRebuild() {
    if (rebuildPending_) {
        return;
    }
    rebuildPending_ = true;
    // The widget is the timer's context object, so the call is dropped if the widget is destroyed
    // first. The flag is cleared before rebuild(), so a signal sent during it schedules another
    // one.
    QTimer::singleShot(0, this, [this] {
        rebuildPending_ = false;
        rebuild();
    });
}

void MoveToPagePopoverContent::rebuild() {
    // A row may be in the middle of its click: old rows go later.
    while (QLayoutItem* item = rows_->takeAt(0)) {
        if (QWidget* widget = item->widget()) {
            widget->hide();
            widget->deleteLater();
        }
        delete item;
    }
    const auto add = [this](QWidget* widget) {
        rows_->addWidget(widget);
        // A hidden widget takes no room in a layout. Showing the row now lets adjustSize() at the
        // end count it.
        widget->show();
    };
    add(new CreateNewPageMenuItem(
        [this] {
            if (onDismiss_) {
                onDismiss_();
            }
            if (onCreateNewPage_) {
                onCreateNewPage_();
            }
        },
        this));
    const std::vector<PageSelectionRow> pages = pageData_.pages();
    if (!pages.empty()) {
        auto* divider = new QFrame(this);
        divider->setObjectName(QStringLiteral("move_to_page_divider"));
        divider->setFrameShape(QFrame::HLine);
        divider->setFrameShadow(QFrame::Plain);
        add(divider);
    }
    for (const PageSelectionRow& row : pages) {
        // The click handler keeps a copy of the index, because pages and its rows are gone once
        // this method returns.
        const qsizetype index = row.index;
        add(new PageMenuItem(
            row.index, row.page, row.canFit, row.isCurrent,
            [this, index] {
                if (onDismiss_) {
                    onDismiss_();
                }
                if (onMoveToPage_) {
                    onMoveToPage_(qint64(index));
                }
            },
            this));
    }
    adjustSize();
}

} // namespace mosaro
