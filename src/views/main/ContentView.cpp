/*
 * Turns the application state into what the window shows: one of four screens is chosen from the
 * state and swapped in when the choice changes. The grid widgets are built once and then shown or
 * hidden, while the other screens are created on entry and deleted on leaving. Signals from the
 * state, the settings and the pointer tracker lead to small apply methods that recompute
 * visibility from current values, so their order of arrival matters little. User actions come back
 * as callbacks into setters, which store a flag in view_, pass it to the overlay or toolbar and
 * emit viewStateChanged. Geometry and stacking order are kept in one place, and monitors and
 * observers run only between the grid's set-up and its tear-down.
 */
#include "views/main/ContentView.h"

#include "actions/ActionManager.h"
#include "ai/AIConfirmationPanel.h"
#include "ai/AIServiceSettings.h"
#include "model/DatabaseNotFoundView.h"
#include "model/LaunchpadRoot.h"
#include "platform/Dispatch.h"
#include "platform/NotificationCenter.h"
#include "settings/Configuration.h"
#include "settings/Error.h"
#include "settings/LanguageManager.h"
#include "settings/MosaroLogger.h"
#include "shell/MessageNotificationManager.h"
#include "shell/MessageNotificationView.h"
#include "shell/SwipeGestureHandler.h"
#include "shell/WindowDragHandle.h"
#include "views/main/BackgroundView.h"
#include "views/main/ContainerView.h"
#include "views/main/EditModeFocusRing.h"
#include "views/overlays/LoadingStateView.h"
#include "views/overlays/MouseTrackingView.h"
#include "views/overlays/MouseTrackingViewModel.h"
#include "views/overlays/OverlayContainer.h"
#include "views/preferences/OnboardingView.h"
#include "views/toolbar/EditModeButtonView.h"
#include "views/toolbar/SearchField.h"
#include "views/toolbar/SearchToolbarView.h"

#include <QMouseEvent>
#include <QVariantAnimation>
#include <QtWidgets/QApplication>
#include <QtWidgets/QGraphicsOpacityEffect>
#include <QtWidgets/QVBoxLayout>
#include <algorithm>
#include <utility>

namespace mosaro {

// The order of the steps matters. The state comes first because the ring and the grid read it. The
// background, tracker, ring and message view must exist before updateScreen(), since layOut() uses
// them without a null test.
ContentView::ContentView(ToastManager* toastManager, QWidget* parent, KeyEventMonitor* keyMonitor,
                         std::optional<MosaroState::Environment> environment)
    : QWidget(parent), toastManager_(toastManager),
      keyMonitor_(keyMonitor ? *keyMonitor : KeyEventMonitor::shared()) {
    setObjectName(QStringLiteral("mosaro_content_view"));
    swipeHandler_ = new SwipeGestureHandler(this);
    groupSwipeHandler_ = new SwipeGestureHandler(this);
    // If creating the state throws, appState_ stays null. The grid is then not built either, so
    // the toolbar, container and overlay stay null too; that is why many setters below test for
    // them before use.
    try {
        appState_ = new MosaroState(
            environment ? std::move(*environment) : MosaroState::Environment::standard(), this);
        actionManager_ = new ActionManager(appState_, nullptr, this);
        appState_->actionManager = actionManager_;
    } catch (const Error& e) {
        // The database file exists but cannot be opened: the set-up screen offers a way on.
        qCCritical(MosaroLogger::ui(), "Could not open the layout database: %s",
                   qUtf8Printable(e.description()));
    }

    background_ = new BackgroundView(this);
    background_->setAttribute(Qt::WA_TransparentForMouseEvents);
    mouseTracking_ = new MouseTrackingViewModel(this);
    connect(mouseTracking_, &MouseTrackingViewModel::isMouseNearTopChanged, this,
            &ContentView::setIsMouseNearTop);
    trackPointer();
    ring_ = new EditModeFocusRing(isEditModeRingActive(), this);
    // Messages arrive whether the window is shown or not; they wait here.
    messages_ = new MessageNotificationManager(this);
    messageView_ = new MessageNotificationView(messages_, this);
    messageView_->installEventFilter(this);
    NotificationCenter::defaultCenter().addObserver(
        QStringLiteral("ShowMessage"), this, [this](const Notification& n) {
            // The notification carries an untyped value, so its type is checked first; a payload
            // that is not a Message is ignored.
            if (n.object.metaType() == QMetaType::fromType<Message>()) {
                messages_->show(n.object.value<Message>());
            }
        });
    // Queued: the line follows the restores that the same change scheduled.
    connect(qApp, &QGuiApplication::focusWindowChanged, this, &ContentView::logFocusWindow,
            Qt::QueuedConnection);
    if (appState_) {
        // Must run before the connections below, whose slots use container_ and overlay_ without
        // testing them.
        buildGridScreen();
        connect(appState_, &MosaroState::stateChanged, this, [this] {
            updateScreen();
            postPreventHiding();
        });
        connect(appState_, &MosaroState::errorMessageChanged, this, &ContentView::updateScreen);
        connect(appState_, &MosaroState::isReadyChanged, this, &ContentView::updateScreen);
        connect(appState_, &MosaroState::rootChanged, this,
                [this] { container_->setContainer(appState_->root()); });
        connect(appState_, &MosaroState::openGroupChanged, this, &ContentView::applyOpenGroup);
        connect(appState_, &MosaroState::isEditModeChanged, this, &ContentView::applyTopControls);
        // The ring needs both edit mode and no open group, so both signals recompute it.
        connect(appState_, &MosaroState::isEditModeChanged, this, &ContentView::applyEditModeRing);
        connect(appState_, &MosaroState::openGroupChanged, this, &ContentView::applyEditModeRing);
    }
    auto& config = Configuration::shared();
    // The tracking threshold, the drag handle and the grid's insets depend on the window mode. The
    // new tracker is created on top of its siblings, so layOut() has to follow to lower it again.
    connect(&config, &Configuration::windowModeChanged, this, [this] {
        trackPointer();
        layOut();
        applyTopControls();
    });
    connect(&config, &Configuration::autoHideTopControlsChanged, this, &ContentView::applyTopControls);
    updateScreen();
    // The shell starts from what the first screen needs.
    postPreventHiding();
}

// When the view goes away with the grid on screen, updateScreen() gets no chance to stop the
// monitors, so it happens here. The swipe handlers are children made before the containers, and
// leaving the deletion to QObject could destroy them first. The pointers are cleared so that a
// late call into a setter finds null rather than a deleted widget.
ContentView::~ContentView() {
    if (isSetUp_) {
        tearDownOnDisappear();
    }
    // The containers let go of the swipe handlers' callbacks first.
    delete overlay_;
    overlay_ = nullptr;
    delete container_;
    container_ = nullptr;
}

// Runs once, from the constructor, and needs a state. It leaves everything hidden; updateScreen()
// decides when the grid appears. The callbacks capture this and read the members when called, so
// they act on the current selection and flags rather than on those at build time.
void ContentView::buildGridScreen() {
    gridStack_ = new QWidget(this);
    gridStack_->setObjectName(QStringLiteral("grid_stack"));

    SearchToolbarView::Inputs bar;
    bar.database = appState_;
    bar.actionManager = actionManager_;
    bar.toastManager = toastManager_;
    bar.onRemoveSelectedItems = [this] { actionManager_->removeItems(appState_->selectedItemIds()); };
    bar.onRename = [this](const ItemPtr& item) { handleRename(item); };
    bar.onShowLanguageSelection = [this] { setShowLanguageSelection(true); };
    bar.setShowPreferences = [this](bool show) { setShowPreferences(show); };
    bar.showPreferences = [this] { return view_.showPreferences; };
    bar.setShowMissingAppsPopup = [this](bool show) { setShowMissingAppsPopup(show); };
    bar.setShowHamburgerMenu = [this](bool show) { setShowHamburgerMenu(show); };
    bar.setShowRebuildConfirm = [this](bool show) { setShowRebuildConfirm(show); };
    bar.setShowSortDialog = [this](bool show) { setShowSortDialog(show); };
    bar.setShowAICommandPanel = [this](bool show) { setShowAICommandPanel(show); };
    toolbar_ = new SearchToolbarView(std::move(bar), gridStack_);
    toolbar_->setObjectName(QStringLiteral("top_toolbar"));
    search_ = toolbar_->searchField();
    search_->textField()->setObjectName(QStringLiteral("grid_search"));
    toolbarOpacity_ = new QGraphicsOpacityEffect(toolbar_);
    // A disabled effect counts as opacity 1 in fade(), so the toolbar starts fully visible.
    toolbarOpacity_->setEnabled(false);
    toolbar_->setGraphicsEffect(toolbarOpacity_);

    ContainerView::Inputs inputs;
    inputs.container = appState_->root();
    inputs.appState = appState_;
    inputs.onAppTap = [this](const ItemPtr& item) { handleAppTap(item); };
    inputs.onRename = [this](const ItemPtr& item) { handleRename(item); };
    inputs.showPageSelector = true;
    inputs.swipeHandler = swipeHandler_;
    inputs.isGroupView = false;
    // Only the starting value; applyOpenGroup() keeps it in step with the open group afterwards.
    inputs.isEnabled = appState_->openGroup() == nullptr;
    container_ = new ContainerView(std::move(inputs), gridStack_);
    gridOpacity_ = new QGraphicsOpacityEffect(container_);
    gridOpacity_->setEnabled(false);
    container_->setGraphicsEffect(gridOpacity_);

    auto* stack = new QVBoxLayout(gridStack_);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(0);
    stack->addWidget(toolbar_);
    // Stretch 1 gives the pages all the height the toolbar leaves.
    stack->addWidget(container_, 1);

    OverlayContainer::Inputs overlayInputs;
    overlayInputs.database = appState_;
    overlayInputs.groupSwipeHandler = groupSwipeHandler_;
    overlayInputs.closeGroupWithAnimation = [this] { closeGroupWithAnimation(); };
    overlayInputs.launchApp = [this](const ItemPtr& item) { handleAppTap(item); };
    overlayInputs.handleRename = [this](const ItemPtr& item) { handleRename(item); };
    overlayInputs.performRename = [this](const ItemPtr& item, const QString& name) {
        performRename(item, name);
    };
    overlayInputs.handleAddSelectedApps = [this](const std::vector<OsxApp>& apps) {
        handleAddSelectedApps(apps);
    };
    overlay_ = new OverlayContainer(std::move(overlayInputs), this);
    // Lets eventFilter() notice when the overlay is shown or raised and restore the stacking
    // order.
    overlay_->installEventFilter(this);
    overlay_->setOpenGroup(appState_->openGroup());
    // The popups close themselves; their flags follow.
    connect(overlay_, &OverlayContainer::renamePopupClosed, this, [this] { setShowRenamePopup(false); });
    // Going through the setters is harmless although the popup is already closed: the flag is
    // lowered before the overlay is told, so a repeated close signal would find it equal and stop
    // there.
    connect(overlay_, &OverlayContainer::missingAppsPopupClosed, this,
            [this] { setShowMissingAppsPopup(false); });
    connect(overlay_, &OverlayContainer::languageSelectionClosed, this,
            [this] { setShowLanguageSelection(false); });
    connect(overlay_, &OverlayContainer::rebuildConfirmClosed, this,
            [this] { setShowRebuildConfirm(false); });
    connect(overlay_, &OverlayContainer::sortDialogClosed, this, [this] { setShowSortDialog(false); });
    connect(overlay_, &OverlayContainer::preferencesClosed, this, [this] { setShowPreferences(false); });
    // Over everything of the window but the popups.
    editModeButton_ = new EditModeButtonView(appState_, this);
    // The tip shows only over the bare grid.
    editModeButton_->setTipAllowed([this] { return openLayers().empty(); });
    editModeButton_->hide();

    // Typed text and text set through setSearchText() both take this route, so the flag, the pages
    // and the overlay get the same string. The top controls are recomputed because a non-empty
    // text keeps them shown under auto-hide.
    connect(search_, &SearchFieldView::textChanged, this, [this](const QString& text) {
        view_.searchText = text;
        container_->setSearchText(text);
        overlay_->setSearchText(text);
        applyTopControls();
        emit viewStateChanged();
    });
    // Emits only on a real change. When setIsSearchFocused() moved the focus, it has already noted
    // the new value and emits the signal itself, so nothing is sent twice.
    connect(search_, &SearchFieldView::focusedChanged, this, [this](bool focused) {
        if (noteSearchFocused(focused)) {
            emit viewStateChanged();
        }
    });

    gridStack_->hide();
    overlay_->hide();
    // No focus proxy: the keyboard handed to the view (focusInEvent) goes
    // where the top layer says.
}

// The order of the tests is the priority. Onboarding comes before the error test, so an error
// message set during onboarding does not replace that screen. An error in turn wins over
// readiness: a ready state with an error message gives the database set-up, not the grid.
ContentView::Screen ContentView::chooseScreen() const {
    if (!appState_) {
        return Screen::databaseSetup;
    }
    if (appState_->state() == MosaroState::State::onboarding) {
        return Screen::onboarding;
    }
    if (appState_->errorMessage() || appState_->state() == MosaroState::State::databaseNotFound) {
        return Screen::databaseSetup;
    }
    return appState_->isReady() ? Screen::grid : Screen::loading;
}

// Can be called as often as wanted: when the chosen screen is already up it returns early, so a
// burst of state signals does not rebuild anything. hasScreen_ marks the first call, before which
// screen_ says nothing. The database set-up is the exception, as its text can change while the
// screen stays.
void ContentView::updateScreen() {
    const Screen next = chooseScreen();
    if (next == Screen::databaseSetup) {
        // An error shows a fixed text, never the stored message.
        const bool corrupted = !appState_ || appState_->errorMessage().has_value();
        std::optional<QString> text;
        if (corrupted) {
            text = DatabaseNotFoundView::textForError(appState_ ? appState_->errorMessage() : std::nullopt);
        }
        if (hasScreen_ && screen_ == next) {
            // The cast holds because screen_ equal to databaseSetup means that screenWidget_ was
            // made in that case of the switch below.
            static_cast<DatabaseNotFoundView*>(screenWidget_)->setErrorMessage(text);
            return;
        }
    } else if (hasScreen_ && screen_ == next) {
        return;
    }
    const bool wasGrid = hasScreen_ && screen_ == Screen::grid;
    screen_ = next;
    hasScreen_ = true;
    // The grid is hidden rather than deleted, since the signal connections and setters keep using
    // its widgets while another screen is up.
    if (wasGrid) {
        tearDownOnDisappear();
        gridStack_->hide();
        overlay_->hide();
        editModeButton_->hide();
    }
    // For the grid screenWidget_ stays null, and layOut() and the code below take that to mean
    // there is no separate screen to place. Leaving the grid, the pointer is already null and the
    // delete does nothing.
    delete screenWidget_;
    screenWidget_ = nullptr;
    switch (next) {
    case Screen::onboarding:
        screenWidget_ = new OnboardingView(appState_, LanguageManager::shared(), this);
        break;
    case Screen::databaseSetup: {
        auto* setup = new DatabaseNotFoundView(appState_, this);
        if (!appState_ || appState_->errorMessage()) {
            setup->setErrorMessage(
                DatabaseNotFoundView::textForError(appState_ ? appState_->errorMessage() : std::nullopt));
        }
        screenWidget_ = setup;
        break;
    }
    case Screen::loading:
        screenWidget_ = new LoadingStateView(appState_, this);
        break;
    case Screen::grid:
        gridStack_->show();
        editModeButton_->show();
        overlay_->setOpenGroup(appState_->openGroup());
        break;
    }
    if (screenWidget_) {
        // A child created after its parent became visible stays hidden until it is shown
        // explicitly.
        screenWidget_->show();
    }
    layOut();
    // Set-up comes after the layout, and the signal last, so listeners find the new screen in
    // place and its monitors running.
    if (next == Screen::grid) {
        setUpOnAppear();
    }
    emit screenChanged(next);
}

// Gives the layers their geometry and then their order. Each lower() sends a widget to the very
// bottom, so the last one lowered lies deepest: the background, above it the pointer tracker,
// above that the drag handle. Changing the order of these calls changes what covers what.
// stackLayers() then arranges the front.
void ContentView::layOut() {
    const QRect all = rect();
    const bool windowMode = Configuration::shared().windowMode() == WindowMode::window;
    // The drag handle exists only in window mode, so a mode change creates or deletes it here.
    if (windowMode && !dragHandle_) {
        dragHandle_ = new WindowDragHandle(this);
        dragHandle_->show();
    } else if (!windowMode && dragHandle_) {
        delete dragHandle_;
        dragHandle_ = nullptr;
    }
    if (dragHandle_) {
        // It watches the window's mouse by position, whatever lies over it.
        dragHandle_->setGeometry(0, 0, all.width(), WindowDragHandle::stripHeight);
        dragHandle_->lower();
    }
    mouseTracker_->setGeometry(all);
    mouseTracker_->lower();
    background_->setGeometry(all);
    background_->lower();
    ring_->setGeometry(all);
    // The ring goes directly beneath the grid, or beneath the set-up screen when there is no state
    // and therefore no grid.
    if (QWidget* above = gridStack_ ? gridStack_ : screenWidget_) {
        ring_->stackUnder(above);
    }
    if (screenWidget_) {
        screenWidget_->setGeometry(all);
        screenWidget_->raise();
    }
    if (gridStack_) {
        // Window mode leaves 10 at the top and nothing at the bottom, otherwise 50 and 100. A view
        // 1000 high thus gives the grid 990 in window mode and 850 otherwise.
        gridStack_->setGeometry(all.adjusted(0, windowMode ? 10 : 50, 0, windowMode ? 0 : -100));
        // Raises the toolbar only among the children of the grid stack, above the pages.
        toolbar_->raise();
        overlay_->setGeometry(all);
        editModeButton_->raise();
    }
    messageView_->setGeometry(all);
    if (aiPanel_) {
        aiPanel_->setGeometry(all);
    }
    stackLayers();
}

// Puts the front layers in order by raising them one after another. The list runs front to back
// and is walked in reverse, so the frontmost is raised last and ends on top. raise() sends
// ZOrderChange to the watched widgets, which would bring eventFilter() back here; isStacking_
// breaks that loop.
void ContentView::stackLayers() {
    if (isStacking_) {
        return;
    }
    isStacking_ = true;
    // Back to front. The overlays stack their popups and the open group
    // among themselves.
    const std::vector<StackedLayer> layers = stackedLayers();
    for (auto layer = layers.rbegin(); layer != layers.rend(); ++layer) {
        // A layer that does not exist at the moment, such as a closed panel, may be listed with a
        // null widget.
        if (layer->widget) {
            layer->widget->raise();
        }
    }
    isStacking_ = false;
    // The tip is a window of its own, drawn over the whole window: it
    // closes when another layer opens.
    if (editModeButton_ && editModeButton_->showTip()) {
        // Layers marked as hints do not count, so a hint alone leaves the tip open.
        const std::vector<KeyLayer> layers = openLayers();
        if (std::any_of(layers.begin(), layers.end(), [](const KeyLayer& layer) { return !layer.isHint; })) {
            editModeButton_->dismissTip();
        }
    }
}

// Only observes: the event goes on to the base class in every case. Changes made by stackLayers()
// itself are skipped, and so are widgets that are not in the list of stacked layers.
bool ContentView::eventFilter(QObject* watched, QEvent* event) {
    // A layer that raised itself or came up is put back in its place.
    const QEvent::Type type = event->type();
    if ((type == QEvent::ZOrderChange || type == QEvent::Show) && !isStacking_ && watched->isWidgetType()) {
        const std::vector<StackedLayer> layers = stackedLayers();
        if (std::any_of(layers.begin(), layers.end(),
                        [watched](const StackedLayer& layer) { return layer.widget == watched; })) {
            stackLayers();
        }
    }
    return QWidget::eventFilter(watched, event);
}

void ContentView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    layOut();
}

// Larger outside window mode, where the grid starts at 50 from the top instead of 10. The tracker
// receives the value when it is made, so a new value takes effect only through trackPointer().
double ContentView::mouseTrackingThreshold() const {
    return Configuration::shared().windowMode() == WindowMode::window ? 70 : 120;
}

// The first rule that applies decides. An open group hides the controls even in edit mode or with
// a search text. Without auto-hide they are shown otherwise; with it, a search text, the open menu
// or edit mode holds them, and only when none of these applies does the pointer decide.
bool ContentView::shouldShowTopControls() const {
    if (appState_ && appState_->openGroup()) {
        return false;
    }
    if (!Configuration::shared().autoHideTopControls()) {
        return true;
    }
    if (!view_.searchText.isEmpty() || view_.showHamburgerMenu || (appState_ && appState_->isEditMode())) {
        return true;
    }
    return isMouseNearTop_;
}

bool ContentView::isEditModeRingActive() const {
    return appState_ && appState_->isEditMode() && !appState_->openGroup();
}

// Unlike the search toolbar, this one stays available inside an open group.
bool ContentView::shouldShowEditModeToolbar() const {
    return shouldShowTopControls() || (appState_ && appState_->openGroup());
}

void ContentView::setIsMouseNearTop(bool near) {
    if (isMouseNearTop_ != near) {
        isMouseNearTop_ = near;
        applyTopControls();
    }
}

// Moves an effect to the target opacity from wherever it is now, so a change of direction midway
// does not jump: a fade-out stopped at 0.4 by a new target of 1 runs from 0.4 to 1, in the full
// duration. The animation is a reference to the caller's member, which lets this method replace
// it.
void ContentView::fade(QGraphicsOpacityEffect* effect, QVariantAnimation*& animation, double target,
                       double duration) {
    const double current = effect->isEnabled() ? effect->opacity() : 1.0;
    // Callers repeat the same target often, and restarting would stretch the fade. A finished
    // animation is kept, so its end value still tells which target was reached.
    if (animation && animation->endValue().toDouble() == target) {
        return;
    }
    // Two animations alive at once would both write the opacity.
    delete animation;
    animation = nullptr;
    // Nothing to animate, as on the first call with target 1; the effect is only brought in line
    // with the target.
    if (current == target) {
        effect->setEnabled(target < 1);
        effect->setOpacity(target);
        return;
    }
    // A new QGraphicsOpacityEffect holds 0.7, so the value is set before enabling; otherwise the
    // first fade could start with a visible jump.
    effect->setOpacity(current);
    effect->setEnabled(true);
    animation = new QVariantAnimation(this);
    animation->setStartValue(current);
    animation->setEndValue(target);
    // Seconds to milliseconds: 0.25 becomes 250.
    animation->setDuration(int(duration * 1000));
    animation->setEasingCurve(QEasingCurve::InOutQuad);
    connect(animation, &QVariantAnimation::valueChanged, effect,
            [effect](const QVariant& value) { effect->setOpacity(value.toDouble()); });
    connect(animation, &QVariantAnimation::finished, effect, [effect, target] {
        // Fully opaque draws without the effect.
        effect->setEnabled(target < 1);
    });
    animation->start();
}

// Does nothing until the grid is built, which also guarantees a state for the lines below. Whether
// the toolbar lets the mouse through follows the open group alone, not its opacity. The pages let
// it through for the open menu as well, so a click beside the menu does not reach an icon.
void ContentView::applyTopControls() {
    if (!toolbar_) {
        return;
    }
    const bool groupOpen = appState_->openGroup() != nullptr;
    fade(toolbarOpacity_, toolbarAnimation_, shouldShowTopControls() ? 1 : 0, toolbarFadeDuration);
    toolbar_->setAttribute(Qt::WA_TransparentForMouseEvents, groupOpen);
    container_->setAttribute(Qt::WA_TransparentForMouseEvents, groupOpen || view_.showHamburgerMenu);
    editModeButton_->setShouldShowToolbar(shouldShowEditModeToolbar());
}

void ContentView::applyEditModeRing() {
    ring_->setIsActive(isEditModeRingActive());
}

// Needs layOut() afterwards when other widgets already exist, because a new child starts on top of
// its siblings and would lie over the grid.
void ContentView::trackPointer() {
    // The threshold follows the window mode: a new tracker for each.
    delete mouseTracker_;
    mouseTracker_ = new MouseTrackingView(mouseTracking_, mouseTrackingThreshold(), this);
    mouseTracker_->setGeometry(rect());
    mouseTracker_->show();
}

// The grid under an open group is disabled and faded out but stays shown, so closing the group
// only has to fade it back.
void ContentView::applyOpenGroup() {
    const GroupPtr group = appState_->openGroup();
    container_->setIsEnabled(group == nullptr);
    overlay_->setOpenGroup(group);
    fade(gridOpacity_, gridAnimation_, group ? 0 : 1, gridFadeDuration);
    if (group && screen_ == Screen::grid) {
        setIsSearchFocused(false);
        setShowHamburgerMenu(false);
    }
    // Not redundant after closing the menu: setShowHamburgerMenu() returns early if the menu was
    // already closed, and it is not called when a group closes.
    applyTopControls();
}

void ContentView::setSearchText(const QString& text) {
    if (search_ && search_->text() != text) {
        search_->setText(text); // the field reports it back through textChanged
    }
}

// The flag is noted before the field is told, so the field's own focusedChanged finds it equal and
// stays quiet. The signal is emitted here even if the flag did not change.
void ContentView::setIsSearchFocused(bool focused) {
    if (!search_) {
        return;
    }
    noteSearchFocused(focused);
    search_->setFocused(focused);
    emit viewStateChanged();
}

bool ContentView::noteSearchFocused(bool focused) {
    if (view_.isSearchFocused == focused) {
        return false;
    }
    view_.isSearchFocused = focused;
    qCDebug(MosaroLogger::ui(), "Search field focused: %d", int(focused));
    return true;
}

void ContentView::setShowPreferences(bool show) {
    if (view_.showPreferences == show) {
        return;
    }
    view_.showPreferences = show;
    if (overlay_) {
        overlay_->setShowPreferences(show);
    }
    // No page swipes under the preferences.
    swipeHandler_->setIsEnabled(!show);
    groupSwipeHandler_->setIsEnabled(!show);
    emit viewStateChanged();
}

void ContentView::setShowLanguageSelection(bool show) {
    if (view_.showLanguageSelection == show) {
        return;
    }
    view_.showLanguageSelection = show;
    if (overlay_) {
        overlay_->setShowLanguageSelection(show);
    }
    emit viewStateChanged();
}

void ContentView::setShowHamburgerMenu(bool show) {
    if (view_.showHamburgerMenu == show) {
        return;
    }
    view_.showHamburgerMenu = show;
    if (toolbar_) {
        toolbar_->setShowHamburgerMenu(show);
    }
    applyTopControls();
    emit viewStateChanged();
}

void ContentView::setShowRebuildConfirm(bool show) {
    if (view_.showRebuildConfirm == show) {
        return;
    }
    view_.showRebuildConfirm = show;
    if (overlay_) {
        overlay_->setShowRebuildConfirm(show);
    }
    emit viewStateChanged();
}

// Only opening can be refused while an AI change waits; closing goes through. The state is asked
// after the comparison, so a repeated request to open does not ask it again.
void ContentView::setShowSortDialog(bool show) {
    if (view_.showSortDialog == show ||
        (show && (!appState_ || appState_->refusesWhileAIChangeWaits("The sort dialog")))) {
        return;
    }
    view_.showSortDialog = show;
    if (overlay_) {
        overlay_->setShowSortDialog(show);
    }
    emit viewStateChanged();
}

// As with the sort dialog, the state is asked only when the popup would really open.
void ContentView::setShowMissingAppsPopup(bool show) {
    if (show && !view_.showMissingAppsPopup &&
        (!appState_ || appState_->refusesWhileAIChangeWaits("Adding missing applications"))) {
        return;
    }
    if (view_.showMissingAppsPopup == show) {
        return;
    }
    view_.showMissingAppsPopup = show;
    if (overlay_) {
        overlay_->setShowMissingAppsPopup(show);
    }
    emit viewStateChanged();
}

// The panel is made anew for each opening and belongs to this view, not to the overlay, so it
// carries nothing over from the last command. The flag changes before the panel is touched: if the
// panel reports its own closing through setPresented, the second call returns at once.
void ContentView::setShowAICommandPanel(bool show) {
    if (view_.showAICommandPanel == show) {
        return;
    }
    view_.showAICommandPanel = show;
    if (show) {
        AIConfirmationPanel::Inputs inputs;
        inputs.appState = appState_;
        inputs.apiClient = AIAPIClient(AIServiceSettings::serviceBaseURL());
        inputs.setPresented = [this](bool presented) { setShowAICommandPanel(presented); };
        inputs.setPendingConfirmation = [this](bool pending) { setAIPanelIsPendingConfirmation(pending); };
        inputs.toastManager = toastManager_;
        aiPanel_ = new AIConfirmationPanel(std::move(inputs), this);
        aiPanel_->setGeometry(rect());
        aiPanel_->installEventFilter(this);
        aiPanel_->show();
        // Needed besides the event filter, because showing a child of a hidden window sends no
        // Show event.
        stackLayers();
    } else if (aiPanel_) {
        // Closing cancels a running command and rolls back waiting changes.
        AIConfirmationPanel* panel = std::exchange(aiPanel_, nullptr);
        // aiPanel_ is already null here, so a layout or stacking caused by the cancelling no
        // longer reaches the closing panel.
        panel->presentedChanged(false);
        panel->hide();
        // The request to close can come from the panel itself; deleting it at once would destroy
        // an object whose code is still running.
        panel->deleteLater();
    }
    emit viewStateChanged();
}

void ContentView::setAIPanelIsPendingConfirmation(bool pending) {
    if (view_.aiPanelIsPendingConfirmation != pending) {
        view_.aiPanelIsPendingConfirmation = pending;
        emit viewStateChanged();
    }
}

void ContentView::setShowRenamePopup(bool show) {
    if (view_.showRenamePopup == show) {
        return;
    }
    view_.showRenamePopup = show;
    if (!show) {
        // Releases the reference to the item with the popup. Opening does not set the item, so it
        // has to be in place before.
        view_.itemToRename = nullptr;
    }
    if (overlay_) {
        overlay_->setShowRenamePopup(show);
    }
    emit viewStateChanged();
}

// Emits no viewStateChanged, unlike the setters above: it runs for every step of the group
// animation.
void ContentView::setGroupContent(double scale, double opacity) {
    view_.groupContentScale = scale;
    view_.groupContentOpacity = opacity;
    if (overlay_) {
        overlay_->setGroupContentScale(scale);
        overlay_->setGroupContentOpacity(opacity);
    }
}

// One progress value from 0 to 1 drives both properties, so they stay in step. From scale 0.8 to
// 1, an eased progress of 0.5 gives 0.9. The start is the current value, so an animation that
// interrupts another goes on from where that one stood; the old one is deleted first, or both
// would write.
void ContentView::animateGroupContent(double scale, double opacity, double duration, bool easeOut) {
    delete groupAnimation_;
    groupAnimation_ = new QVariantAnimation(this);
    const double startScale = view_.groupContentScale;
    const double startOpacity = view_.groupContentOpacity;
    groupAnimation_->setStartValue(0.0);
    groupAnimation_->setEndValue(1.0);
    groupAnimation_->setDuration(int(duration * 1000));
    groupAnimation_->setEasingCurve(easeOut ? QEasingCurve::OutQuad : QEasingCurve::InQuad);
    connect(groupAnimation_, &QVariantAnimation::valueChanged, this, [=, this](const QVariant& value) {
        const double t = value.toDouble();
        setGroupContent(startScale + (scale - startScale) * t, startOpacity + (opacity - startOpacity) * t);
    });
    groupAnimation_->start();
}

// Runs every time the grid becomes the screen, so its steps must bear repetition.
// tearDownOnDisappear() is its counterpart, and isSetUp_ tells the destructor whether that is
// still due.
void ContentView::setUpOnAppear() {
    setUpKeyMonitor();
    keyMonitor_.setGridView(this);
    keyMonitor_.startMonitoring();
    postPreventHiding();
    if (actionManager_) {
        actionManager_->setToastManager(toastManager_);
    }
    appState_->toastManager = toastManager_;
    // The view may be gone when the delay ends, hence the guard. Focus outside this view is left
    // alone, and so is the search field's if it took the focus in the meantime.
    MainQueue::asyncAfter(0.1, [guard = QPointer<ContentView>(this)] {
        // No widget keeps the focus a screen before left behind.
        if (guard && QApplication::focusWidget() && guard->isAncestorOf(QApplication::focusWidget()) &&
            !guard->view_.isSearchFocused) {
            QApplication::focusWidget()->clearFocus();
        }
    });
    swipeHandler_->setIsEnabled(!view_.showPreferences);
    groupSwipeHandler_->setIsEnabled(!view_.showPreferences);
    for (SwipeGestureHandler* handler : {swipeHandler_, groupSwipeHandler_}) {
        // A monitor still in place is kept, so that one handler does not receive the same scroll
        // events twice.
        if (!handler->monitor) {
            handler->monitor = SwipeGestureHandler::installScrollMonitor(*handler);
        }
    }
    installObservers();
    isSetUp_ = true;
}

// Called when another screen replaces the grid, or by the destructor if the grid was still up.
// Clearing the flag keeps the destructor from doing it a second time.
void ContentView::tearDownOnDisappear() {
    keyMonitor_.stopMonitoring();
    swipeHandler_->stopMonitoring();
    groupSwipeHandler_->stopMonitoring();
    removeObservers();
    isSetUp_ = false;
}

bool ContentView::isDatabaseMissing() const {
    // Without a state the set-up screen stands in for the missing database.
    return !appState_ || appState_->state() == MosaroState::State::databaseNotFound;
}

// Posts the present value even when it did not change, from the constructor, on state changes and
// when the grid appears, so receivers must accept repeats.
void ContentView::postPreventHiding() {
    NotificationCenter::defaultCenter().post(QStringLiteral("ShouldPreventHiding"), isDatabaseMissing());
}

} // namespace mosaro
