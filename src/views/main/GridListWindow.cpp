/*
 * Builds the launcher window around one application state, which is missing when the database
 * cannot be opened, so the code outside the constructor tests for it. Taps, keys and buttons act
 * on that state, and its signals come back to the grid, the overlay and retranslate(), which works
 * out the status line, the setup view and the loading view. Search text bypasses the state and
 * goes from the field straight to the grid and the overlay. The search field's keys pass through
 * an event filter before the field sees them.
 */
#include "views/main/GridListWindow.h"

#include "actions/ActionManager.h"
#include "model/DatabaseNotFoundView.h"
#include "model/LaunchpadGroup.h"
#include "model/LaunchpadRoot.h"
#include "model/LoadGridAction.h"
#include "model/MosaroAppNode.h"
#include "model/MosaroModel.h"
#include "model/MosaroState.h"
#include "model/SaveGridAction.h"
#include "platform/Dispatch.h"
#include "platform/NotificationCenter.h"
#include "settings/Error.h"
#include "settings/LanguageManager.h"
#include "settings/MosaroLogger.h"
#include "settings/Utils.h"
#include "shell/SwipeGestureHandler.h"
#include "views/main/BackgroundView.h"
#include "views/main/ContainerView.h"
#include "views/overlays/LoadingStateView.h"
#include "views/overlays/OverlayContainer.h"
#include "views/overlays/ToastManager.h"
#include "views/overlays/ToastView.h"
#include "views/toolbar/SearchField.h"

#include <QKeyEvent>
#include <QPointer>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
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
    search_ = new SearchFieldView(this);
    search_->textField()->setObjectName(QStringLiteral("grid_search"));
    // Lets eventFilter() take Escape and the page-turning arrows while the field has the focus,
    // which setFocusProxy() below gives it by default.
    search_->textField()->installEventFilter(this);
    load_ = new QPushButton(this);
    load_->setObjectName(QStringLiteral("load_from_grid_file"));
    save_ = new QPushButton(this);
    save_->setObjectName(QStringLiteral("save_grid_to_file"));

    auto* buttons = new QHBoxLayout;
    for (QPushButton* b : {load_, save_}) {
        buttons->addWidget(b);
    }
    buttons->addStretch(1);
    buttons->addWidget(search_);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(status_);
    layout->addLayout(buttons);

    toasts_ = new ToastManager(this);
    toastView_ = new ToastContainerView(toasts_, this);
    swipe_ = new SwipeGestureHandler(this);
    // If making the state throws, state_, container_ and overlay_ keep their null values and the
    // window is finished without them.
    try {
        state_ = new MosaroState(MosaroState::Environment::standard(), this);
        state_->toastManager = toasts_;
        // The grid commands of this window: drops and menus reach them through the state.
        state_->actionManager = new ActionManager(state_, toasts_, this);
        // The handlers connected from here on use container_, overlay_ and setup_, which are made
        // further down. They read the members when a signal arrives, so nothing in between may set
        // these signals off.
        connect(state_, &MosaroState::stateChanged, this, &GridListWindow::retranslate);
        connect(state_, &MosaroState::errorMessageChanged, this, &GridListWindow::retranslate);
        connect(state_, &MosaroState::isReadyChanged, this, &GridListWindow::retranslate);
        connect(state_, &MosaroState::rootChanged, this, [this] {
            container_->setContainer(state_->root());
            retranslate();
        });
        connect(state_, &MosaroState::openGroupChanged, this, [this] {
            // The grid is switched off while a group lies open over it, and on again once
            // openGroup() is null.
            container_->setIsEnabled(state_->openGroup() == nullptr);
            overlay_->setOpenGroup(state_->openGroup());
        });

        ContainerView::Inputs inputs;
        inputs.container = state_->root();
        inputs.appState = state_;
        // One handler serves the grid and the overlay. A group is only stored in the state, whose
        // openGroupChanged then updates both views; any other item goes by id to activate(), which
        // refuses what is not an application.
        auto tap = [this](const ItemPtr& item) {
            if (item->kind() == NodeKind::group) {
                state_->setOpenGroup(std::static_pointer_cast<LaunchpadGroup>(item));
            } else {
                activate(item->id);
            }
        };
        inputs.onAppTap = tap;
        inputs.showPageSelector = true;
        inputs.swipeHandler = swipe_;
        inputs.isGroupView = false;
        inputs.isEnabled = state_->openGroup() == nullptr;
        container_ = new ContainerView(std::move(inputs), this);
        layout->addWidget(container_, 1);
        OverlayContainer::Inputs overlayInputs;
        overlayInputs.database = state_;
        overlayInputs.groupSwipeHandler = swipe_;
        overlayInputs.closeGroupWithAnimation = [this] { closeGroupWithAnimation(); };
        overlayInputs.launchApp = tap;
        overlay_ = new OverlayContainer(std::move(overlayInputs), this);
        // The signal reports later changes only, so a group that is already open has to be handed
        // over here.
        overlay_->setOpenGroup(state_->openGroup());
        connect(search_, &SearchFieldView::textChanged, overlay_, &OverlayContainer::setSearchText);
        connect(search_, &SearchFieldView::textChanged, container_, &ContainerView::setSearchText);
    } catch (const Error& e) {
        // The database exists but cannot be opened: say so, offer a new one.
        startError_ = e.description();
        qCCritical(MosaroLogger::ui(), "Could not open the layout database: %s", qUtf8Printable(startError_));
        layout->addStretch(1);
    }
    background_->lower();
    // Over everything while there is no usable database.
    setup_ = new DatabaseNotFoundView(state_, this);
    setup_->hide();

    connect(load_, &QPushButton::clicked, this, [this] {
        if (state_) {
            LoadGridAction::run(*state_, toasts_);
            // A stored error message keeps the setup view up in retranslate(), so it is cleared
            // after a load attempt.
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
    // The first pass fills in the texts and chooses the views. It needs setup_ and toastView_, so
    // it cannot run earlier.
    retranslate();
    setFocusProxy(search_);
}

// Left to the base destructor, the swipe handler, a child made earlier, could be deleted before
// the container.
GridListWindow::~GridListWindow() {
    // The container lets go of the swipe handler's callbacks first.
    delete container_;
    container_ = nullptr;
}

bool GridListWindow::activate(qint64 itemId) {
    if (!state_) {
        return false;
    }
    // Looked up anew in the current root, so an id that is no longer there ends in false.
    ItemPtr node = MosaroModel::findItemInRoot(state_->root(), itemId);
    // This check on the kind is what makes the static_cast below valid.
    if (!node || node->kind() != NodeKind::app) {
        return false;
    }
    return Utils::launchApp(static_cast<MosaroAppNode&>(*node), state_->db().get());
}

void GridListWindow::closeGroupWithAnimation() {
    if (!state_ || !state_->openGroup()) {
        return;
    }
    // The queued calls hold this guarded pointer instead of the window. It turns null when the
    // state is deleted, so closing the window within the 0.15 s leaves them nothing to do.
    QPointer<MosaroState> state = state_;
    MainQueue::async([state] {
        if (state) {
            state->setSelectedItemIds({});
        }
    });
    MainQueue::asyncAfter(0.15, [state] {
        if (state) {
            state->closeOpenGroup();
        }
    });
}

void GridListWindow::keyPressEvent(QKeyEvent* event) {
    // Qt hands a key on to the parent when the focused child ignores it, so Escape can close the
    // group from other parts of the window too.
    if (event->key() == Qt::Key_Escape && state_ && state_->openGroup()) {
        closeGroupWithAnimation();
        return;
    }
    QWidget::keyPressEvent(event);
}

// True uses the key up before the search field gets it; false lets the field handle it.
bool GridListWindow::handleGridKey(QKeyEvent* event) {
    // Escape with an empty field closes the open group.
    if (event->key() == Qt::Key_Escape && search_->text().isEmpty() && state_ && state_->openGroup()) {
        closeGroupWithAnimation();
        return true;
    }
    // Return and the plain arrows are the search field's own.
    if (!(event->modifiers() & Qt::ControlModifier)) {
        return false;
    }
    const char* name = nullptr;
    // Qt reports Command as ControlModifier on macOS. With text in the field the name stays null:
    // the arrow is still used up, but no page turns.
    switch (event->key()) {
    case Qt::Key_Left:
        name = search_->text().isEmpty() ? "SwipeLeft" : nullptr;
        break;
    case Qt::Key_Right:
        name = search_->text().isEmpty() ? "SwipeRight" : nullptr;
        break;
    default:
        return false;
    }
    if (name) {
        // The window does not turn the page itself. Listeners are found by the name alone, so they
        // must use exactly the same string.
        NotificationCenter::defaultCenter().post(QString::fromLatin1(name));
    }
    return true;
}

bool GridListWindow::eventFilter(QObject* watched, QEvent* event) {
    if (watched == search_->textField() && event->type() == QEvent::KeyPress) {
        return handleGridKey(static_cast<QKeyEvent*>(event));
    }
    return QWidget::eventFilter(watched, event);
}

void GridListWindow::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // These views are not in the layout and have to be stretched over the window by hand. overlay_
    // is null without a state, and loading_ is null outside the loading phases.
    background_->setGeometry(rect());
    if (overlay_) {
        overlay_->setGeometry(rect());
    }
    setup_->setGeometry(rect());
    if (loading_) {
        loading_->setGeometry(rect());
    }
}

void GridListWindow::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    swipe_->setIsEnabled(true);
    // Installed only when none is held, so that showing the window again does not add a second
    // monitor.
    if (!swipe_->monitor) {
        swipe_->monitor = SwipeGestureHandler::installScrollMonitor(*swipe_);
    }
}

void GridListWindow::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    swipe_->stopMonitoring();
}

// Runs on changes of phase, error, root and language. It works everything out again from the
// current state, so it does not matter which change called it.
void GridListWindow::retranslate() {
    load_->setText(localized("load_from_grid_file"));
    save_->setText(localized("save_grid_to_file"));

    QString status;
    bool ready = false;
    bool setup = false;
    // Tested before the phase, so an error covers even a ready grid. The null check must come
    // first, because errorMessage() is read through state_.
    if (!state_ || state_->errorMessage()) {
        setup = true;
        setup_->setErrorMessage(QString::fromLatin1(DatabaseNotFoundView::corruptedDatabaseText));
    } else {
        switch (state_->state()) {
        case MosaroState::State::onboarding:
        case MosaroState::State::databaseNotFound:
            setup = true;
            // Removes the corrupted-database text that an earlier pass may have set.
            setup_->setErrorMessage(std::nullopt);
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
    // Saving needs a ready grid, while loading needs only a state to load into.
    save_->setEnabled(ready);
    load_->setEnabled(state_ != nullptr);
    setup_->setGeometry(rect());
    setup_->setVisible(setup);
    if (setup) {
        setup_->raise();
    }
    // Comes last because it raises the loading view, and the toasts above that; a setup view
    // raised afterwards would cover them.
    showLoading();
}

void GridListWindow::showLoading() {
    // Built anew for every phase; gone once the phase moves on.
    delete loading_;
    loading_ = nullptr;
    // Without a state the phase counts as initing, which shows no loading view. In a loading phase
    // each retranslate() replaces the view, even if only the language has changed.
    const auto phase = state_ ? state_->state() : MosaroState::State::initing;
    if (phase == MosaroState::State::creatingDatabase || phase == MosaroState::State::loadingApps) {
        loading_ = new LoadingStateView(state_, this);
        loading_->setGeometry(rect());
        loading_->show();
        loading_->raise();
        toastView_->raise();
    }
}

} // namespace mosaro
