/*
 * Shows the installed applications in an icon grid under a summary line. The scan runs on a
 * background queue and its result returns to the main queue, where the widgets are filled. The
 * count starts at -1, which retranslate() shows as the loading text until the first result
 * arrives.
 */
#include "views/main/CatalogueWindow.h"

#include "platform/Dispatch.h"
#include "settings/LanguageManager.h"
#include "settings/Utils.h"

#include <QtWidgets/QLabel>
#include <QtWidgets/QListWidget>
#include <QtWidgets/QVBoxLayout>

#include <QPointer>

namespace mosaro {

CatalogueWindow::CatalogueWindow(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("mosaro_catalogue_window"));
    setWindowTitle(QStringLiteral("Mosaro"));
    auto* layout = new QVBoxLayout(this);
    summary_ = new QLabel(this);
    summary_->setObjectName(QStringLiteral("catalogue_summary"));
    summary_->setTextFormat(Qt::PlainText);
    list_ = new QListWidget(this);
    list_->setObjectName(QStringLiteral("catalogue_list"));
    list_->setViewMode(QListView::IconMode);
    list_->setResizeMode(QListView::Adjust);
    list_->setGridSize(QSize(140, 60));
    list_->setUniformItemSizes(true);
    layout->addWidget(summary_);
    layout->addWidget(list_, 1);
    connect(&LanguageManager::shared(), &LanguageManager::currentLanguageChanged, this,
            &CatalogueWindow::retranslate);
    // Runs before the first scan, so the window opens with the loading text.
    retranslate();
    reload();
}

void CatalogueWindow::reload() {
    // The window may be destroyed while the scan runs, hence the guarded pointer, tested back on
    // the main queue.
    QPointer<CatalogueWindow> self(this);
    GlobalQueue::async(
        [self] {
            auto apps = Utils::installedApps();
            MainQueue::async([self, apps = std::move(apps)] {
                if (!self) {
                    return;
                }
                // The old entries stay on show until the new ones are here.
                self->list_->clear();
                for (const OsxApp& app : apps) {
                    // Naming the list as parent also appends the item to it.
                    auto* item = new QListWidgetItem(app.title, self->list_);
                    item->setToolTip(app.bundleId);
                }
                // The count is set before the summary is rewritten, and the signal comes last, so
                // its receivers find list, count and text in step.
                self->count_ = int(apps.size());
                self->retranslate();
                emit self->reloaded();
            });
        },
        QualityOfService::UserInitiated);
}

int CatalogueWindow::applicationCount() const { return count_; }

void CatalogueWindow::retranslate() {
    summary_->setText(count_ < 0 ? localized("catalogue_loading")
                                 : localizedFormat("catalogue_summary", qint64(count_)));
}

} // namespace mosaro
