/*
 * Builds the sort dialog inside its popup frame on demand. makePopup() gathers the inputs from the
 * database, and the frame creates the dialog, watches its layout events to place it again and
 * turns Return into a sort. Closing runs back through the frame's presented flag, while dialog()
 * reaches into whatever frame is current.
 */
#include "views/overlays/SortDialogOverlay.h"

#include "actions/ActionManager.h"
#include "model/LaunchpadGroup.h"
#include "model/MosaroState.h"
#include "views/overlays/PopupBaseView.h"
#include "views/toolbar/SortDialogView.h"

#include <QKeyEvent>

namespace mosaro {
namespace {

// The frame around the dialog: follows the dialog's size as options open,
// and sorts on Return.
class SortDialogPopup : public PopupBaseView {
public:
    SortDialogPopup(QWidget* parent, SortDialogView::Inputs inputs) : PopupBaseView(parent) {
        // Closing clears the flag through the frame, as Escape and the backdrop do.
        inputs.close = [this] { setIsPresented(false); };
        // The inputs are moved away here, so close has to be set before this line.
        dialog_ = new SortDialogView(std::move(inputs));
        setContent(dialog_);
        dialog_->installEventFilter(this);
    }
    SortDialogView* dialog() const { return dialog_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        // A layout request or a new size of the dialog places it again; the event itself still
        // goes on to the base class.
        if (watched == dialog_ &&
            (event->type() == QEvent::LayoutRequest || event->type() == QEvent::Resize)) {
            placeContent();
        }
        return PopupBaseView::eventFilter(watched, event);
    }
    void keyPressEvent(QKeyEvent* event) override {
        if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
            dialog_->performSort();
            return;
        }
        PopupBaseView::keyPressEvent(event);
    }

private:
    SortDialogView* dialog_;
};

} // namespace

SortDialogOverlay::SortDialogOverlay(QPointer<MosaroState> database,
                                     std::function<ActionManager*()> actionManager, QWidget* parent)
    : PopupLayer(parent), database_(std::move(database)), actionManager_(std::move(actionManager)) {
    setObjectName(QStringLiteral("sort_dialog_overlay"));
}

SortDialogView* SortDialogOverlay::dialog() const {
    // The cast holds because makePopup() creates nothing but SortDialogPopup; without a current
    // popup the result is null.
    auto* popup = static_cast<SortDialogPopup*>(currentPopup());
    return popup ? popup->dialog() : nullptr;
}

PopupBaseView* SortDialogOverlay::makePopup() {
    SortDialogView::Inputs in;
    in.actionManager = actionManager_ ? actionManager_() : nullptr;
    // Needs a live database_, which is what canExist() reports.
    in.pages = database_->currentContainer().pages;
    if (const GroupPtr group = database_->openGroup()) {
        in.isInGroup = true;
        in.groupName = group->title;
    }
    return new SortDialogPopup(this, std::move(in));
}

} // namespace mosaro
