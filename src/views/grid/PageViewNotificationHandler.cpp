/*
 * Connects notifications to a page's coordinator: startObserving() registers a closure for each
 * name, and the tokens kept in observers_ let removeObservers() or the destructor take them out
 * again. The closures hold a bare pointer to the coordinator, so it must stay alive for as long as
 * they are registered.
 */
#include "views/grid/PageViewNotificationHandler.h"

#include "model/MosaroItemNode.h"
#include "model/MosaroState.h"
#include "platform/Dispatch.h"
#include "views/grid/PageViewCoordinatorInterface.h"
#include "views/grid/PageViewKeyboardHandler.h"

#include <QPointer>

namespace mosaro {

PageViewNotificationHandler::~PageViewNotificationHandler() {
    for (NotificationCenter::Token token : observers_) {
        NotificationCenter::defaultCenter().removeObserver(token);
    }
}

void PageViewNotificationHandler::removeObservers() {
    for (NotificationCenter::Token token : observers_) {
        NotificationCenter::defaultCenter().removeObserver(token);
    }
    observers_.clear();
}

void PageViewNotificationHandler::observe(const char* name, NotificationCenter::Observer observer) {
    observers_.push_back(NotificationCenter::defaultCenter().addObserver(QString::fromLatin1(name), nullptr,
                                                                         std::move(observer)));
}

void PageViewNotificationHandler::startObserving() {
    // Starting again replaces the observers; without this a second call would register them twice
    // and one key press would move the selection by two.
    removeObservers();
    PageViewCoordinatorInterface* c = &coordinator_;

    observe("ItemSizingChanged", [c](const Notification&) {
        c->invalidateLayout();
        c->reloadData();
    });
    observe("ConfigurationChanged", [c](const Notification&) { c->invalidateLayout(); });
    observe("AppIconsRefreshed", [c](const Notification& n) {
        QObject* sender = n.object.value<QObject*>();
        // A notification counts when it carries this page's own state object; one without a
        // sender, or from another state, reloads nothing.
        if (sender && sender == static_cast<QObject*>(c->appState())) {
            c->reloadData();
        }
    });
    observe("ClearAllHighlighting", [c](const Notification&) {
        if (c->hasCollectionView()) {
            c->clearDropHighlight();
        }
    });
    // Wraps one of the move methods in an observer. The page is tested when the notification
    // arrives, not at registration, so enabling or disabling it later takes effect at once.
    auto keyboard = [c](void (PageViewKeyboardHandler::*move)()) {
        return [c, move](const Notification&) {
            if (c->isEnabled()) {
                (c->keyboardHandler().*move)();
            }
        };
    };
    observe("MoveSelectionUp", keyboard(&PageViewKeyboardHandler::moveUp));
    observe("MoveSelectionDown", keyboard(&PageViewKeyboardHandler::moveDown));
    observe("MoveSelectionLeft", keyboard(&PageViewKeyboardHandler::moveLeft));
    observe("MoveSelectionRight", keyboard(&PageViewKeyboardHandler::moveRight));
    observe("LaunchSelectedItem", [c](const Notification&) {
        const auto selected = c->selectedItemId();
        if (!c->isEnabled() || !selected) {
            return;
        }
        for (const ItemPtr& item : c->apps()) {
            if (item->id == *selected) {
                const ItemPtr target = item; // the list may change under the tap
                c->tapItem(target);
                return;
            }
        }
    });
    observe("ClearSelection", [c](const Notification&) {
        // Unlike the moves, this applies to a disabled page too.
        c->setSelectedItemId(std::nullopt);
        c->reloadData();
    });
    observe("EditModeChanged", [c](const Notification&) {
        if (!c->hasCollectionView()) {
            return;
        }
        MosaroState* state = c->appState();
        if (state && !state->isEditMode()) {
            c->deselectAllItems();
            QPointer<MosaroState> weak(state);
            // The view's selection is cleared at once, the state's ids in a later pass of the main
            // queue; the state may be gone by then, hence the weak pointer.
            MainQueue::async([weak] {
                if (weak) {
                    weak->setSelectedItemIds({});
                }
            });
        }
        c->reloadData();
    });
}

} // namespace mosaro
