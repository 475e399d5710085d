// The root view's keyboard: what Escape, Return, the arrows, typed characters
// and the Command shortcuts do while the grid screen is shown.

#include "views/main/ContentView.h"

#include "ai/AIConfirmationPanel.h"
#include "uninstall/UninstallFlow.h"

#include "actions/ActionManager.h"
#include "model/LoadGridAction.h"
#include "platform/Dispatch.h"
#include "platform/KeyCodes.h"
#include "settings/Configuration.h"
#include "settings/MosaroLogger.h"
#include "shell/AnalyticsService.h"
#include "shell/MessageNotificationManager.h"
#include "shell/MessageNotificationView.h"
#include "shell/ShellBridge.h"
#include "views/main/CategoryPageSelectorView.h"
#include "views/main/ContainerView.h"
#include "views/overlays/GroupOverlay.h"
#include "views/overlays/OverlayContainer.h"
#include "views/overlays/PopupBaseView.h"
#include "views/overlays/PopupKeyInterceptor.h"
#include "views/toolbar/EditModeButtonView.h"
#include "views/toolbar/SearchField.h"

#include <QFocusEvent>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLineEdit>

#include <algorithm>

namespace mosaro {
namespace {

void post(const char* name, const QVariant& object = {}) {
    NotificationCenter::defaultCenter().post(QString::fromLatin1(name), object);
}

PageSelectorStyle nextPageSelectorStyle(PageSelectorStyle style) {
    switch (style) {
    case PageSelectorStyle::circle:
        return PageSelectorStyle::category;
    case PageSelectorStyle::category:
        return PageSelectorStyle::hidden;
    case PageSelectorStyle::hidden:
        break;
    }
    return PageSelectorStyle::circle;
}

// Where the keyboard goes back to inside a layer: what last had it there,
// while it still shows, else the layer's own catcher, else the layer.
QWidget* keyViewInside(QWidget* layer) {
    QWidget* last = layer->focusWidget();
    if (last && last != layer && layer->isAncestorOf(last) && last->isVisibleTo(layer)) {
        return last;
    }
    if (auto* catcher = layer->findChild<PopupKeyInterceptor*>()) {
        return catcher;
    }
    return layer;
}

ContentView::KeyLayer& addKeyLayer(std::vector<ContentView::KeyLayer>& layers, const char* name,
                                   QWidget* layer, QWidget* keyView, bool answersOwnKeys,
                                   std::function<void()> close) {
    ContentView::KeyLayer& entry = layers.emplace_back();
    entry.name = name;
    entry.layer = layer;
    entry.keyView = keyView;
    entry.answersOwnKeys = answersOwnKeys;
    entry.close = std::move(close);
    return entry;
}

} // namespace

std::vector<ContentView::StackedLayer> ContentView::stackedLayers() const {
    // The instruction panel over the message card over the overlays.
    return {{aiPanel_, &ContentView::addInstructionPanel},
            {messageView_, &ContentView::addMessageCard},
            {overlay_, &ContentView::addOverlays}};
}

void ContentView::addInstructionPanel(std::vector<KeyLayer>& layers) const {
    if (!aiPanel_) {
        return;
    }
    // While its change waits it is no longer modal: the keys pass it by to
    // what lies beneath.
    const QPointer<ContentView> self(const_cast<ContentView*>(this));
    addKeyLayer(layers, "instruction panel", aiPanel_, keyViewInside(aiPanel_), true, [self] {
        if (self) {
            self->setShowAICommandPanel(false);
        }
    }).takesKeyboard = !view_.aiPanelIsPendingConfirmation;
}

void ContentView::addMessageCard(std::vector<KeyLayer>& layers) const {
    if (!messages_ || !messages_->isShowing()) {
        return;
    }
    addKeyLayer(layers, "message card", messageView_, messageView_, true,
                [messages = QPointer<MessageNotificationManager>(messages_)] {
                    if (messages) {
                        messages->dismiss();
                    }
                });
}

void ContentView::addOverlays(std::vector<KeyLayer>& layers) const {
    if (!overlay_) {
        return;
    }
    const QPointer<ContentView> self(const_cast<ContentView*>(this));
    for (const auto& [name, layer] : overlay_->openLayers()) {
        if (layer == static_cast<QWidget*>(overlay_->groupOverlay())) {
            // The grid's rules go on under it: Escape leaves edit mode first.
            addKeyLayer(layers, name, layer, keyViewInside(layer), false, [self] {
                if (self) {
                    self->closeGroupWithAnimation();
                }
            });
        } else {
            addKeyLayer(layers, name, layer, keyViewInside(layer), true, [popup = QPointer<QWidget>(layer)] {
                if (auto* p = qobject_cast<PopupBaseView*>(popup.data())) {
                    p->dismissByEscape();
                }
            });
        }
    }
}

std::vector<ContentView::KeyLayer> ContentView::openLayers() const {
    std::vector<KeyLayer> layers;
    // A menu is a window of its own, over the whole window.
    if (QWidget* menu = QApplication::activePopupWidget()) {
        addKeyLayer(layers, "menu", menu, nullptr, true, [menu = QPointer<QWidget>(menu)] {
            if (menu) {
                menu->close();
            }
        });
    }
    for (const StackedLayer& layer : stackedLayers()) {
        (this->*layer.addOpen)(layers);
    }
    if (container_) {
        for (QLineEdit* editor :
             container_->findChildren<QLineEdit*>(QStringLiteral("mosaro_page_title_editor"))) {
            // Visible in the window: the editor of a selector that was
            // hidden (another selector style) is not open.
            if (editor->isVisible()) {
                addKeyLayer(layers, "title editor", editor, editor, true,
                            [editor = QPointer<QLineEdit>(editor)] {
                                for (QObject* o = editor ? editor->parent() : nullptr; o; o = o->parent()) {
                                    if (auto* selector = qobject_cast<CategoryPageSelectorView*>(o)) {
                                        selector->cancelEditing();
                                        return;
                                    }
                                }
                            });
            }
        }
    }
    if (editModeButton_ && editModeButton_->showTip()) {
        KeyLayer& tip = addKeyLayer(layers, "tip", editModeButton_->tipPopover(), nullptr, false,
                                    [button = QPointer<EditModeButtonView>(editModeButton_)] {
                                        if (button) {
                                            button->dismissTip();
                                        }
                                    });
        tip.takesKeyboard = false;
        tip.isHint = true;
    }
    return layers;
}

ContentView::KeyLayer ContentView::topKeyLayer() const {
    for (KeyLayer& layer : openLayers()) {
        if (layer.takesKeyboard) {
            return std::move(layer);
        }
    }
    return {};
}

bool ContentView::giveKeysTo(const KeyLayer& top) {
    QWidget* focus = QApplication::focusWidget();
    const bool inside = focus && (focus == top.layer || top.layer->isAncestorOf(focus));
    if (top.keyView && !inside) {
        top.keyView->setFocus(Qt::OtherFocusReason);
    }
    // A popup that took the focus for itself leaves the field believing it
    // still has it; the layer has the keys, so Escape closes the layer.
    if (top.keyView && view_.isSearchFocused) {
        setIsSearchFocused(false);
    }
    return top.answersOwnKeys;
}

std::optional<bool> ContentView::takeLayerKey(const KeyEventMonitor::KeyEvent& key) {
    const KeyLayer top = topKeyLayer();
    if (top.layer) {
        // Wherever a timer or a click left the focus, the key is the layer's.
        if (giveKeysTo(top)) {
            return false;
        }
        return std::nullopt;
    }
    // The edit-mode tip is a hint that takes no keyboard: typing goes on to
    // the search, but Escape closes it, like any popover, and Return is its button.
    const std::vector<KeyLayer> layers = openLayers();
    const auto tip =
        std::find_if(layers.begin(), layers.end(), [](const KeyLayer& layer) { return layer.isHint; });
    if (tip != layers.end() && !(key.modifierFlags & KeyCodes::EventFlags::command)) {
        if (key.keyCode == KeyCodes::keyEscape) {
            qCDebug(MosaroLogger::ui(), "Escape closed: tip");
            tip->close();
            return true;
        }
        if (key.keyCode == KeyCodes::keyReturn) {
            tip->close();
            return true;
        }
    }
    return std::nullopt;
}

void ContentView::restoreKeyboard() {
    const KeyLayer top = topKeyLayer();
    if (!top.layer) {
        setIsSearchFocused(true);
    } else {
        giveKeysTo(top);
    }
    qCDebug(MosaroLogger::ui(), "Search focus restore ran, keyboard: %s%s%s, pending: %d",
            top.layer ? top.name : "search field", top.keyView ? " " : "",
            top.keyView ? qUtf8Printable(top.keyView->objectName()) : "", pendingFocusRestores_);
}

void ContentView::focusInEvent(QFocusEvent* event) {
    QWidget::focusInEvent(event);
    if (isSetUp_) {
        restoreKeyboard();
    }
}

void ContentView::setUpKeyMonitor() {
    const QPointer<ContentView> guard(this);
    keyMonitor_.onLayerKey = [guard](const KeyEventMonitor::KeyEvent& key) -> std::optional<bool> {
        return guard ? guard->takeLayerKey(key) : std::nullopt;
    };
    keyMonitor_.onEscapeKey = [guard] {
        // Outside the key event, on the next turn.
        MainQueue::async([guard] {
            if (guard) {
                guard->handleEscapeKey();
            }
        });
    };
    keyMonitor_.onReturnKey = [] { post("LaunchSelectedItem"); };
    keyMonitor_.onArrowKey = [](KeyEventMonitor::ArrowDirection direction) {
        switch (direction) {
        case KeyEventMonitor::ArrowDirection::up:
            post("MoveSelectionUp");
            break;
        case KeyEventMonitor::ArrowDirection::down:
            post("MoveSelectionDown");
            break;
        case KeyEventMonitor::ArrowDirection::left:
            post("MoveSelectionLeft");
            break;
        case KeyEventMonitor::ArrowDirection::right:
            post("MoveSelectionRight");
            break;
        }
    };
    keyMonitor_.onCommandKey = [guard](KeyEventMonitor::CommandKeyCombo combo) {
        return guard && guard->handleCommandKey(combo);
    };
    keyMonitor_.onTypedCharacter = [guard](const QString& characters) {
        return guard && guard->handleTypedCharacter(characters);
    };
}

void ContentView::handleEscapeKey() {
    // The front-most layer that takes the keys and answers them itself
    // closes; under none (or under the open group, which leaves the keys to
    // the grid) the grid's own order holds. The first rule that holds acts.
    const char* closed = "nothing";
    for (const KeyLayer& layer : openLayers()) {
        if (!layer.takesKeyboard && !layer.isHint) {
            continue; // the instruction panel while its change waits
        }
        if (layer.answersOwnKeys || layer.isHint) {
            qCDebug(MosaroLogger::ui(), "Escape closed: %s", layer.name);
            layer.close();
            return;
        }
        break;
    }
    if (view_.isSearchFocused) {
        closed = "search field";
        setSearchText(QString());
        setIsSearchFocused(false);
    } else if (view_.showHamburgerMenu) {
        closed = "command menu";
        setShowHamburgerMenu(false);
    } else if (appState_ && appState_->isEditMode()) {
        closed = "edit mode";
        MainQueue::async([state = QPointer<MosaroState>(appState_)] {
            if (state) {
                state->setIsEditMode(false);
            }
        });
    } else if (appState_ && appState_->openGroup()) {
        closed = "group";
        closeGroupWithAnimation();
    } else if (!isDatabaseMissing()) {
        closed = "window";
        ShellBridge::shared()->hideWindow(QStringLiteral("escape"), true);
    }
    qCDebug(MosaroLogger::ui(), "Escape closed: %s", closed);
}

bool ContentView::handleCommandKey(KeyEventMonitor::CommandKeyCombo combo) {
    using Kind = KeyEventMonitor::CommandKeyCombo::Kind;
    if (!appState_) {
        return false;
    }
    switch (combo.kind) {
    case Kind::number:
        navigateToPage(combo.number - 1);
        return true;
    case Kind::e:
        appState_->setIsEditMode(!appState_->isEditMode());
        return true;
    case Kind::g:
        actionManager_->groupSelectedItems();
        return true;
    case Kind::r:
        appState_->reopenDatabase();
        return true;
    case Kind::o:
        if (MosaroState* state = actionManager_->appState()) {
            // Sent before the panel opens, so also when it is cancelled.
            AnalyticsService::shared().captureEvent(QStringLiteral("mosaromac_grid_loaded"));
            LoadGridAction::run(*state, actionManager_->toastManager());
        }
        return true;
    case Kind::s:
        actionManager_->saveGridToFile();
        return true;
    case Kind::backspace:
        if (!appState_->selectedItemIds().isEmpty()) {
            actionManager_->removeItems(appState_->selectedItemIds());
        }
        return true;
    case Kind::plus:
        setShowMissingAppsPopup(true);
        return true;
    case Kind::leftArrow:
        if (view_.searchText.isEmpty()) {
            post("SwipeLeft");
        }
        return true;
    case Kind::rightArrow:
        if (view_.searchText.isEmpty()) {
            post("SwipeRight");
        }
        return true;
    case Kind::shiftA: {
        auto& config = Configuration::shared();
        config.setPageSelectorStyle(nextPageSelectorStyle(config.pageSelectorStyle()));
        return true;
    }
    case Kind::unknown:
        break;
    }
    return false;
}

void ContentView::navigateToPage(qint64 index) {
    if (!view_.searchText.isEmpty()) {
        return;
    }
    const bool isGroupView = appState_ && appState_->openGroup();
    post("NavigateToPage",
         QVariantMap{{QStringLiteral("targetIndex"), index}, {QStringLiteral("isGroupView"), isGroupView}});
}

bool ContentView::handleTypedCharacter(const QString& characters) {
    if ((appState_ && appState_->openGroup()) || view_.isSearchFocused) {
        return false;
    }
    // The text grows; the focus stays where it is.
    setSearchText(view_.searchText + characters);
    return true;
}

} // namespace mosaro
