/*
 * Builds the toolbar's centred capsule once, in the constructor, then adds and removes its
 * edit-mode part as the grid's mode changes. Menu commands travel through closures to this view's
 * handlers, while the popover and sort-dialog flags go straight to the setters in Inputs.
 * updateEditMode compares the database's flag with the presence of editToolbar_, so separator_ and
 * editToolbar_ are set and cleared together. It adds to the capsule's layout, which must exist
 * before the first call.
 */
#include "views/toolbar/SearchToolbarView.h"

#include "actions/ActionManager.h"
#include "views/overlays/LabelGround.h"
#include "views/toolbar/EditModeToolbarView.h"
#include "views/toolbar/HamburgerMenuView.h"
#include "views/toolbar/SearchField.h"
#include "views/toolbar/ToolbarRoundedBackgroundModifier.h"

#include <QPainter>
#include <QtWidgets/QHBoxLayout>

namespace mosaro {
namespace {

// The capsule: its children on the toolbar's rounded background.
class ToolbarCapsule : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        ToolbarRoundedBackgroundModifier{SearchToolbarView::capsuleRadius}.paint(
            p, QRectF(rect()).adjusted(1, 1, -1, -2));
    }
};

// Takes its colour from the ground beneath it at each paint, at 15 % opacity. The line is 1 pixel
// wide with 4 clear on either side, hence the width of 9 and the fill starting at x = 4.
class ToolbarSeparator : public QWidget {
public:
    explicit ToolbarSeparator(QWidget* parent) : QWidget(parent) {
        setObjectName(QStringLiteral("toolbar_separator"));
        setFixedSize(1 + 2 * 4, 20);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        QColor c = LabelGround::labelColorUnder(this, QRectF(rect()));
        c.setAlphaF(0.15);
        p.fillRect(QRect(4, 0, 1, height()), c);
    }
};

} // namespace

SearchToolbarView::SearchToolbarView(Inputs inputs, QWidget* parent)
    : QWidget(parent), inputs_(std::move(inputs)) {
    setObjectName(QStringLiteral("search_toolbar"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->addStretch(1);
    capsule_ = new ToolbarCapsule(this);
    capsule_->setObjectName(QStringLiteral("toolbar_capsule"));
    row->addWidget(capsule_);
    row->addStretch(1);

    auto* content = new QHBoxLayout(capsule_);
    content->setContentsMargins(capsuleInset, capsuleInset, capsuleInset, capsuleInset);
    content->setSpacing(capsuleSpacing);

    // Turns a handler into a closure for the menu. The closure captures this; the menu is a child
    // of the capsule, so it is destroyed along with the view.
    auto bound = [this](void (SearchToolbarView::*handler)()) -> std::function<void()> {
        return [this, handler] { (this->*handler)(); };
    };
    HamburgerMenuView::Inputs menu;
    menu.setShowMenuPopover = inputs_.setShowHamburgerMenu;
    menu.onImportFromLaunchpad = bound(&SearchToolbarView::importFromLaunchpad);
    menu.onImportFromAppStore = bound(&SearchToolbarView::importFromAppStore);
    menu.onLoadGrid = bound(&SearchToolbarView::loadGrid);
    menu.onSaveGrid = bound(&SearchToolbarView::saveGrid);
    // A command that depends on an optional callback is bound only if that callback was given;
    // otherwise its slot stays empty. Preferences and language follow the same rule.
    if (inputs_.setShowRebuildConfirm) {
        menu.onRebuildFromFileSystem = bound(&SearchToolbarView::rebuildFromFileSystem);
    }
    menu.onRegenerateIcons = bound(&SearchToolbarView::regenerateIcons);
    menu.setShowSortDialog = inputs_.setShowSortDialog;
    menu.onSortEverything = bound(&SearchToolbarView::sortEverything);
    if (inputs_.setShowPreferences) {
        menu.onPreferences = bound(&SearchToolbarView::togglePreferences);
    }
    if (inputs_.onShowLanguageSelection) {
        menu.onLanguage = bound(&SearchToolbarView::showLanguageSelection);
    }
    menu.onCheckForUpdates = bound(&SearchToolbarView::checkForUpdates);
    menu.onHelp = bound(&SearchToolbarView::openHelpPage);
    menu.onSendFeedback = bound(&SearchToolbarView::sendFeedback);
    menu.onAbout = bound(&SearchToolbarView::showAbout);
    menu.onQuit = bound(&SearchToolbarView::quit);
    menu_ = new HamburgerMenuView(std::move(menu), capsule_);
    content->addWidget(menu_, 0, Qt::AlignVCenter);

    search_ = new SearchFieldView(capsule_);
    content->addWidget(search_, 0, Qt::AlignVCenter);

    if (inputs_.database) {
        connect(inputs_.database, &MosaroState::isEditModeChanged, this, &SearchToolbarView::updateEditMode);
    }
    // The signal reports later changes only, so a grid already in edit mode needs this first call.
    updateEditMode();
}

void SearchToolbarView::setShowHamburgerMenu(bool show) {
    menu_->setShowMenuPopover(show);
}

void SearchToolbarView::updateEditMode() {
    const bool editing = inputs_.database && inputs_.database->isEditMode();
    // The toolbar's existence is the current state, so a repeated signal neither builds a second
    // toolbar nor removes one twice. A null database counts as not editing.
    if (editing == (editToolbar_ != nullptr)) {
        return;
    }
    auto* content = static_cast<QHBoxLayout*>(capsule_->layout());
    if (editing) {
        separator_ = new ToolbarSeparator(capsule_);
        EditModeToolbarView::Inputs in;
        in.database = inputs_.database;
        in.actionManager = inputs_.actionManager;
        in.setShowMissingAppsPopup = inputs_.setShowMissingAppsPopup;
        in.setShowAICommandPanel = inputs_.setShowAICommandPanel;
        in.onRemoveSelectedItems = inputs_.onRemoveSelectedItems;
        in.onRename = inputs_.onRename;
        editToolbar_ = new EditModeToolbarView(std::move(in), capsule_);
        content->addWidget(separator_, 0, Qt::AlignVCenter);
        content->addWidget(editToolbar_, 0, Qt::AlignVCenter);
    } else {
        // Leaving edit mode may come from a click inside the toolbar.
        for (QWidget* w : {static_cast<QWidget*>(editToolbar_), separator_}) {
            content->removeWidget(w);
            w->hide();
            // Deletion waits for the event loop, so a button whose click led here can finish its
            // handler; until then the widget is hidden and out of the layout.
            w->deleteLater();
        }
        editToolbar_ = nullptr;
        separator_ = nullptr;
    }
    capsule_->adjustSize();
    updateGeometry();
}

// The manager given in Inputs wins, then the action manager's own. The result is null when neither
// is there, so callers have to test it.
ToastManager* SearchToolbarView::toasts() const {
    if (inputs_.toastManager) {
        return inputs_.toastManager;
    }
    return inputs_.actionManager ? inputs_.actionManager->toastManager() : nullptr;
}

} // namespace mosaro
