/*
 * Shows a toolbar button and the popup menu it opens, whose rows run the callbacks given in
 * Inputs. A row's click closes the popup first and then runs its command; the import row instead
 * unfolds two more rows. There are two ways to open or close: setShowMenuPopover just applies the
 * state, while requestShowMenuPopover applies it and tells the owner. The event filter on the
 * popup and its rows handles the keys, the pointer and a popup that was closed from outside, and
 * keeps one row highlighted for keys and pointer alike.
 */
#include "views/toolbar/HamburgerMenuView.h"

#include "settings/ReactiveLocalizedText.h"
#include "views/toolbar/HamburgerMenuItem.h"
#include "views/toolbar/ToolbarIconButton.h"

#include "settings/MosaroLogger.h"

#include <QEvent>
#include <QKeyEvent>
#include <QPointer>
#include <QtWidgets/QFrame>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QVBoxLayout>

#include <algorithm>

namespace mosaro {

HamburgerMenuView::HamburgerMenuView(Inputs inputs, QWidget* parent)
    : QWidget(parent), inputs_(std::move(inputs)) {
    button_ = new ToolbarIconButton(QStringLiteral("line.3.horizontal"), QStringLiteral("menu"), this);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(button_);
    connect(button_, &QAbstractButton::clicked, this, [this] { requestShowMenuPopover(!showMenuPopover_); });

    // A window of its own, yet a child of this view and deleted with it. A Qt::Popup closes by
    // itself on a click outside, which is why the event filter has to watch for its Hide event.
    popover_ = new QFrame(this, Qt::Popup | Qt::FramelessWindowHint);
    popover_->setObjectName(QStringLiteral("command_menu_popover"));
    popover_->setMinimumWidth(minimumPopoverWidth);
    popover_->setAutoFillBackground(true);
    popover_->installEventFilter(this);
    auto* column = new QVBoxLayout(popover_);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    // The parameter was moved into inputs_, so the rows take their commands from there.
    const Inputs& in = inputs_;
    // An empty icon or shortcut string leaves that part out of the row, and an empty command
    // leaves the row disabled.
    auto addCommand = [this](const char* key, const char* icon, const char* shortcut, bool indented,
                             const std::function<void()>& command) {
        return addRow(QString::fromUtf8(key), QString::fromUtf8(icon), QString::fromUtf8(shortcut), indented,
                      closing(command), bool(command));
    };
    // This row is not wrapped in closing(), since the menu has to stay open to show the rows it
    // unfolds.
    HamburgerMenuItem* import = addRow(
        QStringLiteral("import_launchpad_db"), QStringLiteral("square.and.arrow.down"), {}, false,
        [this] { toggleImportSubmenu(); }, true);
    import->setChevron(QStringLiteral("chevron.down"));
    // The submenu rows collapse it before their import starts.
    auto collapsing = [this](const std::function<void()>& command) -> std::function<void()> {
        if (!command) {
            return {};
        }
        return [this, command] {
            showImportSubmenu_ = false;
            applySubmenu();
            command();
        };
    };
    addCommand("import_from_sequoia", "macwindow", "", true, collapsing(in.onImportFromLaunchpad));
    addCommand("import_from_app_store_version", "bag", "", true, collapsing(in.onImportFromAppStore));
    addCommand("load_grid_file", "folder", "⌘O", false, in.onLoadGrid);
    addCommand("save_grid_file", "square.and.arrow.up", "⌘S", false, in.onSaveGrid);
    addCommand("rebuild_from_scratch", "arrow.clockwise", "", false, in.onRebuildFromFileSystem);
    addCommand("regenerate_icons", "photo.on.rectangle", "", false, in.onRegenerateIcons);
    addDivider();
    addCommand("sort_everything", "arrow.up.arrow.down.circle", "", false, in.onSortEverything);
    std::function<void()> openSortDialog;
    // The row needs a command without arguments, so the callback is wrapped; without the callback
    // the wrapper stays empty and the row is disabled.
    if (in.setShowSortDialog) {
        openSortDialog = [this] { inputs_.setShowSortDialog(true); };
    }
    addCommand("sort_dialog_menu_item", "slider.horizontal.3", "", false, openSortDialog);
    addDivider();
    addCommand("preferences", "gear", "⌘,", false, in.onPreferences);
    addCommand("language_selection", "globe", "", false, in.onLanguage);
    addCommand("check_for_updates_menu", "arrow.down.circle", "", false, in.onCheckForUpdates);
    addCommand("help", "questionmark.circle", "", false, in.onHelp);
    addCommand("send_feedback", "envelope", "", false, in.onSendFeedback);
    addCommand("about_mosaro", "info.circle", "", false, in.onAbout);
    addDivider();
    addCommand("quit", "power", "⌘Q", false, in.onQuit);
    // Has to follow the rows, because it looks three of them up by title key and uses them without
    // a null check.
    applySubmenu();
    // The popover is as wide as its longest row in the language of the moment.
    remeasureOnLanguageChange(popover_, [this] {
        popover_->adjustSize();
        if (showMenuPopover_) {
            placePopover();
        }
    });
}

HamburgerMenuView::~HamburgerMenuView() {
    // The popup is destroyed after this body, by the base class. With the filter removed, its
    // disappearance is not taken for the user closing the menu.
    popover_->removeEventFilter(this);
}

HamburgerMenuItem* HamburgerMenuView::addRow(const QString& titleKey, const QString& icon,
                                             const QString& shortcut, bool indented,
                                             std::function<void()> onTap, bool enabled) {
    auto* item = new HamburgerMenuItem(titleKey, icon.isEmpty() ? std::nullopt : std::optional<QString>(icon),
                                       shortcut.isEmpty() ? std::nullopt : std::optional<QString>(shortcut),
                                       indented, popover_);
    item->setEnabled(enabled);
    if (onTap) {
        connect(item, &QAbstractButton::clicked, this, [onTap] { onTap(); });
    }
    popover_->layout()->addWidget(item);
    item->installEventFilter(this);
    // Rows are kept in display order, which the arrow keys rely on. The popup owns them; this list
    // just points at them.
    rows_.push_back(item);
    return item;
}

void HamburgerMenuView::addDivider() {
    auto* line = new QFrame(popover_);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    popover_->layout()->addWidget(line);
}

// The popup goes first, so that a command which opens a dialog does not find it still holding the
// mouse and keyboard. An empty command must come back empty: a wrapper around it would count as
// callable and throw when run.
std::function<void()> HamburgerMenuView::closing(std::function<void()> command) {
    if (!command) {
        return {};
    }
    return [this, command] {
        requestShowMenuPopover(false);
        command();
    };
}

// Returns null for an unknown key, so the keys used in applySubmenu must stay the same as those in
// the constructor.
HamburgerMenuItem* HamburgerMenuView::row(const QString& titleKey) const {
    for (HamburgerMenuItem* item : rows_) {
        if (item->titleKey() == titleKey) {
            return item;
        }
    }
    return nullptr;
}

std::vector<HamburgerMenuItem*> HamburgerMenuView::visibleRows() const {
    std::vector<HamburgerMenuItem*> out;
    for (HamburgerMenuItem* item : rows_) {
        // isVisible() would be false for every row while the popup is closed. isHidden() is true
        // just for rows hidden explicitly, here the folded import rows, so the answer is right for
        // a closed menu too.
        if (!item->isHidden()) {
            out.push_back(item);
        }
    }
    return out;
}

void HamburgerMenuView::setShowMenuPopover(bool show) {
    if (show == showMenuPopover_) {
        return;
    }
    // The state must change before hide(): that call delivers the Hide event at once, and the
    // event filter would take a state that is still true for a close from outside and report it to
    // the owner.
    showMenuPopover_ = show;
    // Cleared on opening and on closing, so the menu opens with no row chosen.
    setKeyRow(nullptr);
    if (show) {
        placePopover();
        popover_->show();
        popover_->raise();
    } else {
        popover_->hide();
    }
}

// For changes that start in the menu itself. If the owner answers the callback by calling
// setShowMenuPopover with the same value, that returns at once, so the two do not loop. The
// callback comes last because the owner may delete this view in it.
void HamburgerMenuView::requestShowMenuPopover(bool show) {
    if (show == showMenuPopover_) {
        return;
    }
    setShowMenuPopover(show);
    if (inputs_.setShowMenuPopover) {
        inputs_.setShowMenuPopover(show);
    }
}

HamburgerMenuItem* HamburgerMenuView::keyRow() const {
    return keyRow_;
}

// The old row loses its highlight before the new one gets it, so two rows are not marked at once.
// Null just clears the mark.
void HamburgerMenuView::setKeyRow(HamburgerMenuItem* row) {
    if (row == keyRow_) {
        return;
    }
    if (keyRow_) {
        keyRow_->setKeyHighlighted(false);
    }
    keyRow_ = row;
    if (keyRow_) {
        keyRow_->setKeyHighlighted(true);
        qCDebug(MosaroLogger::ui(), "Command menu row: %s", qUtf8Printable(keyRow_->titleKey()));
    }
}

// Steps over disabled and folded rows by collecting the usable ones first. A current row that is
// not among them counts as no choice.
void HamburgerMenuView::moveKeyRow(int step) {
    std::vector<HamburgerMenuItem*> rows;
    for (HamburgerMenuItem* row : visibleRows()) {
        if (row->isEnabled()) {
            rows.push_back(row);
        }
    }
    if (rows.empty()) {
        return;
    }
    const auto at = std::find(rows.begin(), rows.end(), keyRow_);
    if (at == rows.end()) {
        // Nothing chosen yet: Down starts at the top, Up at the bottom.
        setKeyRow(step > 0 ? rows.front() : rows.back());
        return;
    }
    // The ends hold instead of wrapping round: with five rows, Down on index 4 gives 5 and is
    // clamped to 4, and Up on index 0 gives -1 and stays at 0. The signed type is needed for that
    // -1.
    const auto index =
        std::clamp<std::ptrdiff_t>((at - rows.begin()) + step, 0, std::ptrdiff_t(rows.size()) - 1);
    setKeyRow(rows[std::size_t(index)]);
}

void HamburgerMenuView::toggleImportSubmenu() {
    showImportSubmenu_ = !showImportSubmenu_;
    applySubmenu();
}

void HamburgerMenuView::applySubmenu() {
    row(QStringLiteral("import_launchpad_db"))
        ->setChevron(showImportSubmenu_ ? QStringLiteral("chevron.up") : QStringLiteral("chevron.down"));
    row(QStringLiteral("import_from_sequoia"))->setVisible(showImportSubmenu_);
    row(QStringLiteral("import_from_app_store_version"))->setVisible(showImportSubmenu_);
    // Folding or unfolding changes the number of rows shown, so the popup is fitted to them again,
    // also while it is open.
    popover_->adjustSize();
}

void HamburgerMenuView::placePopover() {
    popover_->adjustSize();
    // Below the button, its arrow edge on the button's bottom.
    popover_->move(button_->mapToGlobal(QPoint(0, button_->height())));
}

bool HamburgerMenuView::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Enter) {
        // The pointer and the keys share one highlighted row.
        for (HamburgerMenuItem* row : rows_) {
            if (watched == row) {
                // Moving onto a disabled row clears the highlight. Leaving a row is not handled,
                // so the arrow keys carry on from the row the pointer touched last.
                setKeyRow(row->isEnabled() ? row : nullptr);
            }
        }
    }
    if (watched == popover_) {
        if (event->type() == QEvent::KeyPress) {
            switch (static_cast<QKeyEvent*>(event)->key()) {
            case Qt::Key_Escape:
                requestShowMenuPopover(false);
                return true;
            case Qt::Key_Down:
                moveKeyRow(1);
                return true;
            case Qt::Key_Up:
                moveKeyRow(-1);
                return true;
            case Qt::Key_Return:
            case Qt::Key_Enter:
            case Qt::Key_Space:
                if (keyRow_ && keyRow_->isEnabled()) {
                    // Going through click() gives the keys the same path as the mouse: the menu
                    // closes before the command, while the import row just folds or unfolds.
                    keyRow_->click();
                }
                return true;
            default:
                // Like any open menu, it keeps the keyboard.
                return true;
            }
        }
        // A click outside or the system closing the popup.
        if (event->type() == QEvent::Hide && showMenuPopover_) {
            // The owner may delete this view while being told, so the guard is checked before the
            // base class is called on it.
            QPointer<HamburgerMenuView> self(this);
            requestShowMenuPopover(false);
            return self ? QWidget::eventFilter(watched, event) : false;
        }
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace mosaro
