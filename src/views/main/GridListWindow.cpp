#include "views/main/GridListWindow.h"

#include "model/LaunchpadRoot.h"
#include "model/LoadGridAction.h"
#include "model/MosaroAppNode.h"
#include "model/MosaroModel.h"
#include "model/MosaroState.h"
#include "model/SaveGridAction.h"
#include "platform/NotificationCenter.h"
#include "settings/Error.h"
#include "settings/LanguageManager.h"
#include "settings/MosaroLogger.h"
#include "settings/Utils.h"
#include "shell/SwipeGestureHandler.h"
#include "views/main/BackgroundView.h"
#include "views/main/ContainerView.h"
#include "views/overlays/ToastManager.h"

#include <QKeyEvent>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QVBoxLayout>

namespace mosaro {

GridListWindow::GridListWindow(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("mosaro_grid_list_window"));
    setWindowTitle(QStringLiteral("Mosaro"));

    background_ = new BackgroundView(this);
    status_ = new QLabel(this);
    status_->setObjectName(QStringLiteral("grid_status"));
    status_->setTextFormat(Qt::PlainText);
    status_->setWordWrap(true);
    toastLabel_ = new QLabel(this);
    toastLabel_->setObjectName(QStringLiteral("grid_toast"));
    toastLabel_->setTextFormat(Qt::PlainText);
    search_ = new QLineEdit(this);
    search_->setObjectName(QStringLiteral("grid_search"));
    search_->setClearButtonEnabled(true);
    search_->installEventFilter(this);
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
    buttons->addWidget(search_);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(status_);
    layout->addLayout(buttons);

    toasts_ = new ToastManager(this);
    connect(toasts_, &ToastManager::toastsChanged, this, &GridListWindow::showToasts);
    swipe_ = new SwipeGestureHandler(this);
    try {
        state_ = new MosaroState(MosaroState::Environment::standard(), this);
        state_->toastManager = toasts_;
        connect(state_, &MosaroState::stateChanged, this, &GridListWindow::retranslate);
        connect(state_, &MosaroState::errorMessageChanged, this, &GridListWindow::retranslate);
        connect(state_, &MosaroState::isReadyChanged, this, &GridListWindow::retranslate);
        connect(state_, &MosaroState::rootChanged, this, [this] {
            container_->setContainer(state_->root());
            retranslate();
        });
        connect(state_, &MosaroState::openGroupChanged, this,
                [this] { container_->setIsEnabled(state_->openGroup() == nullptr); });

        ContainerView::Inputs inputs;
        inputs.container = state_->root();
        inputs.appState = state_;
        inputs.onAppTap = [this](const ItemPtr& item) { activate(item->id); };
        inputs.showPageSelector = true;
        inputs.swipeHandler = swipe_;
        inputs.isGroupView = false;
        inputs.isEnabled = state_->openGroup() == nullptr;
        container_ = new ContainerView(std::move(inputs), this);
        layout->addWidget(container_, 1);
        connect(search_, &QLineEdit::textChanged, container_, &ContainerView::setSearchText);
    } catch (const Error& e) {
        // The database exists but cannot be opened: say so, offer a new one.
        startError_ = e.description();
        qCCritical(MosaroLogger::ui(), "Could not open the layout database: %s", qUtf8Printable(startError_));
        layout->addStretch(1);
    }
    layout->addWidget(toastLabel_);
    background_->lower();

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
    connect(&LanguageManager::shared(), &LanguageManager::currentLanguageChanged, this,
            &GridListWindow::retranslate);
    retranslate();
    setFocusProxy(search_);
}

GridListWindow::~GridListWindow() {
    // The container lets go of the swipe handler's callbacks first.
    delete container_;
    container_ = nullptr;
}

bool GridListWindow::activate(qint64 itemId) {
    if (!state_) {
        return false;
    }
    ItemPtr node = MosaroModel::findItemInRoot(state_->root(), itemId);
    if (!node || node->kind() != NodeKind::app) {
        return false;
    }
    return Utils::launchApp(static_cast<MosaroAppNode&>(*node), state_->db().get());
}

bool GridListWindow::handleGridKey(QKeyEvent* event) {
    const char* name = nullptr;
    const bool command = event->modifiers() & Qt::ControlModifier;
    switch (event->key()) {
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
        name = command ? (search_->text().isEmpty() ? "SwipeLeft" : nullptr) : "MoveSelectionLeft";
        break;
    case Qt::Key_Right:
        name = command ? (search_->text().isEmpty() ? "SwipeRight" : nullptr) : "MoveSelectionRight";
        break;
    default:
        return false;
    }
    if (name) {
        NotificationCenter::defaultCenter().post(QString::fromLatin1(name));
    }
    return true;
}

bool GridListWindow::eventFilter(QObject* watched, QEvent* event) {
    if (watched == search_ && event->type() == QEvent::KeyPress) {
        return handleGridKey(static_cast<QKeyEvent*>(event));
    }
    return QWidget::eventFilter(watched, event);
}

void GridListWindow::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    background_->setGeometry(rect());
}

void GridListWindow::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    swipe_->setIsEnabled(true);
    if (!swipe_->monitor) {
        swipe_->monitor = SwipeGestureHandler::installScrollMonitor(*swipe_);
    }
}

void GridListWindow::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    swipe_->stopMonitoring();
}

void GridListWindow::retranslate() {
    create_->setText(localized("create_db_from_scratch"));
    importLaunchpad_->setText(localized("import_launchpad_db_short"));
    load_->setText(localized("load_from_grid_file"));
    save_->setText(localized("save_grid_to_file"));
    search_->setPlaceholderText(localized("search"));

    QString status;
    bool ready = false;
    if (!state_ || state_->errorMessage()) {
        status = QStringLiteral(
            "The database is in a corrupted state, please recreate it or load a saved layout.");
    } else {
        switch (state_->state()) {
        case MosaroState::State::onboarding:
        case MosaroState::State::databaseNotFound:
            status = localized("database_not_found") + QStringLiteral("\n") +
                     localized("choose_how_to_setup_app_launcher");
            break;
        case MosaroState::State::ready:
            status =
                localizedFormat("catalogue_summary", qint64(MosaroModel::allApps(state_->root()).size()));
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
