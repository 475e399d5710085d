#pragma once

// Asks for a new title for one grid item, an application or a group, in the
// popup frame. It only collects and checks the text: a name that is empty
// once trimmed is refused, anything else goes to onRename trimmed and the
// popup closes. Cancel, Escape and a click on the backdrop close it without
// renaming. Built anew for every opening, starting from the item's title.

#include "model/MosaroNode.h"
#include "views/overlays/PopupBaseView.h"

#include <functional>

class QPushButton;

namespace mosaro {

class ReactiveLocalizedText;
class ReactiveTextField;

class RenamePopupView : public PopupBaseView {
    Q_OBJECT
public:
    static constexpr int cardWidth = 350;
    static constexpr int cardHeight = 180;

    RenamePopupView(QWidget* parent, ItemPtr item, std::function<void(const QString&)> onRename);

    const ItemPtr& item() const { return item_; }
    QString newName() const;
    void setNewName(const QString& name);

    // White space and line breaks taken off both ends.
    static QString trimmedName(const QString& name);
    // "rename_group" for a group, else "rename_app".
    static QString titleKey(const MosaroItemNode& item);

    // Return in the field and the rename button.
    void submit();
    // Gives the field the keyboard focus 0.1 s later.
    void focusField();

    ReactiveLocalizedText* titleLabel() const { return title_; }
    ReactiveTextField* textField() const { return field_; }
    // Shown while the trimmed name is empty.
    ReactiveLocalizedText* emptyNameLabel() const { return emptyName_; }
    QPushButton* cancelButton() const { return cancel_; }
    QPushButton* renameButton() const { return rename_; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void nameChanged();

    ItemPtr item_;
    std::function<void(const QString&)> onRename_;
    ReactiveLocalizedText* title_;
    ReactiveTextField* field_;
    ReactiveLocalizedText* emptyName_;
    QPushButton* cancel_;
    QPushButton* rename_;
    bool focusRequested_ = false;
};

} // namespace mosaro
