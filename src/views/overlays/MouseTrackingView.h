#pragma once

// An invisible layer spread over its parent that tells its model whether the
// pointer is at most `threshold` points below the window's top edge. It takes
// no clicks: it follows the pointer through the window it lies in, and only
// while the application is active.

#include "views/overlays/MouseTrackingViewModel.h"

#include <QPointer>
#include <QWindow>
#include <QtWidgets/QWidget>

#include <optional>

namespace mosaro {

class MouseTrackingView : public QWidget {
    Q_OBJECT
public:
    MouseTrackingView(MouseTrackingViewModel* viewModel, double threshold, QWidget* parent = nullptr);

    MouseTrackingViewModel* viewModel() const { return viewModel_; }
    double threshold() const { return threshold_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    // Starts following the pointer in the window this view now lies in.
    void attachToWindow();
    // y from the window's top, height of the window.
    void updateMouseNearTop(double y, double windowHeight);
    void setNearTopLater(bool near);

    QPointer<MouseTrackingViewModel> viewModel_;
    double threshold_;
    QPointer<QWindow> window_;
    // The last answer sent to the model and not yet applied.
    std::optional<bool> pending_;
    quint64 ticket_ = 0;
};

} // namespace mosaro
