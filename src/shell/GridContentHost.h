#pragma once

// The grid window's content until the root view takes its place: the grid
// list over the window's MosaroState. Like the root view, it hands the state
// to the application delegate and posts "ShouldPreventHiding" (true while
// the database-not-found screen is up) when first shown and on every change
// of the state's phase.

#include <QtWidgets/QWidget>

namespace mosaro {

class AppDelegate;
class GridListWindow;

class GridContentHost : public QWidget {
    Q_OBJECT
public:
    explicit GridContentHost(AppDelegate& delegate, QWidget* parent = nullptr);

    GridListWindow* gridList() const { return grid_; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void postPreventHiding();

    GridListWindow* grid_;
    bool shown_ = false;
};

} // namespace mosaro
