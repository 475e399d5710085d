#pragma once

// The grid window's hosting view: it owns the window's toast manager, shows
// the root view under the toasts, and hands the root view's state to the
// application delegate.

#include <QtWidgets/QWidget>

namespace mosaro {

class AppDelegate;
class ContentView;
class KeyEventMonitor;
class ToastContainerView;
class ToastManager;

class GridContentHost : public QWidget {
    Q_OBJECT
public:
    // keyMonitor: the one the root view drives; nothing takes the shared one.
    explicit GridContentHost(AppDelegate& delegate, QWidget* parent = nullptr,
                             KeyEventMonitor* keyMonitor = nullptr);

    ContentView* contentView() const { return content_; }
    ToastManager* toastManager() const { return toasts_; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    ToastManager* toasts_;
    ContentView* content_;
    ToastContainerView* toastView_;
};

} // namespace mosaro
