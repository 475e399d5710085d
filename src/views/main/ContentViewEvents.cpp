// The root view's reactions: activating an item, opening and closing the
// group panel, clicks on empty space, the notifications of the window's other
// parts, renaming and adding applications.

#include "views/main/ContentView.h"

#include "actions/ActionManager.h"
#include "actions/ReorderItemsAction.h"
#include "model/LaunchpadDB.h"
#include "model/LaunchpadGroup.h"
#include "model/LaunchpadRoot.h"
#include "model/MosaroAppNode.h"
#include "model/MosaroModel.h"
#include "model/MosaroPageNode.h"
#include "platform/Dispatch.h"
#include "settings/Configuration.h"
#include "settings/MosaroLogger.h"
#include "settings/Utils.h"
#include "shell/ShellBridge.h"
#include "shell/WindowDragEndTime.h"
#include "views/main/ContainerView.h"
#include "views/overlays/OverlayContainer.h"
#include "views/toolbar/SearchField.h"

#include <QDateTime>
#include <QMouseEvent>
#include <QUuid>
#include <QVariantAnimation>
#include <QWindow>
#include <QtGui/QGuiApplication>
#include <QtWidgets/QApplication>

#include <cmath>
#include <cstring>

namespace mosaro {
namespace {

// Every root view's observers; one set exists at a time.
std::vector<NotificationCenter::Token>& notificationObservers() {
    // Shared by all instances, so a second root view that installs its observers first clears
    // those of the one before it.
    static std::vector<NotificationCenter::Token> tokens;
    return tokens;
}

// Kept apart from the tokens because this one is a Qt signal connection, not a registration with
// the notification center. It starts out empty, and disconnecting an empty connection does
// nothing, so removeObservers can run before anything was installed.
QMetaObject::Connection& focusWindowObserver() {
    static QMetaObject::Connection connection;
    return connection;
}

// Wall-clock seconds since the epoch, with milliseconds as the fraction: 1500 ms gives 1.5.
double now() {
    return double(QDateTime::currentMSecsSinceEpoch()) / 1000.0;
}

// Where an item lies: directly on a root page, or on a page of a group there.
std::optional<MosaroModel::ItemLocation> locate(const RootPtr& root, qint64 itemId) {
    if (!root) {
        return std::nullopt;
    }
    // Groups are searched as the walk reaches them, and the first match ends it. An item on the
    // second page of a group that lies on the first root page gives page 0, that group's id and
    // inner page 1; the group itself gives page 0 and no group.
    for (std::size_t p = 0; p < root->pages.size(); ++p) {
        for (const ItemPtr& item : root->pages[p]->items) {
            if (item->id == itemId) {
                return MosaroModel::ItemLocation{qsizetype(p), std::nullopt, std::nullopt};
            }
            if (item->kind() != NodeKind::group) {
                continue;
            }
            const auto& group = static_cast<const LaunchpadGroup&>(*item);
            for (std::size_t g = 0; g < group.pages.size(); ++g) {
                for (const ItemPtr& inner : group.pages[g]->items) {
                    if (inner->id == itemId) {
                        return MosaroModel::ItemLocation{qsizetype(p), group.id, qsizetype(g)};
                    }
                }
            }
        }
    }
    return std::nullopt;
}

} // namespace

// An app is launched, a group is opened in the overlay, and any other kind of node is ignored.
void ContentView::handleAppTap(const ItemPtr& item) {
    if (!item || !appState_) {
        return;
    }
    if (item->kind() == NodeKind::app) {
        // The search text goes only when the launch reports success, so after a failed one the
        // results are still there to try again.
        if (Utils::launchApp(static_cast<MosaroAppNode&>(*item), appState_->db().get())) {
            setSearchText(QString());
        }
        return;
    }
    qCDebug(MosaroLogger::ui(), "Opening group in overlay");
    if (item->kind() != NodeKind::group) {
        return;
    }
    auto group = std::static_pointer_cast<LaunchpadGroup>(item);
    // A reveal request left from an earlier revealItem is dropped before the group opens, so it
    // does not apply to this opening.
    appState_->setRevealRequest(std::nullopt);
    appState_->setOpenGroup(group);
    // The opening is counted twice over, in the database and on the node in memory, so the two
    // agree without a reload. Without a database neither is touched.
    if (const auto db = appState_->db()) {
        db->recordOpen(group->uuid);
        group->openCount += 1;
        group->lastOpenedAt = now();
    }
    // The selection is cleared on a later turn of the main queue. The state is held by a weak
    // pointer because it may be gone by then.
    MainQueue::async([state = QPointer<MosaroState>(appState_)] {
        if (state) {
            state->setSelectedItemIds({});
        }
    });
    // 1 and 1 are the values of a fully open group; closeGroupWithAnimation runs to 0.8 and 0.
    animateGroupContent(1, 1, groupOpenDuration, true);
}

// Closing takes two stages: the content animates away first, and the state lets go of the group
// only after groupCloseDuration. Until then openGroup() still returns the group, which callers
// that test it must expect.
void ContentView::closeGroupWithAnimation() {
    if (!appState_) {
        return;
    }
    appState_->setRevealRequest(std::nullopt);
    animateGroupContent(0.8, 0, groupCloseDuration, false);
    const QPointer<ContentView> guard(this);
    MainQueue::async([guard] {
        if (guard && guard->appState_) {
            guard->appState_->setSelectedItemIds({});
        }
    });
    // The delay matches the length of the animation. View and state are both checked again, since
    // either may have gone while it ran.
    MainQueue::asyncAfter(groupCloseDuration, [guard] {
        if (!guard || !guard->appState_) {
            return;
        }
        guard->appState_->closeOpenGroup();
        guard->setGroupContent(0.8, 0);
        qCDebug(MosaroLogger::ui(), "Group overlay closed");
    });
}

// Tells a deliberate click on empty space from the end of a window drag, a pointer that moved
// while pressed, and a click at the window's border. It only decides; handleBackgroundClick acts
// on the answer.
bool ContentView::shouldHideOnEmptyClick(QPointF translation, std::optional<QPointF> pointerInWindow) const {
    if (windowDragEndedWithin(windowDragGrace)) {
        return false;
    }
    // The straight-line distance counts, not each axis: a move of 3 by 4 is 5.
    if (std::hypot(translation.x(), translation.y()) >= stillClickDistance) {
        return false;
    }
    // The border matters only in window mode and when the position is known. The comparisons are
    // inclusive: in a window 800 wide, x equal to windowEdgeMargin or to 800 - windowEdgeMargin
    // still belongs to the border and does not hide.
    if (Configuration::shared().windowMode() == WindowMode::window && pointerInWindow && window()) {
        const QPointF p = *pointerInWindow;
        const double width = window()->width();
        const double height = window()->height();
        if (p.x() <= windowEdgeMargin || p.x() >= width - windowEdgeMargin || p.y() <= windowEdgeMargin ||
            p.y() >= height - windowEdgeMargin) {
            return false;
        }
    }
    return true;
}

// The order of the tests is the rule: edit mode swallows the click, an open group is closed before
// the window may hide, and with the database missing the window stays. One click does one thing,
// so leaving from inside a group takes two.
void ContentView::handleBackgroundClick(QPointF translation, std::optional<QPointF> pointerInWindow) {
    if (appState_ && appState_->isEditMode()) {
        return;
    }
    if (!shouldHideOnEmptyClick(translation, pointerInWindow)) {
        return;
    }
    if (appState_ && appState_->openGroup()) {
        closeGroupWithAnimation();
        return;
    }
    if (isDatabaseMissing()) {
        return;
    }
    ShellBridge::shared()->hideWindow(QStringLiteral("click_outside"), true);
}

// The path for clicks reported through the HideAppFromEmptyClick notification. It carries no
// position, so the drag, distance and border tests of handleBackgroundClick do not apply here, and
// the open command menu has to be checked as well.
void ContentView::hideAfterEmptyClick() {
    if ((appState_ && appState_->isEditMode()) || view_.showHamburgerMenu) {
        return;
    }
    if (appState_ && appState_->openGroup()) {
        closeGroupWithAnimation();
        return;
    }
    if (isDatabaseMissing()) {
        qCDebug(MosaroLogger::general(), "HideAppFromEmptyClick: shouldPreventHiding returned true");
        return;
    }
    // Hiding waits for a later turn of the main queue, so it does not run inside the
    // notification's handler.
    MainQueue::async([] { ShellBridge::shared()->hideWindow(QStringLiteral("click_outside"), true); });
}

void ContentView::mousePressEvent(QMouseEvent* event) {
    // Presses nothing above took: the background click catcher.
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    // Global coordinates, because local ones would hardly change if the window itself moved along
    // with the pointer, and a drag would then look like a still click.
    pressPosition_ = event->globalPosition();
    event->accept();
}

void ContentView::mouseReleaseEvent(QMouseEvent* event) {
    // A release without a press recorded here belongs to something else and goes to the base
    // class.
    if (event->button() != Qt::LeftButton || !pressPosition_) {
        QWidget::mouseReleaseEvent(event);
        return;
    }
    const QPointF translation = event->globalPosition() - *pressPosition_;
    // Cleared before anything acts, so one press leads to at most one click.
    pressPosition_.reset();
    event->accept();
    if (view_.showHamburgerMenu) {
        // While the command menu is open, a click outside only closes it.
        setShowHamburgerMenu(false);
        return;
    }
    std::optional<QPointF> inWindow;
    if (window()) {
        inWindow = window()->mapFromGlobal(event->globalPosition());
    }
    handleBackgroundClick(translation, inWindow);
}

// Brings the grid to where an item lies: search and selection are cleared, the item's group is
// opened if it is in one, and the request for the item is left in the state.
void ContentView::revealItem(qint64 itemId) {
    if (!appState_) {
        return;
    }
    // Looked up before anything changes, so an unknown id leaves search, selection and open group
    // as they were.
    const auto location = locate(appState_->root(), itemId);
    if (!location) {
        return;
    }
    setSearchText(QString());
    setIsSearchFocused(false);
    appState_->setSelectedItemIds({});
    // Stays null for an item directly on a root page; the null is then handed to setOpenGroup, and
    // the content below gets its closed values.
    GroupPtr group;
    if (location->groupId) {
        ItemPtr node = MosaroModel::findItemInRoot(appState_->root(), *location->groupId);
        if (node && node->kind() == NodeKind::group) {
            group = std::static_pointer_cast<LaunchpadGroup>(node);
        }
    }
    appState_->setOpenGroup(group);
    MosaroState::RevealRequest request;
    request.itemId = itemId;
    request.location = *location;
    // Set after the group, so the request is in place once the container it refers to is.
    appState_->setRevealRequest(request);
    // Deleting a running animation stops it; otherwise its next step would overwrite the final
    // values set below. The reveal jumps there without animating.
    delete groupAnimation_;
    groupAnimation_ = nullptr;
    setGroupContent(group ? 1 : 0.8, group ? 1 : 0);
}

// Restores are not merged: each call runs its own. The counter drops just before restoreKeyboard,
// whose log therefore shows what is still to come: two scheduled together print 1, then 0.
void ContentView::scheduleFocusRestore(double delay) {
    ++pendingFocusRestores_;
    MainQueue::asyncAfter(delay, [guard = QPointer<ContentView>(this)] {
        if (!guard) {
            return;
        }
        --guard->pendingFocusRestores_;
        guard->restoreKeyboard();
    });
}

void ContentView::logFocusWindow(QWindow* focusWindow) const {
    const char* which = "none";
    if (focusWindow) {
        // While the view's window has no native handle yet, the handle is null and any focused
        // window counts as "other".
        which = window() && focusWindow == window()->windowHandle() ? "grid" : "other";
    }
    qCDebug(MosaroLogger::ui(), "Focus window: %s, search focus restores pending: %d", which,
            pendingFocusRestores_);
}

// Only opens the popup for the item; the new name arrives later through performRename.
void ContentView::handleRename(const ItemPtr& item) {
    if (!item || !appState_ || appState_->refusesWhileAIChangeWaits("Renaming")) {
        return;
    }
    view_.itemToRename = item;
    // The overlay learns its target before the popup is shown, so the popup does not appear for an
    // earlier item.
    if (overlay_) {
        overlay_->setRenameTarget(item);
    }
    setShowRenamePopup(true);
    emit viewStateChanged();
}

// Asks again whether an AI change is waiting, since one may have begun while the popup was open.
// An unchanged name returns before that question is put.
void ContentView::performRename(const ItemPtr& item, const QString& newName) {
    MosaroState* state = actionManager_ ? actionManager_->appState() : nullptr;
    if (!state || !item || newName == item->title || state->refusesWhileAIChangeWaits("Renaming")) {
        return;
    }
    renameNode(*item, newName, *state);
    actionManager_->schedulePersist();
}

// Runs in three steps: a check on the caller's side, the logging on a background queue, and the
// changes to the tree back on the main queue. The list is captured by value, so the caller's
// vector need not outlive the call.
void ContentView::handleAddSelectedApps(const std::vector<OsxApp>& apps) {
    if (!appState_ || appState_->refusesWhileAIChangeWaits("Adding applications")) {
        return;
    }
    const QPointer<ContentView> guard(this);
    GlobalQueue::async(
        [guard, apps] {
            qCInfo(MosaroLogger::ui(), "Adding %ld apps to Mosaro", long(apps.size()));
            for (const OsxApp& app : apps) {
                qCDebug(MosaroLogger::ui(), "- %s (%s)", qUtf8Printable(app.title),
                        qUtf8Printable(app.bundleId));
            }
            MainQueue::async([guard, apps] {
                if (!guard || !guard->appState_) {
                    return;
                }
                MosaroState& state = *guard->appState_;
                // A change that began to wait meanwhile.
                if (state.refusesWhileAIChangeWaits("Adding applications")) {
                    return;
                }
                const auto db = state.db();
                // Never into a group the tree no longer holds: what went in would be lost.
                state.closeOpenGroupIfGone();
                for (const OsxApp& app : apps) {
                    MosaroAppNode node(0, app.title,
                                       QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper());
                    node.addedAt = now();
                    node.openCount = 0;
                    node.bundleId = app.bundleId;
                    node.customPath = app.customPath;
                    node.isTitleCustom = false;
                    // Only apps with a custom path and a manual_app_ id get their icon fetched
                    // here. A null icon leaves the cache unset.
                    if (app.customPath && app.bundleId.startsWith(QLatin1String("manual_app_"))) {
                        const QImage icon = Utils::iconForApp(node, db.get());
                        if (!icon.isNull()) {
                            node.iconCache = icon;
                        }
                    }
                    // Read anew for each app, as is the open group, so every insertion goes by the
                    // state the one before it left.
                    const auto start = state.currentContainerPageIndex();
                    if (const GroupPtr group = state.openGroup()) {
                        group->insertItem(node, start);
                    } else {
                        state.root()->insertItem(node, start);
                    }
                }
                if (db) {
                    for (const OsxApp& app : apps) {
                        // The try sits inside the loop: a failure for one app is logged and the
                        // rest are still taken off the table. The nodes are in the tree by then
                        // either way.
                        try {
                            db->deleteRemovedApp(app.bundleId);
                            qCDebug(MosaroLogger::ui(),
                                    "Removed %s from removed_apps table (explicitly added)",
                                    qUtf8Printable(app.bundleId));
                        } catch (const std::exception& e) {
                            qCCritical(MosaroLogger::ui(), "Failed to remove %s from removed_apps table: %s",
                                       qUtf8Printable(app.bundleId), e.what());
                        }
                    }
                }
                // Announced once, after all insertions, rather than once per app.
                state.announceChange();
                // The tree is read on the main thread; the save itself runs on the database's queue.
                state.saveLayoutSoon(MosaroState::LayoutWriter::person, 0.1,
                                     "Persisting added apps to database");
            });
        },
        QualityOfService::UserInitiated);
}

// Removing first makes a repeated call replace the handlers instead of doubling them.
void ContentView::installObservers() {
    removeObservers();
    auto& center = NotificationCenter::defaultCenter();
    auto& tokens = notificationObservers();
    // With the view as context, Qt drops this connection by itself when the view is destroyed.
    focusWindowObserver() =
        connect(qApp, &QGuiApplication::focusWindowChanged, this, [this](QWindow* window) {
            // Only the grid window's own activation: focusing the field from a
            // popup's window would take the keyboard away from the popup.
            if (window && window == this->window()->windowHandle()) {
                // Two tries, because the focus may move again after the first. Each one asks anew
                // who should have the keys, so an open layer keeps them.
                scheduleFocusRestore(0.1);
                scheduleFocusRestore(0.3);
            }
        });
    // Keeps every token, since removeObservers can only take back what is listed. The captures by
    // reference hold because the lambda is used only within this function.
    auto observe = [&](const char* name, std::function<void(const Notification&)> handler) {
        tokens.push_back(center.addObserver(QString::fromLatin1(name), this, std::move(handler)));
    };
    observe("DragDropComplete", [this](const Notification&) { scheduleFocusRestore(0.1); });
    observe("RestoreFocusToSearch", [this](const Notification&) {
        scheduleFocusRestore(0.05);
        scheduleFocusRestore(0.15);
    });
    observe("ShowPreferences", [this](const Notification&) {
        // A shortcut like any other: not through a layer that has the keys.
        const KeyLayer top = topKeyLayer();
        // The names are C strings, so their text is compared, not their pointers. The preferences
        // layer itself does not block the request.
        if (top.layer && top.answersOwnKeys && std::strcmp(top.name, "preferences") != 0) {
            qCDebug(MosaroLogger::ui(), "Preferences not opened under the %s", top.name);
            return;
        }
        setShowPreferences(true);
    });
    observe("ShowInMosaro", [this](const Notification& n) {
        // The type is checked first because toLongLong also converts other types, such as a string
        // of digits, and gives 0 for what it cannot convert.
        const QMetaType type = n.object.metaType();
        const bool isInteger = type.id() == QMetaType::Int || type.id() == QMetaType::LongLong ||
                               type.id() == QMetaType::UInt || type.id() == QMetaType::ULongLong;
        if (isInteger) {
            revealItem(n.object.toLongLong());
        }
    });
    observe("ShowRenameDialog", [this](const Notification& n) {
        // The payload must be exactly a GroupPtr; a pointer stored under another type, such as
        // ItemPtr, is ignored, and so is a null group.
        if (n.object.metaType() == QMetaType::fromType<GroupPtr>()) {
            if (GroupPtr group = n.object.value<GroupPtr>()) {
                handleRename(group);
            }
        }
    });
    observe("HideAppFromEmptyClick", [this](const Notification&) { hideAfterEmptyClick(); });
}

void ContentView::removeObservers() {
    auto& tokens = notificationObservers();
    for (NotificationCenter::Token token : tokens) {
        NotificationCenter::defaultCenter().removeObserver(token);
    }
    tokens.clear();
    QObject::disconnect(focusWindowObserver());
}

// Counts the notification tokens only, not the focus window connection: 6 after installObservers,
// 0 after removeObservers.
std::size_t ContentView::installedObserverCount() {
    return notificationObservers().size();
}

} // namespace mosaro
