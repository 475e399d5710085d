#pragma once

// The launcher's window until the full-screen grid takes its place: the grid
// of the application state as a list of pages, groups and applications.
// Double-click or Return launches an application; the buttons set up the
// layout database, import one, or load and save a layout file.

#include <QtWidgets/QWidget>

#include <memory>

class QLabel;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

namespace mosaro {

class MosaroState;
class ToastManager;

class GridListWindow : public QWidget {
    Q_OBJECT
public:
    explicit GridListWindow(QWidget* parent = nullptr);
    ~GridListWindow() override;

    // Nothing when the state could not be made (an unopenable database).
    MosaroState* state() const { return state_; }

    // Launches the application shown in the item; false when it is not one.
    bool activate(QTreeWidgetItem* item);

private:
    void rebuild();
    void retranslate();
    void showToasts();

    MosaroState* state_ = nullptr;
    ToastManager* toasts_ = nullptr;
    QString startError_;
    QLabel* status_;
    QLabel* toastLabel_;
    QTreeWidget* tree_;
    QPushButton* create_;
    QPushButton* importLaunchpad_;
    QPushButton* load_;
    QPushButton* save_;
};

} // namespace mosaro
