#pragma once

// The layer over the toolbar and the grid that holds what can appear above
// the grid. It owns no state: each layer exists while the grid screen's
// condition for it holds and is built anew at every opening. Today it holds
// the open group; the other layers join it in their drawing order.

#include "model/MosaroState.h"

#include <QPointer>
#include <QtWidgets/QWidget>

#include <functional>

namespace mosaro {

class GroupOverlay;
class SwipeGestureHandler;

class OverlayContainer : public QWidget {
    Q_OBJECT
public:
    struct Inputs {
        QPointer<MosaroState> database;
        QPointer<SwipeGestureHandler> groupSwipeHandler;
        std::function<void()> closeGroupWithAnimation;
        std::function<void(const ItemPtr&)> launchApp;
        std::function<void(const ItemPtr&)> handleRename;
    };
    // Drawing order, back to front; equal ones keep their declaration order.
    static constexpr int groupZIndex = 1;

    explicit OverlayContainer(Inputs inputs, QWidget* parent = nullptr);

    // The open group as the grid screen last read it; nothing closes the layer.
    void setOpenGroup(const GroupPtr& group);
    void setSearchText(const QString& text);
    GroupOverlay* groupOverlay() const { return group_; }
    // True while any layer exists.
    bool hasLayers() const;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void update();

    Inputs inputs_;
    GroupPtr openGroup_;
    QString searchText_;
    GroupOverlay* group_ = nullptr;
};

} // namespace mosaro
