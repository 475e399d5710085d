#pragma once

// The sort-dialog layer of the overlay stack: while its flag is set, the
// popup frame holding a new SortDialogView over the current container (the
// open group's pages and title while a group is open, else the root's).

#include "views/overlays/PopupLayer.h"

#include <QtWidgets/QWidget>

#include <QPointer>

#include <functional>

namespace mosaro {

class ActionManager;
class MosaroState;
class SortDialogView;

class SortDialogOverlay : public PopupLayer {
    Q_OBJECT
public:
    SortDialogOverlay(QPointer<MosaroState> database, std::function<ActionManager*()> actionManager,
                      QWidget* parent);

    bool showSortDialog() const { return flag(); }
    void setShowSortDialog(bool show) { setFlag(show); }
    SortDialogView* dialog() const;

protected:
    bool canExist() const override { return database_ != nullptr; }
    PopupBaseView* makePopup() override;

private:
    QPointer<MosaroState> database_;
    std::function<ActionManager*()> actionManager_;
};

} // namespace mosaro
