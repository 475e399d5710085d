#pragma once

// An open group floating over the grid: a rounded panel with the group's
// title and its own pages, centred over a practically invisible backdrop
// that closes the group when clicked or when a drag enters it.

#include "model/LaunchpadGroup.h"
#include "model/MosaroState.h"

#include <QPointer>
#include <QSizeF>
#include <QtWidgets/QWidget>

#include <functional>

class QGraphicsDropShadowEffect;
class QLabel;

namespace mosaro {

class ContainerView;
class EditModeFocusRing;
class GridLayoutReference;
class GroupPanelLook;
class SwipeGestureHandler;

class GroupOverlay : public QWidget {
    Q_OBJECT
public:
    struct Inputs {
        GroupPtr openGroup;
        QPointer<MosaroState> database;
        std::function<void()> closeGroupWithAnimation;
        std::function<void(const ItemPtr&)> launchApp;
        std::function<void(const ItemPtr&)> handleRename;
        QPointer<SwipeGestureHandler> groupSwipeHandler;
        QString searchText;
    };

    explicit GroupOverlay(Inputs inputs, QWidget* parent = nullptr);

    // The size of the panel's content area for the group in the available area.
    static QSizeF panelSize(const LaunchpadGroup& group, const GridLayoutReference* reference, double width,
                            double height);
    // Top and bottom strips left free for the controls beneath.
    static double topInset(const QWidget* window);
    static double bottomInset();

    const Inputs& inputs() const { return inputs_; }
    QWidget* panel() const { return panel_; }
    QLabel* titleLabel() const { return title_; }
    ContainerView* containerView() const { return container_; }
    // The edit-mode ring on top of the panel.
    EditModeFocusRing* focusRing() const { return ring_; }
    void setSearchText(const QString& text);

    // The panel is drawn scaled about its centre and at this opacity; both
    // only change how it is drawn, never its layout.
    double contentScale() const { return contentScale_; }
    void setContentScale(double scale);
    double contentOpacity() const { return contentOpacity_; }
    void setContentOpacity(double opacity);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void close();
    void layoutPanel();
    void applyContentLook();
    void applyTitleLook();

    Inputs inputs_;
    QWidget* panel_ = nullptr;
    QLabel* title_ = nullptr;
    QGraphicsDropShadowEffect* titleShadow_ = nullptr;
    ContainerView* container_ = nullptr;
    EditModeFocusRing* ring_ = nullptr;
    GroupPanelLook* look_ = nullptr;
    double contentScale_ = 1;
    double contentOpacity_ = 1;
    bool closedByDrag_ = false; // a drag over the backdrop closed the group
};

} // namespace mosaro
