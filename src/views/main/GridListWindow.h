#pragma once

// The launcher's window content until the root view takes its place: the
// grid of the application state one page at a time over the window
// background, a search field, and buttons that set up the layout database,
// import one, or load and save a layout file. A click on an application, or
// Return on the selected one, launches it.

#include <QtWidgets/QWidget>

#include <memory>

class QLabel;
class QPushButton;

namespace mosaro {

class BackgroundView;
class ContainerView;
class DatabaseNotFoundView;
class LoadingStateView;
class MosaroState;
class OverlayContainer;
class SearchFieldView;
class SwipeGestureHandler;
class ToastContainerView;
class ToastManager;

class GridListWindow : public QWidget {
    Q_OBJECT
public:
    explicit GridListWindow(QWidget* parent = nullptr);
    ~GridListWindow() override;

    // Nothing when the state could not be made (an unopenable database).
    MosaroState* state() const { return state_; }
    ContainerView* containerView() const { return container_; }
    SwipeGestureHandler* swipeHandler() const { return swipe_; }

    // Launches the application with that item id; false when it is none.
    bool activate(qint64 itemId);
    OverlayContainer* overlay() const { return overlay_; }
    // Closes the open group: the selection empties on the next turn, the group 0.15 s later.
    void closeGroupWithAnimation();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void retranslate();
    void showLoading();
    // Command-Left/Right in the search field: page swipes while it is empty.
    bool handleGridKey(QKeyEvent* event);

    MosaroState* state_ = nullptr;
    ToastManager* toasts_ = nullptr;
    SwipeGestureHandler* swipe_ = nullptr;
    QString startError_;
    BackgroundView* background_;
    QLabel* status_;
    ToastContainerView* toastView_ = nullptr;
    LoadingStateView* loading_ = nullptr;
    SearchFieldView* search_;
    ContainerView* container_ = nullptr;
    OverlayContainer* overlay_ = nullptr;
    DatabaseNotFoundView* setup_ = nullptr;
    QPushButton* load_;
    QPushButton* save_;
};

} // namespace mosaro
