#pragma once

// The root view of the launcher window. It owns the window's state, its
// command entry point and the two swipe recognisers; it picks the screen for
// the start-up phase (onboarding, database set-up, loading or the grid) and
// stacks the window's layers: background and its click catcher, the top
// toolbar over the pages of the root grid, and the overlays. While the grid
// screen is shown it drives the keyboard (search typing, selection, Escape
// backing out of whatever is open, Command shortcuts) and listens to the
// notifications of the other parts of the window.

#include "model/MosaroNode.h"
#include "model/MosaroState.h"
#include "platform/NotificationCenter.h"
#include "settings/OsxApp.h"
#include "shell/KeyEventMonitor.h"

#include <QMetaObject>
#include <QPointF>
#include <QPointer>
#include <QtWidgets/QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QGraphicsOpacityEffect;
class QVariantAnimation;

namespace mosaro {

class ActionManager;
class AIConfirmationPanel;
class BackgroundView;
class ContainerView;
class EditModeFocusRing;
class MessageNotificationManager;
class MessageNotificationView;
class MouseTrackingView;
class MouseTrackingViewModel;
class OverlayContainer;
class EditModeButtonView;
class SearchFieldView;
class SearchToolbarView;
class SwipeGestureHandler;
class ToastManager;

class ContentView : public QWidget {
    Q_OBJECT
public:
    enum class Screen { onboarding, databaseSetup, loading, grid };

    // The view's own state. Each overlay brings its flag, its layer and its
    // Escape step along when it is built.
    struct ViewState {
        QString searchText;
        double groupContentScale = 0.8;
        double groupContentOpacity = 0;
        bool showPreferences = false;
        bool showMissingAppsPopup = false;
        bool showRenamePopup = false;
        bool showLanguageSelection = false;
        bool showHamburgerMenu = false;
        bool showRebuildConfirm = false;
        bool showSortDialog = false;
        bool showAICommandPanel = false;
        bool aiPanelIsPendingConfirmation = false;
        ItemPtr itemToRename;
        bool isSearchFocused = false;
    };

    static constexpr double groupOpenDuration = 0.3;
    static constexpr double groupCloseDuration = 0.15;
    static constexpr double toolbarFadeDuration = 0.3;
    static constexpr double gridFadeDuration = 0.1;
    static constexpr double stillClickDistance = 4;
    static constexpr double windowDragGrace = 0.5;
    static constexpr double windowEdgeMargin = 8;

    // toastManager: the window's, owned by the hosting view. keyMonitor: the
    // monitor to drive; nothing takes the shared one. environment: the
    // state's; nothing takes the standard one.
    explicit ContentView(ToastManager* toastManager, QWidget* parent = nullptr,
                         KeyEventMonitor* keyMonitor = nullptr,
                         std::optional<MosaroState::Environment> environment = std::nullopt);
    ~ContentView() override;

    // Nothing when the state could not be made (an unopenable database).
    MosaroState* appState() const { return appState_; }
    ActionManager* actionManager() const { return actionManager_; }
    ToastManager* toastManager() const { return toastManager_; }
    SwipeGestureHandler* swipeHandler() const { return swipeHandler_; }
    SwipeGestureHandler* groupSwipeHandler() const { return groupSwipeHandler_; }
    ContainerView* containerView() const { return container_; }
    OverlayContainer* overlay() const { return overlay_; }
    SearchFieldView* searchField() const { return search_; }
    SearchToolbarView* toolbar() const { return toolbar_; }
    EditModeButtonView* editModeButton() const { return editModeButton_; }
    QWidget* screenWidget() const { return screenWidget_; }
    EditModeFocusRing* editModeRing() const { return ring_; }
    MouseTrackingViewModel* mouseTracking() const { return mouseTracking_; }
    MessageNotificationManager* messageNotificationManager() const { return messages_; }
    MessageNotificationView* messageView() const { return messageView_; }
    // The strip that moves the window; only in window mode.
    QWidget* windowDragHandle() const { return dragHandle_; }
    Screen screen() const { return screen_; }
    bool isGridScreenSetUp() const { return isSetUp_; }
    const ViewState& viewState() const { return view_; }

    // Derived values.
    double mouseTrackingThreshold() const;
    bool shouldShowTopControls() const;
    bool isEditModeRingActive() const;
    bool shouldShowEditModeToolbar() const;
    // Set by the pointer tracking over the window.
    void setIsMouseNearTop(bool near);

    // View state changes; each updates what shows it.
    void setSearchText(const QString& text);
    void setIsSearchFocused(bool focused);
    void setShowPreferences(bool show);
    void setShowMissingAppsPopup(bool show);
    void setShowRenamePopup(bool show);
    void setShowLanguageSelection(bool show);
    void setShowHamburgerMenu(bool show);
    void setShowRebuildConfirm(bool show);
    void setShowSortDialog(bool show);
    // The instruction panel: built at every opening, gone when closed.
    void setShowAICommandPanel(bool show);
    void setAIPanelIsPendingConfirmation(bool pending);
    AIConfirmationPanel* aiPanel() const { return aiPanel_; }
    void setGroupContent(double scale, double opacity);
    // The open group panel's animation, for tests to step.
    QVariantAnimation* groupAnimation() const { return groupAnimation_; }

    // A layer open over the grid.
    struct KeyLayer {
        const char* name = "grid";
        QWidget* layer = nullptr;    // a focus anywhere inside is the layer's
        QWidget* keyView = nullptr;  // takes the keyboard back; none for a menu
        bool answersOwnKeys = false; // false: the grid's key rules go on (the open group)
        // False for a layer the keys pass by: the instruction panel while its
        // change waits, and the first-use tip.
        bool takesKeyboard = true;
        // The first-use tip: it takes only Escape and Return, and only while
        // nothing else is open.
        bool isHint = false;
        std::function<void()> close; // what Escape does to it
    };
    // Every layer open over the grid, front to back: the order they are
    // drawn in, the order in which the keys look for their owner, and the
    // order Escape closes them in.
    std::vector<KeyLayer> openLayers() const;
    // Who has the keyboard: the front-most open layer that takes it, or the
    // grid with its search field when there is none.
    KeyLayer topKeyLayer() const;
    // Every focus hand-back (a popup or menu closing, the window shown
    // again, a timer) asks this: the top layer's key view gets the keyboard
    // when the focus lies outside that layer; the search field only when
    // the grid itself is on top.
    void restoreKeyboard();
    // A key the monitor is about to sort, offered to what is open over the
    // grid first; KeyEventMonitor::onLayerKey's answer.
    std::optional<bool> takeLayerKey(const KeyEventMonitor::KeyEvent& key);

    // Keyboard.
    void setUpKeyMonitor();
    void handleEscapeKey();
    bool handleCommandKey(KeyEventMonitor::CommandKeyCombo combo);
    void navigateToPage(qint64 index);
    bool handleTypedCharacter(const QString& characters);

    // Activation, clicks, notifications and additions.
    void handleAppTap(const ItemPtr& item);
    void closeGroupWithAnimation();
    // The end of a press and release on the uncovered background.
    void handleBackgroundClick(QPointF translation, std::optional<QPointF> pointerInWindow);
    bool shouldHideOnEmptyClick(QPointF translation, std::optional<QPointF> pointerInWindow) const;
    void handleRename(const ItemPtr& item);
    void performRename(const ItemPtr& item, const QString& newName);
    void handleAddSelectedApps(const std::vector<OsxApp>& apps);
    void installObservers();
    void removeObservers();
    static std::size_t installedObserverCount();

    void setUpOnAppear();
    void tearDownOnDisappear();
    void postPreventHiding();

signals:
    void screenChanged(ContentView::Screen screen);
    void viewStateChanged();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    // The window's keyboard handed to the view as a whole (the window shown again).
    void focusInEvent(QFocusEvent* event) override;

private:
    // Puts the keyboard in the layer unless it is there already; true when
    // the layer answers its keys itself.
    bool giveKeysTo(const KeyLayer& top);
    // The layers this view stacks over the grid, front to back, each with
    // what it adds to openLayers() while open. The one list of their order:
    // the keys look for their owner down it, Escape closes in it, and the
    // layers are drawn in its reverse.
    struct StackedLayer {
        QWidget* widget;
        void (ContentView::*addOpen)(std::vector<KeyLayer>& layers) const;
    };
    std::vector<StackedLayer> stackedLayers() const;
    void addInstructionPanel(std::vector<KeyLayer>& layers) const;
    void addMessageCard(std::vector<KeyLayer>& layers) const;
    void addOverlays(std::vector<KeyLayer>& layers) const;
    // Draws the layers in the order of stackedLayers(), whichever raised
    // itself last; the first-use tip closes under any other layer.
    void stackLayers();
    bool eventFilter(QObject* watched, QEvent* event) override;
    Screen chooseScreen() const;
    bool isDatabaseMissing() const;
    void updateScreen();
    void buildGridScreen();
    void layOut();
    void applyTopControls();
    void applyEditModeRing();
    void trackPointer();
    void applyOpenGroup();
    void hideAfterEmptyClick();
    void revealItem(qint64 itemId);
    void scheduleFocusRestore(double delay);
    // Sets the focus state the view keeps; true when it changed (and was logged).
    bool noteSearchFocused(bool focused);
    void logFocusWindow(QWindow* window) const;
    void animateGroupContent(double scale, double opacity, double duration, bool easeOut);
    void fade(QGraphicsOpacityEffect* effect, QVariantAnimation*& animation, double target, double duration);

    QPointer<ToastManager> toastManager_;
    KeyEventMonitor& keyMonitor_;
    MosaroState* appState_ = nullptr;
    ActionManager* actionManager_ = nullptr;
    SwipeGestureHandler* swipeHandler_ = nullptr;
    SwipeGestureHandler* groupSwipeHandler_ = nullptr;
    ViewState view_;
    bool isMouseNearTop_ = false;

    Screen screen_ = Screen::loading;
    bool hasScreen_ = false;
    bool isSetUp_ = false;
    BackgroundView* background_ = nullptr;
    QWidget* dragHandle_ = nullptr; // window mode only
    MouseTrackingViewModel* mouseTracking_ = nullptr;
    MouseTrackingView* mouseTracker_ = nullptr;
    EditModeFocusRing* ring_ = nullptr;
    MessageNotificationManager* messages_ = nullptr;
    MessageNotificationView* messageView_ = nullptr;
    QWidget* screenWidget_ = nullptr; // the onboarding, set-up or loading screen
    QWidget* gridStack_ = nullptr;
    SearchToolbarView* toolbar_ = nullptr;
    SearchFieldView* search_ = nullptr;
    EditModeButtonView* editModeButton_ = nullptr;
    ContainerView* container_ = nullptr;
    OverlayContainer* overlay_ = nullptr;
    AIConfirmationPanel* aiPanel_ = nullptr;
    QGraphicsOpacityEffect* toolbarOpacity_ = nullptr;
    QGraphicsOpacityEffect* gridOpacity_ = nullptr;
    QVariantAnimation* toolbarAnimation_ = nullptr;
    QVariantAnimation* gridAnimation_ = nullptr;
    QVariantAnimation* groupAnimation_ = nullptr;
    std::optional<QPointF> pressPosition_;
    bool isSyncingSearch_ = false;
    bool isStacking_ = false;
    int pendingFocusRestores_ = 0;
};

} // namespace mosaro
