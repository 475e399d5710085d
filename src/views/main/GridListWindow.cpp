#include "views/main/GridListWindow.h"

#include "model/LaunchpadGroup.h"
#include "model/LaunchpadRoot.h"
#include "model/LoadGridAction.h"
#include "model/MosaroAppNode.h"
#include "model/MosaroModel.h"
#include "model/MosaroPageNode.h"
#include "model/MosaroState.h"
#include "model/SaveGridAction.h"
#include "settings/Error.h"
#include "settings/LanguageManager.h"
#include "settings/MosaroLogger.h"
#include "settings/Utils.h"
#include "views/overlays/ToastManager.h"

#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QHeaderView>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QTreeWidget>
#include <QtWidgets/QVBoxLayout>

#include <QKeyEvent>

namespace mosaro {
namespace {

constexpr int kItemIdRole = Qt::UserRole + 1;

void addItems(QTreeWidgetItem* parent, const PagePtr& page);

void addPages(QTreeWidgetItem* parent, const std::vector<PagePtr>& pages) {
    for (std::size_t i = 0; i < pages.size(); ++i) {
        auto* pageItem = new QTreeWidgetItem(parent, {pages[i]->displayTitle(qsizetype(i))});
        addItems(pageItem, pages[i]);
    }
}

void addItems(QTreeWidgetItem* parent, const PagePtr& page) {
    for (const ItemPtr& item : page->items) {
        auto* row = new QTreeWidgetItem(parent, {item->title});
        row->setData(0, kItemIdRole, QVariant::fromValue(item->id));
        if (item->kind() == NodeKind::group) {
            addPages(row, static_cast<const LaunchpadGroup&>(*item).pages);
        } else {
            const auto& app = static_cast<const MosaroAppNode&>(*item);
            row->setToolTip(0, app.bundleId.value_or(QString()));
            if (!app.iconCache.isNull()) {
                row->setIcon(0, QIcon(QPixmap::fromImage(app.iconCache)));
            }
        }
    }
}

} // namespace

GridListWindow::GridListWindow(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("mosaro_grid_list_window"));
    setWindowTitle(QStringLiteral("Mosaro"));

    status_ = new QLabel(this);
    status_->setObjectName(QStringLiteral("grid_status"));
    status_->setTextFormat(Qt::PlainText);
    status_->setWordWrap(true);
    toastLabel_ = new QLabel(this);
    toastLabel_->setObjectName(QStringLiteral("grid_toast"));
    toastLabel_->setTextFormat(Qt::PlainText);
    tree_ = new QTreeWidget(this);
    tree_->setObjectName(QStringLiteral("grid_tree"));
    tree_->setHeaderHidden(true);
    tree_->setIconSize(QSize(32, 32));
    create_ = new QPushButton(this);
    create_->setObjectName(QStringLiteral("create_db_from_scratch"));
    importLaunchpad_ = new QPushButton(this);
    importLaunchpad_->setObjectName(QStringLiteral("import_launchpad_db_short"));
    load_ = new QPushButton(this);
    load_->setObjectName(QStringLiteral("load_from_grid_file"));
    save_ = new QPushButton(this);
    save_->setObjectName(QStringLiteral("save_grid_to_file"));

    auto* buttons = new QHBoxLayout;
    for (QPushButton* b : {create_, importLaunchpad_, load_, save_}) {
        buttons->addWidget(b);
    }
    buttons->addStretch(1);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(status_);
    layout->addLayout(buttons);
    layout->addWidget(tree_, 1);
    layout->addWidget(toastLabel_);

    toasts_ = new ToastManager(this);
    connect(toasts_, &ToastManager::toastsChanged, this, &GridListWindow::showToasts);
    try {
        state_ = new MosaroState(MosaroState::Environment::standard(), this);
        state_->toastManager = toasts_;
        connect(state_, &MosaroState::rootChanged, this, &GridListWindow::rebuild);
        connect(state_, &MosaroState::stateChanged, this, &GridListWindow::retranslate);
        connect(state_, &MosaroState::errorMessageChanged, this, &GridListWindow::retranslate);
        connect(state_, &MosaroState::isReadyChanged, this, &GridListWindow::retranslate);
    } catch (const Error& e) {
        // The database exists but cannot be opened: say so, offer a new one.
        startError_ = e.description();
        qCCritical(MosaroLogger::ui(), "Could not open the layout database: %s", qUtf8Printable(startError_));
    }

    connect(create_, &QPushButton::clicked, this, [this] {
        if (state_) {
            state_->createNewDatabase();
        }
    });
    connect(importLaunchpad_, &QPushButton::clicked, this, [this] {
        if (state_) {
            state_->importLaunchpadDatabase();
        }
    });
    connect(load_, &QPushButton::clicked, this, [this] {
        if (state_) {
            LoadGridAction::run(*state_, toasts_);
            state_->setErrorMessage(std::nullopt);
        }
    });
    connect(save_, &QPushButton::clicked, this, [this] {
        if (state_) {
            SaveGridAction::run(*state_, toasts_);
        }
    });
    connect(tree_, &QTreeWidget::itemActivated, this, [this](QTreeWidgetItem* item) { activate(item); });
    connect(&LanguageManager::shared(), &LanguageManager::currentLanguageChanged, this, [this] {
        retranslate();
        rebuild();
    });
    retranslate();
    rebuild();
}

GridListWindow::~GridListWindow() = default;

bool GridListWindow::activate(QTreeWidgetItem* item) {
    if (!state_ || !item || !item->data(0, kItemIdRole).isValid()) {
        return false;
    }
    ItemPtr node = MosaroModel::findItemInRoot(state_->root(), item->data(0, kItemIdRole).toLongLong());
    if (!node || node->kind() != NodeKind::app) {
        return false;
    }
    return Utils::launchApp(static_cast<MosaroAppNode&>(*node), state_->db().get());
}

void GridListWindow::rebuild() {
    tree_->clear();
    if (!state_) {
        return;
    }
    auto* top = tree_->invisibleRootItem();
    addPages(top, state_->root()->pages);
    tree_->expandAll();
}

void GridListWindow::retranslate() {
    create_->setText(localized("create_db_from_scratch"));
    importLaunchpad_->setText(localized("import_launchpad_db_short"));
    load_->setText(localized("load_from_grid_file"));
    save_->setText(localized("save_grid_to_file"));

    QString status;
    bool ready = false;
    if (!state_ || state_->errorMessage()) {
        status = QStringLiteral("The database is in a corrupted state, please recreate it or load a saved layout.");
    } else {
        switch (state_->state()) {
        case MosaroState::State::onboarding:
        case MosaroState::State::databaseNotFound:
            status = localized("database_not_found") + QStringLiteral("\n") +
                     localized("choose_how_to_setup_app_launcher");
            break;
        case MosaroState::State::ready:
            status = localizedFormat("catalogue_summary", qint64(MosaroModel::allApps(state_->root()).size()));
            ready = true;
            break;
        default:
            status = localized("catalogue_loading");
        }
    }
    status_->setText(status);
    save_->setEnabled(ready);
    for (QPushButton* b : {create_, importLaunchpad_, load_}) {
        b->setEnabled(state_ != nullptr);
    }
}

void GridListWindow::showToasts() {
    QStringList lines;
    for (const Toast& toast : toasts_->toasts()) {
        lines << toast.message;
    }
    toastLabel_->setText(lines.join(QLatin1Char('\n')));
}

} // namespace mosaro
